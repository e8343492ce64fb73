// What a report pass reports: the output kind, the transaction kind, the users, the
// tables and the time window. The Report dialog (or the report tool's command line)
// gives them; RunReport turns names and date texts into these.
#pragma once

#include "server/binding.h"
#include "server/catalog.h"

#include <vector>

// Output kinds of a report pass.
inline constexpr int kReportSqlFile = 3;
inline constexpr int kReportFile = 4;
inline constexpr int kReportScreen = 5;
inline constexpr int kReportJson = 6;             // JSON Lines into a file (log/json_output.h)
inline constexpr int kReportStatisticsOnly = 7;   // no transaction is written: the statistics, the timeline

// Transaction kinds.
inline constexpr int kCommittedOnly = 0;
inline constexpr int kAllTransactions = 1;

// The object list's single entry for any table.
inline constexpr long kAnyTable = -1;

struct ReportCriteria {
    int outputKind = kReportScreen;
    int transactionKind = kCommittedOnly;
    std::vector<long> users{kAnyUserSuid};  // suids, or the single entry -5
    std::vector<long> objects{kAnyTable};   // table keys (doampg), or the single entry -1
    dblib::DateTime start{};                // a transaction that began earlier is not followed
    dblib::DateTime end{};                  // one that ended later is dropped

    bool AnyTable() const { return !objects.empty() && objects.front() == kAnyTable; }
    bool HasTable(long key) const;
};

// a is earlier than b: an earlier day, or the same day and a smaller time.
inline bool IsBefore(const dblib::DateTime& a, const dblib::DateTime& b)
{
    return a.days < b.days || (a.days == b.days && a.ticks < b.ticks);
}
