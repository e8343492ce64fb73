// tessarok-report --data over generated images of Sybase 492 and 1100 and Microsoft 421
// and 600 servers in both byte orders: report files, screen text, undo and redo scripts
// of committed and of all transactions, compared with what the ground truth says they
// must hold.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace report_e2e {
namespace {

using nlohmann::json;

// Every outcome, stored procedures, noise records, system-table changes, insind
// records, long names, a login that began transactions and was dropped since.
std::vector<std::string> Workload(const Server& s, const char* seed)
{
    std::vector<std::string> options = ServerOptions(s);
    options.insert(options.end(),
                   {"--seed", seed, "--transactions", "36", "--rows", "0-4", "--outcomes", "60,15,15,10", "--procs",
                    "0.3", "--noise", "0.3", "--system", "0.15", "--insind", "0.2", "--deletes", "0.3",
                    "--long-names", "--login", "sa:sa", "--login", "alice:sa", "--login", "bob", "--login",
                    "carol:nouser", "--login", "zed:dropped", "--concurrency", "3"});
    return options;
}

class ReportOutputsTest : public ::testing::TestWithParam<Server> {
protected:
    static void Check(const GeneratedImage& image, const std::vector<std::string>& args, const std::string& expected,
                      bool toFile)
    {
        std::vector<std::string> all = args;
        const std::string file = image.File("out.txt").string();
        if (toFile) {
            all.push_back("-o");
            all.push_back(file);
        }
        const RunResult r = image.Report(all);
        std::string label;
        for (const std::string& a : args)
            label += a + " ";
        ASSERT_EQ(r.status, 0) << label << r.err;
        EXPECT_EQ(r.err, "") << label;
        const std::string got = toFile ? Slurp(file) : r.out;
        EXPECT_EQ(FirstDifference(got, expected), "") << label;
    }
};

TEST_P(ReportOutputsTest, ReportsScreensAndScriptsOfCommittedAndOfAllTransactions)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, Workload(GetParam(), "7")));
    const ExpectedReport expected(image.truth);

    Selection committed, all;
    all.all = true;
    // What the workload must hold for the comparisons to mean something.
    std::set<std::string> statuses, ops;
    bool procedure = false, dropped = false, systemOnly = false;
    for (const json* x : expected.Choose(all).ended) {
        statuses.insert((*x)["status"].get<std::string>());
        procedure = procedure || !(*x)["proc"].is_null();
        dropped = dropped || (*x)["login"].is_null();
        for (const json& c : (*x)["changes"])
            ops.insert(c["op"].get<std::string>());
    }
    for (const json& x : image.truth["transactions"])
        systemOnly = systemOnly || (x["changes"].empty() && !x["system_changes"].empty());
    EXPECT_EQ(statuses, (std::set<std::string>{"C", "R", "X"}));
    EXPECT_EQ(ops, (std::set<std::string>{"insert", "delete", "insind"}));
    EXPECT_TRUE(procedure && dropped && systemOnly);
    ASSERT_FALSE(expected.Choose(all).open.empty());

    Check(image, {"--report"}, expected.ReportFile(committed), true);
    Check(image, {"--report", "--all"}, expected.ReportFile(all), true);
    Check(image, {"--undo"}, expected.Script(committed, false), true);
    Check(image, {"--undo", "--all"}, expected.Script(all, false), true);
    Check(image, {"--redo"}, expected.Script(committed, true), true);
    Check(image, {"--redo", "--all"}, expected.Script(all, true), true);
    Check(image, {"--screen"}, expected.Screen(committed), false);
    Check(image, {"--all"}, expected.Screen(all), false);
    Check(image, {"--report", "--all", "-o", "-"}, expected.ReportFile(all), false);
}

// A screen report many times the text pane's 31767 characters: the pane fills up again
// and again and the report goes on in the cleared pane; nothing is lost or doubled.
TEST(ReportScreenTest, ScreenReportLargerThanThePaneLosesNoText)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, {"--seed", "31", "--transactions", "150", "--rows", "3-6"}));
    const ExpectedReport expected(image.truth);
    Selection all;
    all.all = true;
    const std::string want = expected.Screen(all);
    ASSERT_GT(want.size(), 4u * 31767);
    // The pane at its old limit, as a profile sets it.
    const std::filesystem::path profile = image.File("old-limit.ini");
    std::ofstream(profile) << "[Display]\nTextLimit=31767\n";
    const RunResult r = image.Report({"--all"}, {{"TESSAROK_PROFILE", profile.string()}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FirstDifference(r.out, want), "");
}

const Server kServers[] = {
    {"Sybase492Big", "sybase", "492", "big"},          {"Sybase492Little", "sybase", "492", "little"},
    {"Sybase1100Big", "sybase", "1100", "big"},        {"Sybase1100Little", "sybase", "1100", "little"},
    {"Microsoft421Big", "microsoft", "421", "big"},    {"Microsoft421Little", "microsoft", "421", "little"},
    {"Microsoft600Big", "microsoft", "600", "big"},    {"Microsoft600Little", "microsoft", "600", "little"},
};

INSTANTIATE_TEST_SUITE_P(Servers, ReportOutputsTest, ::testing::ValuesIn(kServers),
                         ServerName);

}  // namespace
}  // namespace report_e2e
