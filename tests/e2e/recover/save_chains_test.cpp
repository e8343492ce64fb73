// tessarok-report --save over generated images (the sample schema: every datatype in
// fixed and variable columns, bit columns, text pointers, a wide fixed part; the first
// table in three partitions on the Sybase 11 server): the chains of every user table as
// spreadsheet text, bulk-copy text, delete and insert statements, all tables into one
// file, compared with the rows the ground truth says the data pages hold at the end.
// The bulk-copy text of each table loads back into SQLite with .import (tab-separated)
// to the same rows.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"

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

// A data row of the ground truth as the expectations read a change.
json RowOf(const json& page, const json& row)
{
    return json{{"table_id", page["table_id"]}, {"table", page["table"]}, {"values", row["values"]}};
}

std::string Join(const std::vector<std::string>& items, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : "") + items[i];
    return out;
}

enum class Layout { Prn, Bcp, Delete, Insert };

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
        for (const json& entry : image_.truth["catalog"])
            if (!entry["system"].get<bool>())
                tables_.push_back(entry["name"].get<std::string>());
        ASSERT_GE(tables_.size(), 3u);
    }

    // The data pages of a table in the order a save walks them: partition by partition
    // (by partition id), each chain from its first page.
    std::vector<const json*> Pages(const std::string& table) const
    {
        std::map<int, std::vector<const json*>> byPartition;
        for (const json& page : image_.truth["data_rows"])
            if (page["table"] == table)
                byPartition[page["partition"].get<int>()].push_back(&page);
        std::vector<const json*> pages;
        for (const auto& [partition, chain] : byPartition)
            pages.insert(pages.end(), chain.begin(), chain.end());
        return pages;
    }

    // One row in a layout.
    std::string Line(const json& row, Layout layout) const
    {
        const ExpectedReport& e = *expected_;
        const std::size_t n = row["values"].size();
        std::vector<std::string> fields, names, conditions;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string raw = e.RawValue(row, i);
            const int type = row["values"][i]["type"].get<int>();
            const std::string name = e.Column(row, i)["name"].get<std::string>();
            names.push_back(name);
            switch (layout) {
            case Layout::Prn:
                fields.push_back(type == 47 || type == 58 || type == 61 ? "\"" + raw + "\""
                                 : type == 45 && !raw.empty()            ? "0x" + raw
                                                                         : raw);
                break;
            case Layout::Bcp: fields.push_back(raw); break;
            case Layout::Delete:
                if (!raw.empty())
                    conditions.push_back(name + " = " + e.SqlValue(row, i));
                break;
            case Layout::Insert: fields.push_back(raw.empty() ? "NULL" : e.SqlValue(row, i)); break;
            }
        }
        const std::string target = image_.database + ".." + row["table"].get<std::string>();
        switch (layout) {
        case Layout::Prn: return Join(fields, ", ") + "\n";
        case Layout::Bcp: return Join(fields, "\t") + "\n";
        case Layout::Delete: return "delete " + target + "\nwhere " + Join(conditions, "\nAND\n") + "\ngo\n";
        case Layout::Insert:
            return "insert " + target + "\n(" + Join(names, ", ") + ")\nvalues\n(" + Join(fields, ", ") + ")\ngo\n";
        }
        return "";
    }

    std::string Expected(const std::string& table, Layout layout) const
    {
        std::string out;
        for (const json* page : Pages(table)) {
            std::map<int, const json*> bySlot;
            for (const json& row : (*page)["rows"])
                bySlot[row["slot"].get<int>()] = &row;
            for (const auto& [slot, row] : bySlot)
                out += Line(RowOf(*page, *row), layout);
        }
        return out;
    }

    GeneratedImage image_;
    std::optional<ExpectedReport> expected_;
    std::vector<std::string> tables_;
};

TEST_P(SaveChainsTest, EveryUserTableInEveryLayoutIntoOneFile)
{
    if (GetParam().partitioned) {
        const std::vector<const json*> pages = Pages(tables_.front());
        std::set<int> partitions;
        for (const json* page : pages)
            partitions.insert((*page)["partition"].get<int>());
        ASSERT_EQ(partitions.size(), 3u) << tables_.front() << " is saved over three partitions";
    }
    struct Case {
        const char* option;
        Layout layout;
    };
    const Case cases[] = {{"--prn", Layout::Prn}, {"--bcp", Layout::Bcp}, {"--undo", Layout::Delete},
                          {"--redo", Layout::Insert}};
    const std::filesystem::path out = image_.File("saved.txt");
    for (const Case& c : cases) {
        std::string expected;
        for (const std::string& table : tables_)
            expected += Expected(table, c.layout);
        const RunResult r = image_.Report({"--save", Join(tables_, ","), c.option, "-o", out.string()});
        ASSERT_EQ(r.status, 0) << c.option << "\n" << r.err;
        EXPECT_EQ(r.err, "") << c.option;
        EXPECT_EQ(FirstDifference(Slurp(out), expected), "") << c.option;
    }
    // One table, to standard output.
    const RunResult one = image_.Report({"--save", tables_.back(), "--bcp", "-o", "-"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(FirstDifference(one.out, Expected(tables_.back(), Layout::Bcp)), "");

    // A name the catalog does not hold is reported; the others are still saved.
    const RunResult missing = image_.Report({"--save", tables_[0] + ",nosuch," + tables_[1], "--prn", "-o", "-"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Internal Error: I can't find nosuch\n");
    EXPECT_EQ(FirstDifference(missing.out, Expected(tables_[0], Layout::Prn) + Expected(tables_[1], Layout::Prn)),
              "");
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
        for (const json* page : Pages(table)) {
            std::map<int, const json*> bySlot;
            for (const json& row : (*page)["rows"])
                bySlot[row["slot"].get<int>()] = &row;
            for (const auto& [slot, row] : bySlot) {
                const json r1 = RowOf(*page, *row);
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
