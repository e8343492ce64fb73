// Logs that an attacker or a failing disk shaped: long screen reports of open
// transactions, dumps whose records are damaged or of another database. Every output is
// checked against the generator's ground truth or against byte layouts written here.
#include "e2e/log/expected_report.h"
#include "e2e/log/image_pages.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace report_e2e {
namespace {

using nlohmann::json;

// The screen report of every transaction holds the whole report on standard output,
// however often the text pane filled up: two thousand open transactions without a row
// of a user table are each listed in the #Open: block.
TEST(DamagedLogsTest, TheScreenReportOfManyOpenTransactionsIsWhole)
{
    GeneratedImage image;
    const std::string dump = image.File("open.dmp").string();
    ASSERT_TRUE(Generate(image, {"--transactions", "2000", "--outcomes", "0,0,1,0", "--system", "1", "--concurrency",
                                 "10", "--rows", "1", "--dump", dump}));
    Selection all;
    all.all = true;
    const ExpectedReport expected(image.truth);
    ASSERT_EQ(expected.Choose(all).open.size(), 2000u);
    const RunResult r = image.Report({"--dump", dump, "--data", "--all"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(r.out.size(), 4 * 31767u) << "the pane filled up several times";
    EXPECT_EQ(FirstDifference(r.out, expected.Screen(all)), "");
}

// What standard error says after a run over damaged records.
std::string DamagedMessage(long n)
{
    return "Tessarok: The log has " + std::to_string(n) + " damaged record" + (n == 1 ? "" : "s") +
           ": the output is finished and marks each of them (BAD LOG RECORD, BAD LOG PAGE, DATA PARSE ERROR).\n";
}

// A dump whose first page's predecessor on the server no longer names it as its next
// page: the walk to the log's start stops at the dump's first page ("Bad forward pointer
// in page chain"). Every layout begins with the mark of the broken chain, holds what the
// log from there gives (the ground truth's transactions that begin there or later), and
// the run ends with status 4.
TEST(DamagedLogsTest, ABrokenLinkBeforeTheDumpMarksEveryLayoutAndExitsFour)
{
    GeneratedImage image;
    const std::string dump = image.File("range.dmp").string();
    ASSERT_TRUE(Generate(image, {"--seed", "12", "--transactions", "60", "--concurrency", "2", "--dump", dump,
                                 "--dump-range", "5"}));
    const std::vector<int32_t> chain = image.truth["pages"]["log"].get<std::vector<int32_t>>();
    ASSERT_GT(chain.size(), 8u);
    const int32_t first = chain[5];
    ImagePages pages(image.image / (image.database + ".db"), image.truth["server"]["byte_order"] == "big");
    Page before = pages.Read(chain[4]);
    pages.Put4(before, 4, static_cast<uint32_t>(chain[4] + 1000));  // nextpage elsewhere
    pages.Write(chain[4], before);

    // The transactions that the log from the dump's first page holds.
    json truth = image.truth;
    json kept = json::array();
    const std::set<int32_t> reached(chain.begin() + 5, chain.end());
    for (const json& x : truth["transactions"])
        if (reached.count(x["begin_record"]["page"].get<int32_t>()))
            kept.push_back(x);
    ASSERT_LT(kept.size(), truth["transactions"].size());
    truth["transactions"] = kept;
    const ExpectedReport expected(truth);
    Selection all;
    all.all = true;

    const std::string what = "the log chain is broken before this page: the log before it is not read";
    const std::string mark = "BAD LOG PAGE: page " + std::to_string(first) + ": " + what;
    const std::string message = "Tessarok Error: The log before page " + std::to_string(first) +
                                " cannot be read: its page chain is broken there.\n";
    struct Layout {
        std::vector<std::string> args;
        std::string expected;
    } layouts[] = {
        {{"--report", "--all", "-o", "-"}, mark + "\n\n" + expected.ReportFile(all)},
        {{"--undo", "--all", "-o", "-"}, "/* " + mark + " */\n" + expected.Script(all, false)},
        {{"--all"}, mark + "\n" + expected.Screen(all)},
        {{"--syslogs", "--report", "-o", "-"}, ""},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.args[0]);
        std::vector<std::string> args{"--dump", dump};
        args.insert(args.end(), layout.args.begin(), layout.args.end());
        const RunResult r = image.Report(args);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_EQ(r.err, "Tessarok Error: Bad forward pointer in page chain\n" + message + DamagedMessage(1));
        if (!layout.expected.empty())
            EXPECT_EQ(FirstDifference(r.out, layout.expected), "");
        else
            EXPECT_EQ(r.out.rfind("\n" + mark + "\n", 0), 0u) << r.out.substr(0, 300);
    }

    // JSON Lines: the mark is a line of its own after the header, every line parses, and
    // the transaction lines are the report's transactions.
    const RunResult r = image.Report({"--dump", dump, "--format", "json", "--all"});
    EXPECT_EQ(r.status, 4) << r.err;
    std::vector<json> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(json::parse(r.out.substr(start, end - start)));
    EXPECT_EQ(start, r.out.size()) << "the output ends with a whole line";
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0]["format"], "tessarok-json");
    EXPECT_EQ(lines[1], json::parse(R"({"damaged":{"page":)" + std::to_string(first) + R"(,"what":")" + what + "\"}}"));
    const std::string report = expected.ReportFile(all);
    std::size_t reported = 0;
    for (std::size_t at = report.find("trans_id: "); at != std::string::npos; at = report.find("trans_id: ", at + 1))
        ++reported;
    std::size_t transactions = 0;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains("xact")) << lines[i].dump();
        ++transactions;
    }
    EXPECT_EQ(transactions, reported);
}

