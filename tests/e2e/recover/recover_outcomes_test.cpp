// tessarok-report --recover over generated images of Sybase and Microsoft servers in both
// byte orders: a transaction of every outcome (committed, rolled back, unrecognized, no
// end record) as a report file, undo SQL and redo SQL, compared with what the ground
// truth says the transaction holds; a transaction that touched only system tables; a
// transaction id that names an insert record.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace report_e2e {
namespace {

using nlohmann::json;

std::vector<std::string> Workload(const Server& s)
{
    std::vector<std::string> options = ServerOptions(s);
    options.insert(options.end(), {"--seed", "23", "--transactions", "40", "--rows", "0-4", "--outcomes",
                                   "50,20,15,15", "--procs", "0.3", "--noise", "0.3", "--system", "0.2", "--insind",
                                   "0.2", "--deletes", "0.3", "--concurrency", "4"});
    return options;
}

std::string Id(const json& x)
{
    return std::to_string(x["xactid"]["page"].get<long>()) + "," + std::to_string(x["xactid"]["row"].get<long>());
}

std::string Unclosed(const std::string& text)
{
    return "\n/*Unclosed transactions*/\n" + text + "/*End Unclosed transactions*/\n";
}

class RecoverOutcomesTest : public ::testing::TestWithParam<Server> {};

TEST_P(RecoverOutcomesTest, TransactionsOfEveryOutcomeAgainstTheGroundTruth)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, Workload(GetParam())));
    const ExpectedReport expected(image.truth);

    // The first transaction of each status that changed user tables, one with the most
    // changes, and one that changed only system tables.
    std::map<std::string, const json*> chosen;
    const json* systemOnly = nullptr;
    const json* largest = nullptr;
    for (const json& x : image.truth["transactions"]) {
        if (x["changes"].empty()) {
            if (!x["system_changes"].empty() && !systemOnly)
                systemOnly = &x;
            continue;
        }
        chosen.emplace(x["status"].get<std::string>(), &x);
        if (!largest || x["changes"].size() > (*largest)["changes"].size())
            largest = &x;
    }
    ASSERT_EQ(chosen.size(), 4u) << "a transaction of every outcome";
    ASSERT_TRUE(systemOnly && largest);
    chosen.emplace("largest", largest);

    const std::filesystem::path out = image.File("recovered.txt");
    for (const auto& [what, x] : chosen) {
        const bool open = (*x)["status"] == "B";
        struct Output {
            const char* option;
            std::string text;
        };
        const Output outputs[] = {{"--report", expected.TransactionFile(*x, true)},
                                  {"--undo", expected.TransactionScript(*x, false)},
                                  {"--redo", expected.TransactionScript(*x, true)}};
        for (const Output& o : outputs) {
            std::filesystem::remove(out);
            const RunResult r = image.Report({"--recover", Id(*x), o.option, "-o", out.string()});
            const std::string label = what + " " + Id(*x) + " " + o.option;
            ASSERT_EQ(r.status, 0) << label << "\n" << r.err;
            EXPECT_EQ(FirstDifference(Slurp(out), open ? Unclosed(o.text) : o.text), "") << label;
            if (open)
                EXPECT_NE(r.err.find("The end of transaction " + std::to_string((*x)["xactid"]["page"].get<long>()) +
                                     ", " + std::to_string((*x)["xactid"]["row"].get<long>()) + " is not in the log"),
                          std::string::npos)
                    << label << "\n" << r.err;
            else
                EXPECT_EQ(r.err, "") << label;
        }
    }

    // To standard output.
    const RunResult toStdout = image.Report({"--recover", Id(*chosen["C"]), "--redo", "-o", "-"});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(FirstDifference(toStdout.out, expected.TransactionScript(*chosen["C"], true)), "");

    // Only system tables: the message, and no file.
    std::filesystem::remove(out);
    const RunResult none = image.Report({"--recover", Id(*systemOnly), "--undo", "-o", out.string()});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Information Only: No user tables affected!\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    // The slot of an insert record is not a transaction id.
    const json& change = (*chosen["C"])["changes"][0];
    const std::string page = std::to_string(change["log_page"].get<long>());
    const std::string slot = std::to_string(change["log_slot"].get<long>());
    const RunResult bad = image.Report({"--recover", page + "," + slot, "--report", "-o", out.string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Tessarok: " + page + ", " + slot + " does not seem to be a valid transaction id\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

const Server kServers[] = {
    {"Sybase1100Big", "sybase", "1100", "big"},
    {"Sybase492Little", "sybase", "492", "little"},
    {"Microsoft600Little", "microsoft", "600", "little"},
    {"Microsoft421Big", "microsoft", "421", "big"},
};

INSTANTIATE_TEST_SUITE_P(Servers, RecoverOutcomesTest, ::testing::ValuesIn(kServers), ServerName);

}  // namespace
}  // namespace report_e2e
