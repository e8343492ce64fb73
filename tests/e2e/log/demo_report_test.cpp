// tessarok-report on the demo image installed with the program (the Sybase 11 sales
// database, big-endian pages): the report file, the screen and the undo and redo scripts
// of all transactions, from the server's log and from the demo's log dump, compared with
// what the demo's own ground truth says they must hold.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace report_e2e {
namespace {

using nlohmann::json;

// The demo's files: the image under ImageDir(), its dump and ground truth beside it.
std::filesystem::path DemoShare()
{
    return std::filesystem::path(ImageDir()).parent_path() / "demo";
}

class DemoReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path truthFile = DemoShare() / "sales.json";
        ASSERT_TRUE(std::filesystem::exists(truthFile)) << truthFile;
        truth_ = json::parse(Slurp(truthFile));
    }

    // tessarok-report -S demo -U sa -D sales (empty password) with the arguments.
    RunResult Report(const std::vector<std::string>& args) const
    {
        std::vector<std::string> all{"-S", "demo", "-U", "sa", "-D", "sales", "--password-stdin"};
        all.insert(all.end(), args.begin(), args.end());
        return report_e2e::Run("tessarok-report", all, "\n", {{"TESSAROK_PROFILE", (dir_.path() / "profile.ini").string()}});
    }

    TempDir dir_{"tessarok-demo-report"};
    json truth_;
};

TEST_F(DemoReportTest, ReportScreenAndScriptsOfAllTransactionsAsTheGroundTruthHasThem)
{
    const ExpectedReport expected(truth_);
    Selection all;
    all.all = true;

    // What the demo must hold for the comparisons to mean something.
    const ExpectedReport::Chosen chosen = expected.Choose(all);
    std::set<std::string> statuses, ops;
    bool procedure = false;
    for (const json* x : chosen.ended) {
        statuses.insert((*x)["status"].get<std::string>());
        procedure = procedure || !(*x)["proc"].is_null();
        for (const json& c : (*x)["changes"])
            ops.insert(c["op"].get<std::string>());
    }
    EXPECT_EQ(statuses, (std::set<std::string>{"C", "R"}));
    EXPECT_EQ(ops, (std::set<std::string>{"insert", "delete", "insind"}));
    EXPECT_TRUE(procedure);
    EXPECT_FALSE(chosen.open.empty());

    const std::string dump = (DemoShare() / "sales.dmp").string();
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"--all", "--report", "-o", "-"}, expected.ReportFile(all)},
        {{"--all", "--undo", "-o", "-"}, expected.Script(all, false)},
        {{"--all", "--redo", "-o", "-"}, expected.Script(all, true)},
        {{"--all", "--screen"}, expected.Screen(all)},
        {{"--report", "-o", "-"}, expected.ReportFile(Selection{})},
        {{"--dump", dump, "--all", "--report", "-o", "-"}, expected.ReportFile(all)},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args)
            label += a + " ";
        const RunResult r = Report(c.args);
        ASSERT_EQ(r.status, 0) << label << r.err;
        EXPECT_EQ(r.err, "") << label;
        EXPECT_EQ(FirstDifference(r.out, c.expected), "") << label;
    }
}

}  // namespace
}  // namespace report_e2e
