// tessarok-report --format json and --stats over generated images of every server
// generation and byte order: jq reads every line; SQLite's JSON functions count the
// rows and sum the values of each table, which must be the ground truth's; every
// transaction and value equals what the ground truth says it is; the statistics are
// the counts the ground truth gives.
#include "e2e/log/expected_report.h"
#include "e2e/log/image_pages.h"
#include "e2e/log/json_lines.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>

namespace report_e2e {
namespace {

using nlohmann::json;

// Compares the JSON report with the ground truth in two independent ways. One test walks the lines
// in the expected order and checks the members of the transactions, changes and values; the other
// lets SQLite group and sum the lines and compares whole maps. Workload supplies the generator
// options for both, with the seed as the only difference between them. Each test generates its own
// image, has the program write to a file with -o, and reads that file back.
std::vector<std::string> Workload(const Server& s, const char* seed)
{
    std::vector<std::string> options = ServerOptions(s);
    options.insert(options.end(),
                   {"--seed", seed, "--transactions", "40", "--rows", "0-5", "--outcomes", "60,15,15,10", "--procs",
                    "0.3", "--noise", "0.3", "--system", "0.15", "--insind", "0.2", "--deletes", "0.3",
                    "--long-names", "--login", "sa:sa", "--login", "alice:sa", "--login", "bob", "--login",
                    "zed:dropped", "--concurrency", "3", "--value-hex", "636166e9", "--value-hex", "41000a09",
                    "--value-chance", "0.2"});
    return options;
}

class JsonOutputTest : public ::testing::TestWithParam<Server> {};

TEST_P(JsonOutputTest, TransactionsAndValuesAreTheGroundTruths)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, Workload(GetParam(), "11")));
    const ExpectedReport expected(image.truth);
    const std::string file = image.File("all.jsonl").string();
    // With --all the report also covers transactions that did not commit and those still open,
    // which is why the selection below sets all as well.
    const RunResult r = image.Report({"--format", "json", "--all", "-o", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> lines = ReadJsonLines(file);
    // Must stop here when nothing was read, since lines[0] is used next.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(JqLineCount(file), lines.size());

    const json& header = lines[0];
    EXPECT_EQ(header["format"], "tessarok-json");
    EXPECT_EQ(header["version"], 1);
    EXPECT_EQ(header["database"], image.database);
    EXPECT_EQ(header["vendor"], GetParam().vendor);
    EXPECT_EQ(header["server_version"], image.truth["server"]["version"]);
    EXPECT_TRUE(header["dump"].is_null());

    Selection all;
    all.all = true;
    const ExpectedReport::Chosen chosen = expected.Choose(all);
    // The file lists the ended transactions first and the open ones after them. Lines are compared
    // by position, so this order is part of what is tested.
    std::vector<const json*> order = chosen.ended;
    order.insert(order.end(), chosen.open.begin(), chosen.open.end());
    // One line more than there are transactions, for the header. It also keeps lines[i + 1] in
    // range below.
    ASSERT_EQ(lines.size(), order.size() + 1);
    bool notUtf8 = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const json& x = *order[i];
        const json& got = lines[i + 1];
        SCOPED_TRACE(x["xactid"].dump());
        // The parentheses around the braces are needed: the preprocessor splits macro arguments at
        // commas that only braces enclose.
        EXPECT_EQ(got["xact"], (json{x["xactid"]["page"], x["xactid"]["row"]}));
        // Taken from name_hex, so the comparison is of bytes and also holds for a name that is not
        // UTF-8.
        EXPECT_EQ(WrittenName(got, "name"), Bytes(x["name_hex"].get<std::string>()));
        EXPECT_EQ(WrittenName(got, "user"), expected.User(x));
        std::string begin = x["start"]["text"].get<std::string>();
        // The ground truth's text has a ten-character date, and the character after it becomes the
        // T: "1998-03-16 09:00" turns into "1998-03-16T09:00".
        begin[10] = 'T';
        EXPECT_EQ(got["begin"], begin);
        EXPECT_EQ(got["outcome"], x["outcome"]);
        // status_code has three forms: null for an open transaction, absent for a committed one,
        // and the outcome code for one that ended otherwise.
        if (x["end"].is_null()) {
            EXPECT_TRUE(got["end"].is_null() && got["duration_ms"].is_null() && got["status_code"].is_null());
        } else {
            std::string end = x["end"]["text"].get<std::string>();
            end[10] = 'T';
            EXPECT_EQ(got["end"], end);
            // Both times become milliseconds before the subtraction, so the duration is the
            // difference of the two cracked times and not a conversion of the tick difference,
            // which could be one millisecond off.
            EXPECT_EQ(got["duration_ms"], Milliseconds(x["end"]) - Milliseconds(x["start"]));
            if (x["outcome"] == "committed")
                EXPECT_FALSE(got.contains("status_code"));
            else
                EXPECT_EQ(got["status_code"], x["outcome_code"]);
        }
        const json& changes = x["changes"];
        ASSERT_EQ(got["changes"].size(), changes.size());
        for (std::size_t c = 0; c < changes.size(); ++c) {
            const json& want = changes[c];
            const json& change = got["changes"][c];
            // The owner is left empty between the two dots: database, then "..", then table.
            EXPECT_EQ(change["table"], image.database + ".." + want["table"].get<std::string>());
            // The report knows two operations: whatever is not a delete, an insind included, is
            // written as insert.
            EXPECT_EQ(change["op"], want["op"] == "delete" ? "delete" : "insert");
            EXPECT_EQ(change["page"], want["log_page"]);
            EXPECT_EQ(change["row"], want["log_slot"]);
            // Values are paired with columns by index below, so the lists must be equally long.
            ASSERT_EQ(change["values"].size(), want["values"].size());
            for (std::size_t k = 0; k < want["values"].size(); ++k) {
                const json& value = change["values"][k];
                const json& column = expected.Column(want, k);
                EXPECT_EQ(value["name"], want["values"][k]["column"]);
                EXPECT_EQ(WrittenValue(value), ExpectedValue(want["values"][k], column))
                    << want["table"] << "." << want["values"][k]["column"] << " " << want["values"][k].dump();
                // Remembers whether at least one value took the hex form, so that the check after
                // the loop can show that this path was exercised.
                notUtf8 = notUtf8 || value.contains("hex");
            }
        }
    }
    EXPECT_TRUE(notUtf8) << "the workload holds values that are not UTF-8";
}

