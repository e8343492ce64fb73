/*
 * Counts a whole log and lays the counts out as seven tables of text, some columns with bars.
 * StatisticsCommand returns the result kept for the current log source or has RunStatisticsPass
 * fill a new one through a quiet report pass. Tables then hands the finished figures to one
 * builder function per table. Each builder feeds a cTableMaker row by row, giving the printed
 * cells and the numbers behind the bars separately. Figures reach the tables only when their pass
 * ended in kDone.
 */
#include "app/log_statistics_pass.h"

#include "app/app_state.h"
#include "app/commands.h"
#include "app/quiet_pass.h"
#include "base/progress.h"
#include "base/report_text.h"
#include "base/shared_block.h"
#include "log/record_types.h"
#include "log/report_pass.h"
#include "log/run_report.h"
#include "pages/dump_file.h"
#include "server/catalog.h"
#include "server/connection.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Number(uint64_t value)
{
    return std::to_string(value);
}

// Builds one table in call order: the constructor fixes the columns, Row and Total append, and
// Take moves the table out, which leaves the maker spent. The columns come first because Row sizes
// its cells and counts by them.
class cTableMaker {
public:
    cTableMaker(std::string title, std::vector<cStatisticsColumn> columns)
    {
        table_.title = std::move(title);
        table_.columns = std::move(columns);
    }
    // A row of texts; the columns with bars take their counts from the numbers given,
    // in column order.
    cTableMaker& Row(std::vector<std::string> cells, std::vector<uint64_t> counts = {}, bool total = false)
    {
        cStatisticsRow row;
        row.cells = std::move(cells);
        // Short rows are padded with empty cells and surplus cells are cut. In StandOut a row of
        // {title, "none"} has two cells and grows to the eight of its table.
        row.cells.resize(table_.columns.size());
        row.counts.assign(table_.columns.size(), 0);
        // next advances only at columns with bars. In ByUser the columns are text, bar, bar, text,
        // text, so counts {12, 340} are stored as {0, 12, 340, 0, 0}. Missing counts stay 0 and
        // surplus ones are dropped.
        std::size_t next = 0;
        for (std::size_t c = 0; c < table_.columns.size() && next < counts.size(); ++c)
            if (table_.columns[c].bar)
                row.counts[c] = counts[next++];
        row.total = total;
        table_.rows.push_back(std::move(row));
        return *this;
    }
    // Passes no counts, so the printed total exists only as text and cannot stretch the scale of
    // the bars.
    cTableMaker& Total(std::vector<std::string> cells) { return Row(std::move(cells), {}, true); }
    cStatisticsTable Take() { return std::move(table_); }

private:
    cStatisticsTable table_;
};

// The flags after the head are number, then bar. Text sets neither and Count sets both; Figure is
// right-aligned without a bar, so Row hands it no count.
cStatisticsColumn Text(const char* head)
{
    return {head, false, false};
}
cStatisticsColumn Count(const char* head)
{
    return {head, true, true};
}
cStatisticsColumn Figure(const char* head)
{
    return {head, true, false};
}

cStatisticsTable ByKind(const cLogStatistics& s)
{
    cTableMaker t("Log records by kind", {Figure("type"), Text("kind"), Count("count"), Figure("bytes"),
                                          Figure("bytes %")});
    auto percent = [](uint64_t part, uint64_t whole) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", StatisticsPercent(part, whole));
        return std::string(text);
    };
    // The index is the record type itself, so the rows come in numeric order of type, and types
    // that do not occur are left out.
    for (std::size_t type = 0; type < s.Records().size(); ++type) {
        const cLogStatistics::RecordKind& kind = s.Records()[type];
        if (kind.count > 0)
            t.Row({std::to_string(type), RecordTypeName(static_cast<uint8_t>(type)), Number(kind.count),
                   Number(kind.bytes), percent(kind.bytes, s.RecordBytes())},
                  {kind.count});
    }
    // The percentage is written out, not summed from the rounded rows: three equal kinds of 33.33
    // would add up to 99.99. A log without record bytes shows 0.00.
    t.Total({"", "total", Number(s.RecordCount()), Number(s.RecordBytes()), s.RecordBytes() ? "100.00" : "0.00"});
    return t.Take();
}

cStatisticsTable TimeSpan(const cLogStatistics& s)
{
    cTableMaker t("Time span", {Text(""), Text("time")});
    // The last time is dereferenced without a test of its own, so a first time must imply a last
    // one.
    if (s.FirstTime())
        t.Row({"first", StatisticsTime(*s.FirstTime())}).Row({"last", StatisticsTime(*s.LastTime())});
    else
        t.Row({"no times in the log"});
    return t.Take();
}

cStatisticsTable ByOutcome(const cLogStatistics& s)
{
    const cLogStatistics::Outcomes& o = s.TransactionOutcomes();
    cTableMaker t("Transactions by outcome", {Text("outcome"), Count("transactions")});
    t.Row({"committed", Number(o.committed)}, {o.committed});
    t.Row({"rolled back", Number(o.rolledBack)}, {o.rolledBack});
    t.Row({"unrecognized", Number(o.unrecognized)}, {o.unrecognized});
    // The leading spaces set the status codes under the "unrecognized" row. They are ordinary rows
    // with bars, so they also count in Largest.
    for (const auto& [code, count] : o.unrecognizedCodes)
        t.Row({"  status " + std::to_string(code), Number(count)}, {count});
    t.Row({"open", Number(o.open)}, {o.open});
    t.Total({"total", Number(s.Transactions())});
    // Row changes are not transactions; the total flag keeps them out of the scale of the
    // transactions column.
    t.Total({"row changes", Number(s.RowChanges())});
    return t.Take();
}

