// tessarok-report --dump over dumps written by tessarok-mkimage. Two images of one
// workload: A keeps its whole log and carries a dump of the log from its sixth page on
// (the pages before are only on the server); B keeps only the last log page, as a
// server's log stands after it was dumped, and its dump (shuffled, with older copies and
// a partial last page) holds the whole log. Every mode over B's dump must give what the
// same mode gives over A's server log and what the ground truth says; files that are not
// dumps end the run before anything is written.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace report_e2e {
namespace {

using nlohmann::json;

// Where a dump of a server of this version starts its first page.
int HeaderSize(const Server& s)
{
    const int version = std::stoi(s.version);
    return version < 600 ? 2048 : version == 600 ? 2130 : 14336;
}

std::vector<std::string> Workload(const Server& s)
{
    std::vector<std::string> options = ServerOptions(s);
    options.insert(options.end(), {"--seed", "11", "--transactions", "40", "--rows", "0-4", "--outcomes", "70,15,10,5",
                                   "--procs", "0.3", "--insind", "0.2", "--deletes", "0.3", "--concurrency", "3"});
    return options;
}

class DumpReportTest : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        std::vector<std::string> a = Workload(GetParam()), b = a;
        a.insert(a.end(), {"--dump", A.File("range.dmp").string(), "--dump-range", "5"});
        b.insert(b.end(), {"--dump", B.File("log.dmp").string(), "--log-only-in-dump", "--dump-order", "shuffled",
                           "--dump-shuffle-window", "8", "--dump-copies", "1", "--dump-copy-every", "2",
                           "--dump-partial", "500"});
        ASSERT_TRUE(Generate(A, a));
        ASSERT_TRUE(Generate(B, b));
        // One log in both: the same transactions on the same pages.
        ASSERT_EQ(A.truth["transactions"], B.truth["transactions"]);
        ASSERT_EQ(A.truth["pages"]["log"], B.truth["pages"]["log"]);
        ASSERT_TRUE(B.truth["log"]["only_last_page_in_image"].get<bool>());
        ASSERT_EQ(B.truth["dump"]["header_size"].get<int>(), HeaderSize(GetParam()));
        ASSERT_GT(B.truth["dump"]["older_copies"].get<int>(), 0);
        ASSERT_GT(A.truth["log"]["pages"].get<int>(), 8);
    }
    std::vector<std::string> WithDump(std::vector<std::string> args, const std::string& dump) const
    {
        args.insert(args.end(), {"--dump", dump});
        return args;
    }
    std::string BDump() const { return B.File("log.dmp").string(); }

    GeneratedImage A, B;
};

TEST_P(DumpReportTest, ReportsOverTheDumpEqualReportsOverTheServer)
{
    const ExpectedReport expected(B.truth);
    Selection committed, all;
    all.all = true;
    struct Output {
        std::vector<std::string> args;
        bool toFile;
        std::string expected;  // empty: only the comparison with the server's log
    } outputs[] = {
        {{"--report"}, true, expected.ReportFile(committed)},
        {{"--report", "--all"}, true, expected.ReportFile(all)},
        {{"--undo", "--all"}, true, expected.Script(all, false)},
        {{"--redo"}, true, expected.Script(committed, true)},
        {{"--screen"}, false, expected.Screen(committed)},
        {{"--all"}, false, expected.Screen(all)},
        {{"--syslogs"}, false, ""},
        {{"--syslogs", "--filtered"}, false, ""},
    };
    for (const Output& o : outputs) {
        std::string label;
        for (const std::string& a : o.args)
            label += a + " ";
        SCOPED_TRACE(label);
        auto run = [&](const GeneratedImage& image, const std::vector<std::string>& args) {
            std::vector<std::string> all = args;
            const std::string file = image.File("out.txt").string();
            if (o.toFile)
                all.insert(all.end(), {"-o", file});
            const RunResult r = image.Report(all);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            return o.toFile ? Slurp(file) : r.out;
        };
        const std::string server = run(A, o.args);
        const std::string dump = run(B, WithDump(o.args, BDump()));
        const std::string range = run(A, WithDump(o.args, A.File("range.dmp").string()));
        EXPECT_EQ(FirstDifference(dump, server), "") << "B's dump against A's server log";
        EXPECT_EQ(FirstDifference(range, server), "") << "A's dump with the log's start on the server";
        if (!o.expected.empty()) {
            EXPECT_EQ(FirstDifference(dump, o.expected), "") << "against the ground truth";
        }
    }
    // Without the dump, B's server has only the last log page: the dump is what gave the log.
    EXPECT_NE(B.Report({"--all"}).out, A.Report({"--all"}).out);
}

TEST_P(DumpReportTest, PagesOverTheDumpEqualPagesOnTheServer)
{
    const json& log = A.truth["pages"]["log"];
    const std::vector<int32_t> pages = {log.front().get<int32_t>(), log[log.size() / 2].get<int32_t>(),
                                        log.back().get<int32_t>(), A.truth["pages"]["data"].front().get<int32_t>(),
                                        0};
    for (int32_t n : pages) {
        SCOPED_TRACE("page " + std::to_string(n));
        const RunResult server = A.Report({"--page", std::to_string(n)});
        const RunResult dump = B.Report(WithDump({"--page", std::to_string(n)}, BDump()));
        ASSERT_EQ(server.status, 0) << server.err;
        ASSERT_EQ(dump.status, 0) << dump.err;
        EXPECT_FALSE(server.out.empty());
        EXPECT_EQ(FirstDifference(dump.out, server.out), "");
    }
}

TEST_P(DumpReportTest, LoadingProgressOnStandardError)
{
    const RunResult r = B.Report(WithDump({"--page", "0", "--progress"}, BDump()));
    ASSERT_EQ(r.status, 0) << r.err;
    const int pages = B.truth["dump"]["pages"];
    EXPECT_NE(r.err.find("Loading page : " + std::to_string(pages) + "  Progress (%) : 100\n"), std::string::npos)
        << r.err;
}

TEST_P(DumpReportTest, FilesThatAreNotDumpsEndTheRun)
{
    const int h = HeaderSize(GetParam());
    std::mt19937 random(3);
    std::string noise(static_cast<std::size_t>(h) + 16 * 2048, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::string text;
    while (text.size() < 30000)
        text += "dump transaction sales to logfile\n";
    const std::string dump = Slurp(BDump());
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text", text},
        {"zeros", std::string(static_cast<std::size_t>(h) + 16 * 2048, '\0')},
        {"random bytes", noise},
        {"truncated in the middle of its first page", dump.substr(0, static_cast<std::size_t>(h) + 1500)},
        {"a header only", dump.substr(0, static_cast<std::size_t>(h))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = B.File("bad.dmp").string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        const std::string out = B.File("bad.rpt").string();
        std::filesystem::remove(out);
        const RunResult r = B.Report({"--dump", path, "--report", "-o", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Tessarok: Unable to parse log file.\nAre you sure this is a log file"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(out)) << "nothing written";
    }
    const std::string missing = B.File("missing.dmp").string();
    const RunResult r = B.Report({"--dump", missing, "--all"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Tessarok Error: fopenLog: failed to open " + missing), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Unable to parse log file."), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

const Server kServers[] = {
    {"Sybase1100Big", "sybase", "1100", "big"},
    {"Microsoft600Little", "microsoft", "600", "little"},
    {"Sybase492Little", "sybase", "492", "little"},
};

INSTANTIATE_TEST_SUITE_P(Servers, DumpReportTest, ::testing::ValuesIn(kServers), ServerName);

}  // namespace
}  // namespace report_e2e
