// json-writer-bench N: the JSON Lines writer of the report pass against nlohmann_json
// building and dumping the same objects: N changes of ten values each (the shape of a
// report pass's transactions), written into memory. Prints the seconds of each, best of
// five. A benchmark: it prints, it never asserts.
#include "base/json_writer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Times two ways of producing the same change records and prints the figures side by side. Best
// runs a writer five times; OurWriter streams text straight into one string, while Nlohmann first
// builds a tree of values and then turns it into text. Both spell out the record layout by hand,
// so a key or value changed in one has to be changed in the other, or the times no longer compare.
constexpr int kChangesPerTransaction = 20;

// The shortest run is the one least disturbed by other load. Each run overwrites bytes, and since
// a writer's output depends only on the change count, the last total stands for all five.
double Best(const std::function<std::size_t()>& run, std::size_t& bytes)
{
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        bytes = run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// Parallel to kTypes and indexed by the fixed 0 to 9 loops of both writers, so each array must
// keep at least ten entries.
const char* const kNames[] = {"id", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10"};
const char* const kTypes[] = {"int", "varchar", "money", "datetime", "float", "smallint", "char", "numeric",
                              "varbinary", "tinyint"};

std::size_t OurWriter(long changes)
{
    // Declared outside the loop so that later transactions reuse the memory the first one grew.
    std::string out;
    std::size_t bytes = 0;
    // Whole transactions only: 30 changes give c = 0 and c = 20, so 40 are written. Zero or a
    // negative count writes nothing.
    for (long c = 0; c < changes; c += kChangesPerTransaction) {
        out.clear();
        cJsonWriter j(out);
        j.BeginObject().Key("xact").BeginArray().Int(c).Int(7).EndArray().StringField("name", "new_order");
        j.StringField("user", "alice").Key("begin").String("1998-06-30T08:03:23.350");
        j.Key("end").String("1998-06-30T08:04:47.133").Key("duration_ms").Int(83783);
        j.Key("outcome").String("committed").Key("changes").BeginArray();
        for (int k = 0; k < kChangesPerTransaction; ++k) {
            j.BeginObject().StringField("table", "testdb..orders").Key("op").String("insert");
            j.Key("page").Int(c).Key("row").Int(k).Key("data_page").Int(c + 1).Key("values").BeginArray();
            for (int v = 0; v < 10; ++v) {
                j.BeginObject().StringField("name", kNames[v]).Key("type").String(kTypes[v]).Key("value");
                // The kind of value follows the column's position, not its type name: v = 0 and v
                // = 5 both write integers.
                switch (v % 5) {
                case 0: j.Int(c * 31 + v); break;
                case 1: j.String("a value of some length"); break;
                case 2: j.String("872.0600"); break;
                case 3: j.String("1998-06-30T08:03:47.377"); break;
                default: j.Double(1234.5678 + static_cast<double>(c)); break;
                }
                j.EndObject();
            }
            j.EndArray().EndObject();
        }
        j.EndArray().EndObject();
        out += '\n';
        // Must be added before the next pass clears the string.
        bytes += out.size();
    }
    return bytes;
}

std::size_t Nlohmann(long changes)
{
    std::size_t bytes = 0;
    for (long c = 0; c < changes; c += kChangesPerTransaction) {
        // A braced list whose elements are all pairs starting with a string becomes an object; {c,
        // 7} starts with a number and so becomes an array.
        nlohmann::json x = {{"xact", {c, 7}},
                            {"name", "new_order"},
                            {"user", "alice"},
                            {"begin", "1998-06-30T08:03:23.350"},
                            {"end", "1998-06-30T08:04:47.133"},
                            {"duration_ms", 83783},
                            {"outcome", "committed"}};
        nlohmann::json list = nlohmann::json::array();
        for (int k = 0; k < kChangesPerTransaction; ++k) {
            nlohmann::json values = nlohmann::json::array();
            for (int v = 0; v < 10; ++v) {
                nlohmann::json value;
                switch (v % 5) {
                case 0: value = c * 31 + v; break;
                case 1: value = "a value of some length"; break;
                case 2: value = "872.0600"; break;
                case 3: value = "1998-06-30T08:03:47.377"; break;
                default: value = 1234.5678 + static_cast<double>(c); break;
                }
                // Moving the value, and later the lists, spares the tree deep copies that would
                // count against the library.
                values.push_back({{"name", kNames[v]}, {"type", kTypes[v]}, {"value", std::move(value)}});
            }
            list.push_back({{"table", "testdb..orders"}, {"op", "insert"}, {"page", c}, {"row", k},
                            {"data_page", c + 1}, {"values", std::move(values)}});
        }
        x["changes"] = std::move(list);
        // The extra byte stands for the newline that OurWriter appends to each line.
        bytes += x.dump().size() + 1;
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0, which leaves both writers with nothing to do.
    const long changes = argc > 1 ? std::atol(argv[1]) : 200000;
    std::size_t ours = 0, theirs = 0;
    const double ourSeconds = Best([&] { return OurWriter(changes); }, ours);
    const double theirSeconds = Best([&] { return Nlohmann(changes); }, theirs);
    std::printf("%.3f %.3f %zu %zu\n", ourSeconds, theirSeconds, ours, theirs);
    return 0;
}
