// tessarok-report --format json and --stats when the run goes wrong: usage errors and
// criteria that do not check out end the run with status 2 and nothing written; a
// server that drops the connection in the middle of a pass leaves whole JSON lines,
// the first ones of the whole output, and no statistics at all (figures of part of the
// log would pass for the whole log's); a recovery that fails writes not even the header.
#include "e2e/log/json_lines.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

#include <regex>

namespace report_e2e {
namespace {

using nlohmann::json;

TEST(JsonFaultsTest, UsageAndCriteriaErrorsWriteNothing)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, {"--seed", "5", "--transactions", "20"}));
    const std::vector<std::vector<std::string>> usage = {
        {"--format", "xml"},
        {"--format", "json", "--report", "-o", image.File("r").string()},
        {"--format", "json", "--undo", "-o", image.File("u").string()},
        {"--format", "json", "--save", "alltypes", "-o", image.File("s").string()},
        {"--stats", "--syslogs"},
        {"--stats", "--report", "-o", image.File("t").string()},
    };
    for (const auto& args : usage) {
        const RunResult r = image.Report(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_EQ(r.out, "") << args[1];
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--stats", "--users", "nobody"},
                                                 {"--stats", "--format", "json", "--tables", "nothere"},
                                                 {"--format", "json", "--start", "not a time"}}) {
        const RunResult r = image.Report(args);
        EXPECT_EQ(r.status, 2) << args[2];
        EXPECT_EQ(r.out, "") << args[2];
        EXPECT_NE(r.err.find("isn't a valid"), std::string::npos) << r.err;
    }
    // A slot that holds no begin record: no transaction, and no header either.
    const RunResult r = image.Report({"--recover", "1,1", "--format", "json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

TEST(JsonFaultsTest, AReadThatFailsLeavesWholeLinesAndNoStatistics)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, {"--seed", "31", "--transactions", "120", "--rows", "1-3", "--outcomes", "85,10,5,0"}));
    const RunResult whole = image.Report({"--format", "json", "--all"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const RunResult stats = image.Report({"--stats", "--format", "json"});
    ASSERT_EQ(stats.status, 0) << stats.err;

    const std::regex stopped("Tessarok Error: Failed to read page ([0-9]+)\nThe report stops here\\.\n");
    std::size_t middle = 0;
    for (int allowed = 0; allowed < 200; allowed += 3) {
        SCOPED_TRACE("reads allowed: " + std::to_string(allowed));
        const Environment fault = {{"TESSAROK_FAIL_READS_AFTER", std::to_string(allowed)}};
        const RunResult r = image.Report({"--format", "json", "--all"}, fault);
        if (r.status == 0) {
            EXPECT_EQ(r.out, whole.out);
            break;
        }
        EXPECT_EQ(r.status, 1);
        if (!std::regex_match(r.err, stopped))
            continue;  // the connection needed those reads
        // Standard output cannot be taken back: after what was written, an object of its
        // own says the output is incomplete.
        const std::string incomplete = "{\"incomplete\":\"the run did not finish\"}\n";
        const std::string out = r.out.size() >= incomplete.size() &&
                                        r.out.compare(r.out.size() - incomplete.size(), incomplete.size(), incomplete) == 0
                                    ? r.out.substr(0, r.out.size() - incomplete.size())
                                    : r.out;
        EXPECT_NE(out.size(), r.out.size()) << "no incomplete line";
        ASSERT_LE(out.size(), whole.out.size());
        EXPECT_EQ(whole.out.substr(0, out.size()), out);
        EXPECT_TRUE(out.empty() || out.back() == '\n') << "a line was cut";
        middle += out.size() > whole.out.find('\n') + 1;

        const RunResult s = image.Report({"--stats", "--format", "json"}, fault);
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.out, "") << "statistics of part of the log";
    }
    EXPECT_GE(middle, 3u);
}

}  // namespace
}  // namespace report_e2e