// The dump of another database: its rows do not decode against this catalog, and the
// question of more than 20 errors is asked (the tool answers OK and goes on). The run
// finishes with status 4; every row that did not decode is marked where it stands.
TEST(DamagedLogsTest, TheDumpOfAnotherDatabaseExitsFourWithAMarkAtEachRow)
{
    GeneratedImage here, other;
    ASSERT_TRUE(Generate(here, {"--seed", "3", "--schema", "generated", "--tables", "4", "--columns", "3-20",
                                "--transactions", "20"}));
    const std::string dump = other.File("other.dmp").string();
    ASSERT_TRUE(Generate(other, {"--seed", "4", "--transactions", "300", "--dump", dump}));

    const RunResult report = here.Report({"--dump", dump, "--report", "--all", "-o", "-"});
    EXPECT_EQ(report.status, 4) << report.err.substr(0, 500);
    const std::string question = "There have been more than 20 errors\nparsing row data.  Could this be an incorrect "
                                 "log file?";
    EXPECT_NE(report.err.find(question), std::string::npos);
    const std::regex damaged("The log has ([0-9]+) damaged records");
    std::smatch count;
    ASSERT_TRUE(std::regex_search(report.err, count, damaged)) << report.err.substr(report.err.size() - 300);
    // Each mark stands on the line after the row it is about.
    const std::string mark = "\nDATA PARSE ERROR: the row above did not decode";
    std::size_t marks = 0;
    for (std::size_t at = report.out.find(mark); at != std::string::npos; at = report.out.find(mark, at + 1)) {
        const std::size_t line = report.out.rfind('\n', at - 1);
        const std::string row = report.out.substr(line + 1, 7);
        EXPECT_TRUE(row == "insert:" || row == "delete:") << row;
        ++marks;
    }
    EXPECT_GT(marks, 20u);
    EXPECT_LE(marks, std::stoul(count[1])) << "marks of rows the report writes, of all that were counted";

    // The undo script writes no statement of a transaction with such a row: its comment
    // line stands for it.
    const RunResult undo = here.Report({"--dump", dump, "--undo", "--all", "-o", "-"});
    EXPECT_EQ(undo.status, 4);
    const std::regex line("/\\* transaction: ([0-9]+_[0-9]+) : DATA PARSE ERROR \\*/\n");
    std::size_t lines = 0;
    for (auto it = std::sregex_iterator(undo.out.begin(), undo.out.end(), line); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(undo.out.find("begin transaction UNDO" + (*it)[1].str() + "\n"), std::string::npos);
        ++lines;
    }
    EXPECT_GT(lines, 0u);
}

}  // namespace
}  // namespace report_e2e