cStatisticsTable ByUser(const cLogStatistics& s)
{
    cTableMaker t("Transactions by user", {Text("user"), Count("transactions"), Count("row changes"),
                                           Text("first begin"), Text("last begin")});
    for (const auto& [name, user] : s.Users())
        t.Row({ReportText(name), Number(user.transactions), Number(user.rowChanges), StatisticsTime(user.firstBegin),
               StatisticsTime(user.lastBegin)},
              {user.transactions, user.rowChanges});
    return t.Take();
}

cStatisticsTable ByTable(const cLogStatistics& s)
{
    cTableMaker t("Row changes by table", {Text("table"), Count("inserts"), Count("deletes"), Count("transactions")});
    // One row per key, with the name taken from the entry: two keys with the same table name stay
    // two rows.
    for (const auto& [key, table] : s.Tables())
        t.Row({ReportText(table.name), Number(table.inserts), Number(table.deletes), Number(table.transactions)},
              {table.inserts, table.deletes, table.transactions});
    return t.Take();
}

cStatisticsTable ByHour(const cLogStatistics& s)
{
    cTableMaker t("Transactions by hour of their begin time",
                  {Text("hour"), Count("transactions"), Count("row changes")});
    auto row = [&t](int64_t h, const cLogStatistics::Hour& hour) {
        t.Row({StatisticsHour(h), Number(hour.transactions),
               Number(hour.rowChanges)},
              {hour.transactions, hour.rowChanges});
    };
    // ForEachListedHour decides which hours get a row; the lambda only formats the hour it is
    // given and appends it to t.
    ForEachListedHour(s, row);
    return t.Take();
}

cStatisticsTable StandOut(const cLogStatistics& s)
{
    cTableMaker t("Transactions that stand out", {Text(""), Text("xactid"), Text("name"), Text("user"),
                                                  Text("begin"), Text("end"), Figure("row changes"),
                                                  Figure("duration")});
    // A missing mark still gets a row, so the table has its three rows even for a log without
    // transactions.
    auto row = [&t](const char* title, const std::optional<cLogStatistics::Mark>& mark) {
        if (!mark) {
            t.Row({title, "none"});
            return;
        }
        // Room for the longest text: 20 characters of a 64-bit long, the comma and space, 11 of an
        // int and the terminator make 34. Page 1234 and row 5 give "1234, 5".
        char id[48];
        std::snprintf(id, sizeof id, "%ld, %d", static_cast<long>(mark->xactPage), mark->xactRow);
        t.Row({title, id, ReportText(mark->name), ReportText(mark->user), StatisticsTime(mark->begin),
               mark->end ? StatisticsTime(*mark->end) : std::string("open"), Number(mark->rowChanges),
               std::to_string(mark->durationMs) + " ms"});
    };
    row("longest open", s.LongestOpen());
    row("largest", s.Largest());
    row("longest", s.Longest());
    return t.Take();
}

}  // namespace

// Rows with counts 3 and 40 and a total give 40. A column without bars, or one past the end of the
// counts, gives 0, so a caller that divides by the result must allow for 0.
uint64_t cStatisticsTable::Largest(std::size_t column) const
{
    uint64_t largest = 0;
    for (const cStatisticsRow& row : rows)
        if (!row.total && column < row.counts.size())
            largest = std::max(largest, row.counts[column]);
    return largest;
}

std::vector<cStatisticsTable> cStatisticsOfLog::Tables() const
{
    if (!HasFigures())
        return {};
    return {ByKind(figures), TimeSpan(figures), ByOutcome(figures), ByUser(figures),
            ByTable(figures), ByHour(figures),  StandOut(figures)};
}

Result RunStatisticsPass(cLogStatistics& statistics)
{
    // Start from empty figures, or a reused object would add this pass to the counts of an earlier
    // one.
    statistics = cLogStatistics{};
    // The run holds a bare pointer to the caller's statistics, which is enough because the run
    // ends before RunQuietPass returns.
    return RunQuietPass([&statistics](cReportRun& run) { run.statistics = &statistics; });
}

std::shared_ptr<const cStatisticsOfLog> StatisticsCommand(bool ownPass)
{
    ProgramAppState& state = AppState();
    // The lookup comes before the busy test, so kept statistics are returned even while a command
    // runs. With ownPass it is skipped and the log is counted again.
    if (!ownPass)
        if (std::shared_ptr<const cStatisticsOfLog> kept = state.statistics.For(LogSource()))
            return kept;
    if (BusyBits() != 0)
        return nullptr;
    const long total = LogPagesToRead();
    auto statistics = std::make_shared<cStatisticsOfLog>();
    // The names are copied into the result, so it still tells which log it counted after the user
    // has changed the database or closed the dump.
    statistics->database = SharedBlock().database.str();
    if (LogFileMode() && LogFile().file)
        statistics->dumpFile = LogFile().file->Path();
    {
        // The inner scope ends the progress dialog once the pass is over, before the result is
        // kept.
        cProgressDialog progress(kBusyStatistics, "Statistics", "Reading the log");
        progress.SetTotal(total);
        statistics->result = RunStatisticsPass(statistics->figures);
    }
    if (!statistics->HasFigures())
        statistics->figures = cLogStatistics{};  // a part of the log: no figures
    // Kept under the same LogSource() key that the lookup above uses.
    state.statistics.Keep(statistics, LogSource());
    return statistics;
}
