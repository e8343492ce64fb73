// The statistics of a log for the Statistics window: the figures of tessarok-report
// --stats --all (every record of the log; every transaction that changed a user table,
// whatever its outcome, the open ones too; no user, table or time criteria), from a
// report pass of its own that writes nothing, and the tables the window shows them in.
// A pass that was stopped or could not read the whole log gives no figures: they would
// pass for the whole log's.
#pragma once

#include "base/result.h"
#include "log/log_statistics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One column of a table of figures. A column of counts shows a bar beside each count,
// as long against the longest bar of its column as the count is against the largest
// count of the column.
struct cStatisticsColumn {
    std::string head;
    bool number = false;  // right-aligned
    bool bar = false;     // counts, each with its bar
};

struct cStatisticsRow {
    std::vector<std::string> cells;  // one per column
    std::vector<uint64_t> counts;    // one per column: the count of a column with bars, else 0
    bool total = false;              // a total or a figure under the counts: no bar, not in the largest
};

struct cStatisticsTable {
    std::string title;
    std::vector<cStatisticsColumn> columns;
    std::vector<cStatisticsRow> rows;

    // The largest count of a column over the rows that are no total (0 for none).
    uint64_t Largest(std::size_t column) const;
};

class cStatisticsOfLog {
public:
    std::string database;  // the database whose log it counts
    std::string dumpFile;  // the dump file it was read from in log-file mode, else empty
    Result result = kFailed;  // of the pass: kDone when it read the whole log
    cLogStatistics figures;  // of a pass that read the whole log; empty otherwise

    bool HasFigures() const { return result == kDone; }
    // The tables of the window, in the order and with the texts of the text output
    // (StatisticsText): log records by kind, the time span, transactions by outcome, by
    // user, row changes by table, transactions by hour of their begin time, and the
    // transactions that stand out. None without figures.
    std::vector<cStatisticsTable> Tables() const;
};

// The statistics pass: the whole log (the dump in log-file mode) into statistics, with
// the criteria of --stats --all; nothing is written, the page on display stays on
// display. kDone, kFailed, or kStopped by the user.
Result RunStatisticsPass(cLogStatistics& statistics);

// The statistics of the current log: the ones counted last for it, or a pass of its own
// (run when asked to, or when there are none) under a progress window with its own busy
// bit. What a stopped or failed pass gave (no figures) is kept too, until the next pass.
// Null while another command runs.
std::shared_ptr<const cStatisticsOfLog> StatisticsCommand(bool ownPass);
