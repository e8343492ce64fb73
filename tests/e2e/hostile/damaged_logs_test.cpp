// Logs that an attacker or a failing disk shaped: long screen reports of open
// transactions, dumps whose records are damaged or of another database. Every output is
// checked against the generator's ground truth or against byte layouts written here.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace report_e2e
