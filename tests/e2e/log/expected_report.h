// What the report outputs must hold, built from the generator's ground truth: which
// transactions a report covers, their report file, screen and script layouts, and the
// texts of their values. Values and dates are converted by FreeTDS's DB-Library from
// the ground truth's own bytes (the client library's texts are what the program shows),
// never taken from the program's output.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace report_e2e {

struct DateTime {
    int32_t days = 0;
    int32_t ticks = 0;
};

// FreeTDS: a value of the type from its host-order bytes as character text (target
// length -1); a date text as a datetime.
std::string LibraryText(int type, const std::vector<uint8_t>& bytes);
std::optional<DateTime> LibraryDate(const std::string& text);
std::vector<uint8_t> FromHex(const std::string& hex);

// The criteria of a report.
struct Selection {
    bool all = false;                   // every outcome, and the open transactions
    std::vector<std::string> users;     // login names; empty: any user
    std::vector<std::string> tables;    // "name" or "owner.name"; empty: any table
    std::optional<DateTime> start, end;
};

class ExpectedReport {
public:
    explicit ExpectedReport(const nlohmann::json& truth);

    // The ground truth's transactions that a report writes: those that ended, in the
    // order they ended, and (for all transactions) those still open, in xactid order.
    struct Chosen {
        std::vector<const nlohmann::json*> ended;
        std::vector<const nlohmann::json*> open;
    };
    Chosen Choose(const Selection& s) const;

    std::string ReportFile(const Selection& s) const;
    std::string Screen(const Selection& s) const;
    std::string Script(const Selection& s, bool redo) const;

    // The text of one value of a change, as the report shows it ("0x" before binary).
    std::string ValueText(const nlohmann::json& change, std::size_t column) const;
    // The same in its SQL form; empty for a NULL.
    std::string SqlValue(const nlohmann::json& change, std::size_t column) const;
    std::string Date(const nlohmann::json& time) const;
    std::string Duration(const nlohmann::json& start, const nlohmann::json& end) const;
    std::string User(const nlohmann::json& xact) const;

    // The values of a change (or data row) as a report line and a page display show them:
    // ValueText escaped (\\, \t, \r, \n, \xNN), separated by tabs.
    std::string ReportRow(const nlohmann::json& change) const;
    // The text of one value as a column holds it (no "0x", no quotes); empty for a NULL.
    // A change is anything with "table_id" and "values" (a data row too).
    std::string RawValue(const nlohmann::json& change, std::size_t column) const;
    // Every value of the change has an SQL form (numbers are numbers: a float that is
    // not finite is not).
    bool SqlWritable(const nlohmann::json& change) const;
    // The column description of a change's table.
    const nlohmann::json& Column(const nlohmann::json& change, std::size_t column) const;
    // One transaction in the report file layout (with its status line for all
    // transactions) and in the script layout.
    std::string TransactionFile(const nlohmann::json& x, bool all) const;
    std::string TransactionScript(const nlohmann::json& x, bool redo) const;

private:
    // "\ninsert:\t" or "\ndelete:\t" and the values of each change, tab-separated.
    std::string RowLines(const std::vector<const nlohmann::json*>& changes) const;
    std::string TransactionScreen(const nlohmann::json& x, bool all) const;
    std::string Statement(const nlohmann::json& change, bool insert) const;

    const nlohmann::json& truth_;
    bool microsoft_;
    std::string database_;
    std::map<int64_t, const nlohmann::json*> tables_;  // the catalog entries by object id
};

}  // namespace report_e2e