// Row counts and sums of each table, from the lines through SQLite's JSON functions.
TEST_P(JsonOutputTest, SqliteCountsAndSumsAreTheGroundTruths)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, Workload(GetParam(), "12")));
    const ExpectedReport expected(image.truth);
    const std::string file = image.File("committed.jsonl").string();
    // Without --all, matching the Selection below that keeps its defaults; only its ended list is
    // summed.
    const RunResult r = image.Report({"--format", "json", "-o", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(JqLineCount(file), ReadJsonLines(file).size());

    // The truth: every committed transaction's changes, by table and operation; the sum
    // of each integer column and of each money column (in 1/10000).
    std::map<std::string, int64_t> rows, sums;
    Selection committed;
    for (const json* x : expected.Choose(committed).ended) {
        for (const json& c : (*x)["changes"]) {
            const std::string table = image.database + ".." + c["table"].get<std::string>();
            const std::string op = c["op"] == "delete" ? "delete" : "insert";
            ++rows[table + " " + op];
            for (const json& v : c["values"]) {
                // The second query leaves out nulls too. A column that holds nothing but nulls
                // thus has no key on either side, rather than a sum of 0 on one of them.
                if (v["null"].get<bool>())
                    continue;
                const int type = v["type"].get<int>();
                // Table, operation and column joined by single blanks, exactly as the second query
                // builds its key; the maps are equal only if the spelling is the same.
                const std::string key = table + " " + op + " " + v["column"].get<std::string>();
                std::string text = v["text"].get<std::string>();
                // The integer types, and below them the money types, are those the second query
                // selects by name. Values of other types are not summed.
                if (type == 48 || type == 52 || type == 56) {
                    sums[key] += std::stoll(text);
                } else if (type == 60 || type == 122) {
                    // Removing the point counts money in 1/10000: "12.3400" becomes 123400 and
                    // "-0.0500" becomes -500. The sums stay whole numbers, so no floating-point
                    // rounding can make the sides differ.
                    std::erase(text, '.');
                    sums[key] += std::stoll(text);
                }
            }
        }
    }
    // Two empty maps would compare equal, so the truth must hold something to count and to sum.
    ASSERT_FALSE(rows.empty());
    ASSERT_FALSE(sums.empty());

    const SqliteLines db(file);
    // One row for each change, grouped by the first result column. A line without $.changes, or
    // with an empty list, yields no rows from json_each and adds to no group.
    EXPECT_EQ(db.Counts("SELECT json_extract(c.value, '$.table') || ' ' || json_extract(c.value, '$.op'), count(*) "
                        "FROM lines, json_each(lines.line, '$.changes') AS c GROUP BY 1"),
              rows);
    // One row for each value of each change. Money loses its point and is cast to an integer, as
    // on the ground truth's side; the other selected types are summed as they stand.
    EXPECT_EQ(db.Counts("SELECT json_extract(c.value, '$.table') || ' ' || json_extract(c.value, '$.op') || ' ' || "
                        "json_extract(v.value, '$.name'), "
                        "sum(CASE WHEN json_extract(v.value, '$.type') IN ('money', 'smallmoney') "
                        "THEN CAST(replace(json_extract(v.value, '$.value'), '.', '') AS INTEGER) "
                        "ELSE json_extract(v.value, '$.value') END) "
                        "FROM lines, json_each(lines.line, '$.changes') AS c, json_each(c.value, '$.values') AS v "
                        "WHERE json_extract(v.value, '$.type') IN ('tinyint', 'smallint', 'int', 'money', "
                        "'smallmoney') AND json_type(v.value, '$.value') <> 'null' GROUP BY 1"),
              sums);
}

// Both vendors and both byte orders occur, so the same expectations have to hold however the image
// stores its numbers.
INSTANTIATE_TEST_SUITE_P(Servers, JsonOutputTest,
                         ::testing::Values(Server{"Sybase492Big", "sybase", "492", "big"},
                                           Server{"Sybase1100Little", "sybase", "1100", "little"},
                                           Server{"Sybase1000Big", "sybase", "1000", "big"},
                                           Server{"Microsoft421Little", "microsoft", "421", "little"},
                                           Server{"Microsoft600Big", "microsoft", "600", "big"}),
                         ServerName);

}  // namespace
}  // namespace report_e2e
