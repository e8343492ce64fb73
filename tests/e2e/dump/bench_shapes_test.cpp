// tessarok-report --dump --data over the data shapes the benchmarks run on (bench/run),
// made small: the realistic dump (eight generated tables of 5 to 20 columns of mixed
// datatypes, 1 to 50 row changes a transaction, inserts, deletes and insinds, some
// rolled back, unrecognized or left open, noise records) of two server kinds, and
// the redo data (one table of eight column kinds, 50 inserts to a committed
// transaction). Every report file and script written over the dump must be, byte for
// byte, what the ground truth says it holds, on one thread and on several (--jobs), with
// the own conversions and with the library's alone (--library-conversions); each case
// first shows that its workload has what the comparison needs.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>

namespace report_e2e {
namespace {

using nlohmann::json;

enum class Kind {
    Realistic,  // bench/run's dump of realistic transactions
    Redo,       // bench/run's redo data
};

struct Shape {
    Kind kind;
    Server server;
    const char* dumpSize;  // of the realistic dump
};
std::string ShapeName(const Shape& s)
{
    return (s.kind == Kind::Realistic ? "Realistic" : "Redo") + std::string(s.server.name);
}
void PrintTo(const Shape& s, std::ostream* out)
{
    *out << ShapeName(s);
}

// bench/run's generator options, the sizes cut down.
std::vector<std::string> Options(const Shape& s, const std::string& dump)
{
    std::vector<std::string> options = ServerOptions(s.server);
    if (s.kind == Kind::Realistic)
        options.insert(options.end(), {"--seed", "11", "--schema", "generated", "--tables", "8", "--columns", "5-20",
                                       "--rows", "1-50", "--dump-size", s.dumpSize});
    else
        options.insert(options.end(),
                       {"--seed", "13", "--tables", "1", "--column-kinds",
                        "int,char(12),varchar(40),decimal(12,2),datetime,smallint,varbinary(16),tinyint",
                        "--initial-rows", "0", "--transactions", "60", "--rows", "50", "--outcomes", "100,0,0,0",
                        "--noise", "0", "--deletes", "0", "--insind", "0", "--system", "0", "--procs", "0",
                        "--concurrency", "4"});
    // The model needs no final data rows, page lists or dump entries.
    options.insert(options.end(), {"--dump", dump, "--log-only-in-dump", "--no-truth-rows"});
    return options;
}

// The value types of the changes the report shows: every column kind the generated
// schema draws on a server with numeric and decimal (text or image as its pointer).
const std::set<int> kMixedTypes = {45, 47, 48, 50, 52, 56, 58, 59, 60, 61, 62, 106, 108, 122};

// What the realistic workload must hold for the comparisons to mean something.
void CheckRealistic(const ExpectedReport& expected)
{
    Selection all;
    all.all = true;
    const ExpectedReport::Chosen chosen = expected.Choose(all);
    std::set<std::string> statuses, ops, tables;
    std::set<int> types;
    std::size_t changes = 0, nulls = 0, noise = 0;
    for (const auto* list : {&chosen.ended, &chosen.open})
        for (const json* x : *list) {
            statuses.insert((*x)["status"].get<std::string>());
            noise += (*x)["noise_records"].size();
            for (const json& c : (*x)["changes"]) {
                ++changes;
                ops.insert(c["op"].get<std::string>());
                tables.insert(c["table"].get<std::string>());
                for (const json& v : c["values"]) {
                    types.insert(v["type"].get<int>());
                    nulls += v["null"].get<bool>();
                }
            }
        }
    EXPECT_EQ(statuses, (std::set<std::string>{"C", "R", "X", "B"})) << "committed, rolled back, unrecognized, open";
    EXPECT_FALSE(chosen.open.empty());
    EXPECT_EQ(ops, (std::set<std::string>{"insert", "delete", "insind"}));
    EXPECT_EQ(tables.size(), 8u);
    for (int t : kMixedTypes)
        EXPECT_TRUE(types.count(t)) << "no value of type " << t;
    EXPECT_TRUE(types.count(34) || types.count(35)) << "no text or image column";
    EXPECT_GT(changes, 2000u);
    EXPECT_GT(nulls, 1000u);
    EXPECT_GT(noise, 0u);
}

// The redo data: one table of exactly the eight kinds, every transaction 50 committed
// inserts.
void CheckRedo(const json& truth)
{
    std::vector<std::string> kinds;
    std::size_t users = 0;
    for (const json& entry : truth["catalog"])
        if (entry["type"] == "U ") {
            ++users;
            for (const json& c : entry["columns"])
                kinds.push_back(c["type_name"].get<std::string>());
        }
    EXPECT_EQ(users, 1u);
    EXPECT_EQ(kinds, (std::vector<std::string>{"int", "char", "varchar", "decimal", "datetime", "smallint",
                                                "varbinary", "tinyint"}));
    std::size_t changes = 0, nulls = 0;
    for (const json& x : truth["transactions"]) {
        EXPECT_EQ(x["status"], "C");
        EXPECT_EQ(x["changes"].size(), 50u);
        for (const json& c : x["changes"]) {
            ++changes;
            EXPECT_EQ(c["op"], "insert");
            for (const json& v : c["values"])
                nulls += v["null"].get<bool>();
        }
    }
    EXPECT_EQ(changes, 3000u);
    EXPECT_GT(nulls, 0u);
}

class BenchShapesTest : public ::testing::TestWithParam<Shape> {};

TEST_P(BenchShapesTest, ReportsAndScriptsOverTheDumpAreWhatTheGroundTruthHolds)
{
    const Shape& shape = GetParam();
    GeneratedImage image;
    const std::string dump = image.File("log.dmp").string();
    ASSERT_TRUE(Generate(image, Options(shape, dump)));
    ASSERT_TRUE(image.truth["log"]["only_last_page_in_image"].get<bool>()) << "the log is in the dump only";
    const ExpectedReport expected(image.truth);
    if (shape.kind == Kind::Realistic)
        CheckRealistic(expected);
    else
        CheckRedo(image.truth);

    Selection committed, all;
    all.all = true;
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } outputs[] = {
        {{"--report", "--all"}, expected.ReportFile(all)},
        {{"--undo", "--all"}, expected.Script(all, false)},
        {{"--redo"}, expected.Script(committed, true)},
        {{"--report"}, expected.ReportFile(committed)},
    };
    // The same bytes from one thread and from several (the machine's cores, the default,
    // four, and twelve, the least with a thread of its own for the data pages), with the
    // own conversions and with the library's alone.
    const std::vector<std::vector<std::string>> variants = {
        {}, {"--jobs", "1"}, {"--library-conversions", "--jobs", "4"}, {"--jobs", "12"}};
    for (const auto& o : outputs) {
        for (const std::vector<std::string>& variant : variants) {
            std::string label;
            for (const std::string& a : variant)
                label += a + " ";
            for (const std::string& a : o.args)
                label += a + " ";
            SCOPED_TRACE(label);
            const std::string file = image.File("out.txt").string();
            std::filesystem::remove(file);  // no file of the output before
            std::vector<std::string> args{"--dump", dump, "--data", "-o", file};
            args.insert(args.end(), o.args.begin(), o.args.end());
            args.insert(args.end(), variant.begin(), variant.end());
            const RunResult r = image.Report(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(FirstDifference(Slurp(file), o.expected), "");
        }
    }
}

// bench/run's server is the generator's default, Sybase 11.0 in big-endian order; the
// Microsoft case adds the other vendor's layouts and byte order at half the size.
const Shape kShapes[] = {
    {Kind::Realistic, {"Sybase1100Big", "sybase", "1100", "big"}, "1M"},
    {Kind::Realistic, {"Microsoft600Little", "microsoft", "600", "little"}, "512K"},
    {Kind::Redo, {"Sybase1100Big", "sybase", "1100", "big"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Shapes, BenchShapesTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return ShapeName(info.param); });

}  // namespace
}  // namespace report_e2e
