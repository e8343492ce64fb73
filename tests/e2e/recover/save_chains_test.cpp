// tessarok-report --save over generated images (the sample schema: every datatype in
// fixed and variable columns, bit columns, text pointers, a wide fixed part; the first
// table in three partitions on the Sybase 11 server): the chains of every user table as
// spreadsheet text, bulk-copy text, delete and insert statements, all tables into one
// file, compared with the rows the ground truth says the data pages hold at the end.
// The bulk-copy text of each table loads back into SQLite with .import (tab-separated)
// to the same rows.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"
#include "e2e/recover/expected_saves.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace report_e2e {
namespace {

using nlohmann::json;

// A server, and whether its first table is in three partitions.
struct SavedServer {
    Server server;
    bool partitioned;
};

void PrintTo(const SavedServer& s, std::ostream* os) { *os << s.server.name; }

class SaveChainsTest : public ::testing::TestWithParam<SavedServer> {
protected:
    void SetUp() override
    {
        std::vector<std::string> options{"--seed", "5", "--transactions", "40", "--initial-rows", "25", "--rows",
                                         "1-6", "--insind", "0.2", "--deletes", "0.3"};
        const std::vector<std::string> server = ServerOptions(GetParam().server);
        options.insert(options.end(), server.begin(), server.end());
        if (GetParam().partitioned)
            options.insert(options.end(), {"--partitions", "3"});
        ASSERT_TRUE(Generate(image_, options));
        expected_.emplace(image_.truth);
        saves_.emplace(image_.truth, *expected_);
        for (const json& entry : image_.truth["catalog"])
            if (!entry["system"].get<bool>())
                tables_.push_back(entry["name"].get<std::string>());
        ASSERT_GE(tables_.size(), 3u);
    }

    GeneratedImage image_;
    std::optional<ExpectedReport> expected_;
    std::optional<ExpectedSaves> saves_;
    std::vector<std::string> tables_;
};

TEST_P(SaveChainsTest, EveryUserTableInEveryLayoutIntoOneFile)
{
    if (GetParam().partitioned) {
        const std::vector<const json*> pages = saves_->Pages(tables_.front());
        std::set<int> partitions;
        for (const json* page : pages)
            partitions.insert((*page)["partition"].get<int>());
        ASSERT_EQ(partitions.size(), 3u) << tables_.front() << " is saved over three partitions";
    }
    struct Case {
        const char* option;
        SaveLayout layout;
    };
    const Case cases[] = {{"--prn", SaveLayout::Prn}, {"--bcp", SaveLayout::Bcp}, {"--undo", SaveLayout::Delete},
                          {"--redo", SaveLayout::Insert}};
    const std::filesystem::path out = image_.File("saved.txt");
    for (const Case& c : cases) {
        std::string expected;
        for (const std::string& table : tables_)
            expected += saves_->Table(table, c.layout);
        const RunResult r = image_.Report({"--save", Join(tables_, ","), c.option, "-o", out.string()});
        ASSERT_EQ(r.status, 0) << c.option << "\n" << r.err;
        EXPECT_EQ(r.err, "") << c.option;
        EXPECT_EQ(FirstDifference(Slurp(out), expected), "") << c.option;
    }
    // One table, to standard output.
    const RunResult one = image_.Report({"--save", tables_.back(), "--bcp", "-o", "-"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(FirstDifference(one.out, saves_->Table(tables_.back(), SaveLayout::Bcp)), "");

    // A name the catalog does not hold is reported; the others are still saved, and the
    // output says that it is not all.
    const RunResult missing = image_.Report({"--save", tables_[0] + ",nosuch," + tables_[1], "--prn", "-o", "-"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Tessarok: I can't find nosuch\n");
    EXPECT_EQ(FirstDifference(missing.out, saves_->Table(tables_[0], SaveLayout::Prn) +
                                               saves_->Table(tables_[1], SaveLayout::Prn) +
                                               "*** The output is incomplete: the run did not finish. ***\n"),
              "");
    // Into a file, the same run leaves the file as it was.
    {
        std::ofstream(out, std::ios::binary) << "kept\n";
    }
    const RunResult notKept = image_.Report({"--save", tables_[0] + ",nosuch", "--undo", "-o", out.string()});
    EXPECT_EQ(notKept.status, 1);
    EXPECT_EQ(notKept.err, "Tessarok: I can't find nosuch\nTessarok Error: The output is removed: " +
                               out.string() + " is left as it was.\n");
    EXPECT_EQ(Slurp(out), "kept\n");
}

// Bulk-copy text has no quoting: it loads back as it is, with every value in its column,
// only because no generated value holds a tab or a line end.
TEST_P(SaveChainsTest, BulkCopyTextLoadsBackWithSqliteImport)
{
    const std::filesystem::path db = image_.File("import.db");
    for (const std::string& table : tables_) {
        const std::filesystem::path bcp = image_.File(table + ".bcp");
        const RunResult r = image_.Report({"--save", table, "--bcp", "-o", bcp.string()});
        ASSERT_EQ(r.status, 0) << r.err;

        // The expected cells, and the columns of the table.
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> columns;
        for (const json* page : saves_->Pages(table)) {
            for (const json& r1 : saves_->Rows(*page)) {
                std::vector<std::string> cells;
                for (std::size_t i = 0; i < r1["values"].size(); ++i) {
                    cells.push_back(expected_->RawValue(r1, i));
                    ASSERT_EQ(cells.back().find_first_of("\t\n\r"), std::string::npos) << table;
                    if (columns.size() < r1["values"].size())
                        columns.push_back("\"" + expected_->Column(r1, i)["name"].get<std::string>() + "\" TEXT");
                }
                rows.push_back(std::move(cells));
            }
        }
        ASSERT_FALSE(rows.empty()) << table;

        const std::filesystem::path script = image_.File(table + ".import"), errors = image_.File("sqlite.err");
        std::ofstream(script) << "CREATE TABLE \"" << table << "\" (" << Join(columns, ", ") << ");\n.mode tabs\n.import "
                              << bcp.string() << " " << table << "\n";
        const std::string command =
            "sqlite3 -bail " + db.string() + " < " + script.string() + " > /dev/null 2> " + errors.string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << Slurp(errors);
        ASSERT_EQ(Slurp(errors), "") << table;

        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(handle, &sqlite3_close);
        sqlite3_stmt* raw = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(handle, ("SELECT * FROM \"" + table + "\" ORDER BY rowid").c_str(), -1, &raw,
                                     nullptr),
                  SQLITE_OK);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
        std::vector<std::vector<std::string>> loaded;
        while (sqlite3_step(raw) == SQLITE_ROW) {
            std::vector<std::string> cells;
            for (int i = 0; i < sqlite3_column_count(raw); ++i) {
                const unsigned char* text = sqlite3_column_text(raw, i);
                cells.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            loaded.push_back(std::move(cells));
        }
        EXPECT_EQ(loaded, rows) << table;
    }
}

const SavedServer kServers[] = {
    {{"Sybase1100Big", "sybase", "1100", "big"}, true},
    {{"Sybase492Little", "sybase", "492", "little"}, false},
    {{"Microsoft600Little", "microsoft", "600", "little"}, false},
};

INSTANTIATE_TEST_SUITE_P(Servers, SaveChainsTest, ::testing::ValuesIn(kServers),
                         [](const ::testing::TestParamInfo<SavedServer>& info) {
                             return std::string(info.param.server.name);
                         });

}  // namespace
}  // namespace report_e2e
