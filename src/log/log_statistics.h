// Statistics of a log (tessarok-report --stats): counted by the report pass while it
// reads the log, so they cost no second reader, and kept apart from how they are shown
// (a text table, or one JSON object), so a window can show the same figures.
//
//   - log records by kind: count and bytes (the records' own length field), over every
//     record of the log, whatever the criteria;
//   - the log's time span: the first and last time any begin, end or checkpoint record
//     carries;
//   - the transaction figures, over the transactions the report pass accepts (what a
//     report of all transactions with the same criteria lists: those that ended within
//     the bounds and changed a listed user table, and those still open at the end):
//     by outcome, by user (count, row changes, first and last begin time), by table
//     (inserts, deletes, transactions touching it), per hour of their begin times
//     (transactions and row changes), and the longest open one, the largest one (row
//     changes) and the longest one (duration).
//
// To fill one, give it to a report pass (ReportRequest::statistics, log/run_report.h, or
// cReportRun::statistics); with the output kind kReportStatisticsOnly and the transaction
// kind all the pass writes nothing else. StatisticsText and StatisticsJson show it.
#pragma once

#include "log/log_record.h"
#include "log/xact.h"
#include "server/binding.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

class cLogStatistics {
public:
    struct RecordKind {
        uint64_t count = 0;
        uint64_t bytes = 0;
    };
    struct Outcomes {
        uint64_t committed = 0;
        uint64_t rolledBack = 0;
        uint64_t unrecognized = 0;
        uint64_t open = 0;
        std::map<int, uint64_t> unrecognizedCodes;  // status code -> transactions
    };
    struct User {
        uint64_t transactions = 0;
        uint64_t rowChanges = 0;
        dblib::DateTime firstBegin{};
        dblib::DateTime lastBegin{};
    };
    struct Table {
        std::string name;
        uint64_t inserts = 0;
        uint64_t deletes = 0;
        uint64_t transactions = 0;
    };
    struct Hour {
        uint64_t transactions = 0;
        uint64_t rowChanges = 0;
    };
    // One transaction that stands out.
    struct Mark {
        int32_t xactPage = 0;
        int16_t xactRow = 0;
        std::string name;
        std::string user;
        dblib::DateTime begin{};
        std::optional<dblib::DateTime> end;  // none while open
        uint64_t rowChanges = 0;
        int64_t durationMs = 0;  // to its end, or for an open one to the last time of the log
    };

    // Every record of the log, before anything else is done with it.
    void CountRecord(const cParsedRecord& record);
    // A transaction the pass accepted when its end record was met (its status set).
    void CountTransaction(const cXact& xact);
    // A transaction still open when the log ended (for a pass that lists them).
    void CountOpenTransaction(const cXact& xact);

    const std::array<RecordKind, 256>& Records() const { return records_; }
    uint64_t RecordCount() const { return recordCount_; }
    uint64_t RecordBytes() const { return recordBytes_; }
    // The first and last time of the log; none when no record carried one.
    const std::optional<dblib::DateTime>& FirstTime() const { return firstTime_; }
    const std::optional<dblib::DateTime>& LastTime() const { return lastTime_; }

    const Outcomes& TransactionOutcomes() const { return outcomes_; }
    uint64_t Transactions() const;
    uint64_t RowChanges() const { return rowChanges_; }
    const std::map<std::string, User>& Users() const { return users_; }
    const std::map<int32_t, Table>& Tables() const { return tables_; }  // by table key (doampg)
    // By hour: hours since 1900-01-01 00:00 of the begin times.
    const std::map<int64_t, Hour>& Hours() const { return hours_; }
    // The open transaction that began first, with its time open up to the log's last
    // time; the one with the most row changes; the one that lasted longest. The first
    // of equals.
    const std::optional<Mark>& LongestOpen() const { return longestOpen_; }
    const std::optional<Mark>& Largest() const { return largest_; }
    const std::optional<Mark>& Longest() const { return longest_; }

private:
    void SeeTime(const dblib::DateTime& time);
    Mark MarkOf(const cXact& xact, uint64_t rowChanges) const;
    void CountAccepted(const cXact& xact, uint64_t& rowChanges);

    std::array<RecordKind, 256> records_{};
    uint64_t recordCount_ = 0;
    uint64_t recordBytes_ = 0;
    std::optional<dblib::DateTime> firstTime_, lastTime_;
    Outcomes outcomes_;
    uint64_t rowChanges_ = 0;
    std::map<std::string, User> users_;
    std::map<int32_t, Table> tables_;
    std::map<int64_t, Hour> hours_;
    std::optional<Mark> largest_, longest_, longestOpen_;
};

// The hour of a datetime: hours since 1900-01-01 00:00.
int64_t HourOf(const dblib::DateTime& time);

// The texts of the statistics' tables: a time "YYYY-MM-DD hh:mm:ss.mmm", an hour of
// HourOf "YYYY-MM-DD hh:00", and a part's share of a whole in percent (0 of nothing).
std::string StatisticsTime(const dblib::DateTime& time);
std::string StatisticsHour(int64_t hour);
double StatisticsPercent(uint64_t part, uint64_t whole);

// The hours a table of the statistics lists, in order: every hour of a span up to a
// month long, the empty ones too; of a longer span only the hours with transactions.
void ForEachListedHour(const cLogStatistics& statistics,
                       const std::function<void(int64_t hour, const cLogStatistics::Hour& figures)>& each);

// The statistics as text tables: records by kind, the time span, outcomes, users,
// tables, hours and the transactions that stand out.
std::string StatisticsText(const cLogStatistics& statistics);
// The statistics as one JSON object and a line end (docs/json-format.md).
std::string StatisticsJson(const cLogStatistics& statistics);
