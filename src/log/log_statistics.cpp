/*
 * Gathers figures about a log while records and transactions are fed in, then writes them as a
 * text listing or as JSON. CountRecord adds up the record kinds and widens the time span.
 * CountTransaction and CountOpenTransaction count the outcome and share CountAccepted for the
 * users, tables, hours and the largest transaction. The duration of an open transaction runs to
 * the latest time seen so far and is fixed when its mark is made, so the records have to be
 * counted before the open transactions. StatisticsText and StatisticsJson only read the result.
 */
#include "log/log_statistics.h"

#include "base/format_text.h"
#include "base/json_writer.h"
#include "base/report_text.h"
#include "log/report_criteria.h"
#include "pages/page.h"
#include "rows/json_values.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// A tick is 1/300 second, so an hour has 1,080,000 of them.
constexpr int64_t kTicksPerHour = 300LL * 3600;
constexpr int64_t kHoursListedWhole = 24 * 31;  // a month

int64_t Milliseconds(const dblib::DateTime& t)
{
    return DateTimeMilliseconds(t.days, t.ticks);
}

// The %llu format needs exactly this type, and uint64_t is a different one on some platforms.
unsigned long long U(uint64_t value) { return static_cast<unsigned long long>(value); }

// A name in a table cell: the report text form (no line or field can be added by it).
std::string Cell(const std::string& name)
{
    return ReportText(name);
}

}  // namespace

// The ISO form with a space in place of the T between date and time.
std::string StatisticsTime(const dblib::DateTime& t)
{
    std::string text = IsoDateTime(t.days, t.ticks);
    std::replace(text.begin(), text.end(), 'T', ' ');
    return text;
}

std::string StatisticsHour(int64_t hour)
{
    // Rounds down for hours before day 0 too: hour -1 gives day (-1 - 23) / 24 = -1 and hour 23 of
    // it. Plain division would give day 0 and a negative time of day. Hour 53 gives day 2 and
    // 05:00.
    const int64_t days = hour >= 0 ? hour / 24 : (hour - 23) / 24;
    const int64_t ticks = (hour - days * 24) * kTicksPerHour;
    // The first 13 characters are the date, the T and the two digits of the hour.
    return IsoDateTime(static_cast<int32_t>(days), static_cast<int32_t>(ticks)).substr(0, 13) + ":00";
}

double StatisticsPercent(uint64_t part, uint64_t whole)
{
    // An empty log has a whole of 0 and shows 0 percent instead of dividing by zero.
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Hours counted from the start of day 0, the number that StatisticsHour turns back into text. Day
// 2 with 5,400,000 ticks (05:00) gives 2 * 24 + 5 = 53.
int64_t HourOf(const dblib::DateTime& time)
{
    int64_t days = time.days, ticks = time.ticks;
    int64_t hour = ticks / kTicksPerHour;
    // Division drops the fraction towards zero, so a negative time within an hour needs one less:
    // -1 tick belongs to hour -1. Exactly -1,080,000 ticks is already -1 and stays.
    if (ticks < 0 && ticks % kTicksPerHour != 0)
        --hour;
    return days * 24 + hour;
}

// The first call sets both ends, so either both times are there or neither is; StatisticsText
// relies on this when it tests only the first.
void cLogStatistics::SeeTime(const dblib::DateTime& time)
{
    if (!firstTime_ || IsBefore(time, *firstTime_))
        firstTime_ = time;
    if (!lastTime_ || IsBefore(*lastTime_, time))
        lastTime_ = time;
}

void cLogStatistics::CountRecord(const cParsedRecord& record)
{
    // A bad record whose header fits is counted as well, under its type; only empty slots and
    // headers that leave the page are passed over.
    const cLogRecord* header = record.Header();
    if (!header)
        return;
    // The stored length may be negative or run past the page, so only the bytes that can lie in
    // the page count. At offset 2000 of a 2048-byte page a length of 100 counts as 48, and a
    // length of -5 as 0.
    const int64_t bytes = std::clamp<int64_t>(header->length, 0, kPageSize - header->offset);
    RecordKind& kind = records_[header->type];
    ++kind.count;
    kind.bytes += static_cast<uint64_t>(bytes);
    ++recordCount_;
    recordBytes_ += static_cast<uint64_t>(bytes);
    // A bad record keeps only its plain header, so none of these views match and it adds no time
    // to the span.
    if (const auto* b = record.As<cBeginXactRecord>())
        SeeTime(b->start);
    else if (const auto* e = record.As<cEndXactRecord>())
        SeeTime(e->end);
    else if (const auto* k = record.As<cCheckpointRecord>(); k && k->time.days != 0)
        SeeTime(k->time);
}

// Each counted transaction raises exactly one of these four outcomes, so the sum counts none
// twice.
uint64_t cLogStatistics::Transactions() const
{
    return outcomes_.committed + outcomes_.rolledBack + outcomes_.unrecognized + outcomes_.open;
}

cLogStatistics::Mark cLogStatistics::MarkOf(const cXact& x, uint64_t rowChanges) const
{
    Mark mark;
    mark.xactPage = x.xactPage;
    mark.xactRow = x.xactRow;
    mark.name = x.name;
    mark.user = x.user;
    mark.begin = {x.startDate, x.startTime};
    mark.rowChanges = rowChanges;
    // Status B marks a transaction still open: its end stays empty, which both listings show as
    // open or null. Its duration runs to the latest time in the log, so a begin at 10:00 and a
    // last time of 10:05 give 300,000 ms. If no time was seen, the duration keeps its starting
    // value.
    if (x.status != 'B') {
        mark.end = dblib::DateTime{x.endDate, x.endTime};
        mark.durationMs = Milliseconds(*mark.end) - Milliseconds(mark.begin);
    } else if (lastTime_) {
        mark.durationMs = Milliseconds(*lastTime_) - Milliseconds(mark.begin);
    }
    return mark;
}

// The part that finished and open transactions have in common. The change count goes back through
// rowChanges, so that the caller can use it for its own mark.
void cLogStatistics::CountAccepted(const cXact& x, uint64_t& rowChanges)
{
    rowChanges = x.ChangeCount();
    rowChanges_ += rowChanges;
    const dblib::DateTime begin{x.startDate, x.startTime};
    // The lookup makes a new entry for a user not seen before. The tests for zero transactions let
    // the first begin time replace the starting values, so the count may go up only after them.
    User& user = users_[x.user];
    if (user.transactions == 0 || IsBefore(begin, user.firstBegin))
        user.firstBegin = begin;
    if (user.transactions == 0 || IsBefore(user.lastBegin, begin))
        user.lastBegin = begin;
    ++user.transactions;
    user.rowChanges += rowChanges;
    for (const cAffectedTable& affected : x.tables) {
        Table& table = tables_[affected.key];
        // The name is written each time, so the listing shows the one from the transaction counted
        // last.
        table.name = affected.name;
        ++table.transactions;
        for (const cMod& mod : affected.mods)
            ++(mod.operation == 'I' ? table.inserts : table.deletes);
    }
    // All changes of a transaction go to the hour in which it began, even when it ran on into
    // later hours.
    Hour& hour = hours_[HourOf(begin)];
    ++hour.transactions;
    hour.rowChanges += rowChanges;
    // Only a larger count replaces the mark: of equal ones the first counted stays, and open
    // transactions compete too.
    if (!largest_ || rowChanges > largest_->rowChanges)
        largest_ = MarkOf(x, rowChanges);
}

// For finished transactions. One with status B belongs in CountOpenTransaction; here it would fall
// among the unrecognized ones.
void cLogStatistics::CountTransaction(const cXact& x)
{
    switch (x.status) {
    case 'C': ++outcomes_.committed; break;
    case 'R': ++outcomes_.rolledBack; break;
    default:
        ++outcomes_.unrecognized;
        ++outcomes_.unrecognizedCodes[x.statusCode];
        break;
    }
    uint64_t rowChanges = 0;
    CountAccepted(x, rowChanges);
    Mark mark = MarkOf(x, rowChanges);
    // Open transactions never come here, so longest compares only those that have ended.
    if (!longest_ || mark.durationMs > longest_->durationMs)
        longest_ = std::move(mark);
}

void cLogStatistics::CountOpenTransaction(const cXact& x)
{
    ++outcomes_.open;
    uint64_t rowChanges = 0;
    CountAccepted(x, rowChanges);
    const dblib::DateTime begin{x.startDate, x.startTime};
    // The earliest begin is the longest open, whatever the last time in the log is. On a tie the
    // first counted stays.
    if (!longestOpen_ || IsBefore(begin, longestOpen_->begin))
        longestOpen_ = MarkOf(x, rowChanges);
}

namespace {

std::string HourLine(int64_t h, const cLogStatistics::Hour& hour)
{
    // The hour text has 13 + 3 = 16 characters, as wide as its column.
    std::string text = StatisticsHour(h);
    std::replace(text.begin(), text.end(), 'T', ' ');
    return FormatText("%-16s %12llu %12llu\n", text.c_str(), U(hour.transactions), U(hour.rowChanges));
}

// One line with fields set apart by tabs, or the title with none when no transaction qualified.
void MarkText(std::string& out, const char* title, const std::optional<cLogStatistics::Mark>& mark)
{
    out += FormatText("%-14s", title);
    if (!mark) {
        out += "none\n";
        return;
    }
    out += FormatText("%ld, %d\t%s\t%s\tbegin %s\t", static_cast<long>(mark->xactPage), mark->xactRow,
                  Cell(mark->name).c_str(), Cell(mark->user).c_str(), StatisticsTime(mark->begin).c_str());
    out += mark->end ? "end " + StatisticsTime(*mark->end) : std::string("open");
    out += FormatText("\t%llu row changes\t%lld ms\n", U(mark->rowChanges), static_cast<long long>(mark->durationMs));
}

// The key is written in every case, with null for a missing mark, so the object has the same keys
// for any log.
void MarkJson(cJsonWriter& j, const char* key, const std::optional<cLogStatistics::Mark>& mark)
{
    j.Key(key);
    if (!mark) {
        j.Null();
        return;
    }
    j.BeginObject().Key("xact").BeginArray().Int(mark->xactPage).Int(mark->xactRow).EndArray();
    j.StringField("name", mark->name).StringField("user", mark->user);
    j.Key("begin").String(IsoDateTime(mark->begin.days, mark->begin.ticks));
    if (mark->end)
        j.Key("end").String(IsoDateTime(mark->end->days, mark->end->ticks));
    else
        j.Key("end").Null();
    j.Key("row_changes").Int(static_cast<int64_t>(mark->rowChanges)).Key("duration_ms").Int(mark->durationMs);
    j.EndObject();
}

}  // namespace

// Visits the hours in rising order, as the map keeps them, and does nothing when there are none.
void ForEachListedHour(const cLogStatistics& statistics,
                       const std::function<void(int64_t hour, const cLogStatistics::Hour& figures)>& each)
{
    const auto& hours = statistics.Hours();
    if (hours.empty())
        return;
    const int64_t first = hours.begin()->first, last = hours.rbegin()->first;
    // A span of up to 744 hours is listed without gaps, the quiet hours with zero figures: hours
    // 100 to 843 give 744 calls. With 844 as the last, only hours that hold transactions are
    // visited. Otherwise a single begin time ten years away would add some 87,600 empty rows.
    if (last - first < kHoursListedWhole) {
        for (int64_t h = first; h <= last; ++h) {
            const auto it = hours.find(h);
            each(h, it == hours.end() ? cLogStatistics::Hour{} : it->second);
        }
        return;
    }
    for (const auto& [h, hour] : hours)
        each(h, hour);
}

// Sections come in a fixed order, and kinds without records are left out of the first one.
std::string StatisticsText(const cLogStatistics& s)
{
    std::string out = "Log records by kind\n";
    out += FormatText("%6s  %-40s %12s %14s %8s\n", "type", "kind", "count", "bytes", "bytes %");
    for (std::size_t type = 0; type < s.Records().size(); ++type) {
        const cLogStatistics::RecordKind& kind = s.Records()[type];
        if (kind.count == 0)
            continue;
        out += FormatText("%6zu  %-40s %12llu %14llu %8.2f\n", type, RecordTypeName(static_cast<uint8_t>(type)),
                      U(kind.count), U(kind.bytes), StatisticsPercent(kind.bytes, s.RecordBytes()));
    }
    // The total is the whole itself, so its share is 100, or 0 when no bytes were counted.
    out += FormatText("%6s  %-40s %12llu %14llu %8.2f\n", "", "total", U(s.RecordCount()), U(s.RecordBytes()),
                  s.RecordBytes() ? 100.0 : 0.0);
    out += "\nTime span\n";
    if (s.FirstTime())
        out += "first " + StatisticsTime(*s.FirstTime()) + "\nlast  " + StatisticsTime(*s.LastTime()) + "\n";
    else
        out += "no times in the log\n";

    const cLogStatistics::Outcomes& o = s.TransactionOutcomes();
    out += "\nTransactions by outcome\n";
    out += FormatText("%-14s %12llu\n", "committed", U(o.committed));
    out += FormatText("%-14s %12llu\n", "rolled back", U(o.rolledBack));
    out += FormatText("%-14s %12llu\n", "unrecognized", U(o.unrecognized));
    // These lines break down the unrecognized count above and are not added to the total again.
    for (const auto& [code, count] : o.unrecognizedCodes)
        out += FormatText("  status %-5d %12llu\n", code, U(count));
    out += FormatText("%-14s %12llu\n", "open", U(o.open));
    out += FormatText("%-14s %12llu\n", "total", U(s.Transactions()));
    out += FormatText("%-14s %12llu\n", "row changes", U(s.RowChanges()));

    out += "\nTransactions by user\n";
    out += FormatText("%-30s %12s %12s  %-23s  %-23s\n", "user", "transactions", "row changes", "first begin",
                  "last begin");
    for (const auto& [name, user] : s.Users())
        out += FormatText("%-30s %12llu %12llu  %-23s  %-23s\n", Cell(name).c_str(), U(user.transactions),
                      U(user.rowChanges), StatisticsTime(user.firstBegin).c_str(), StatisticsTime(user.lastBegin).c_str());

    out += "\nRow changes by table\n";
    out += FormatText("%-30s %12s %12s %12s\n", "table", "inserts", "deletes", "transactions");
    // Tables are kept apart by key, which is not printed, so two keys with one name give two rows
    // that look alike. The JSON shows the key.
    for (const auto& [key, table] : s.Tables())
        out += FormatText("%-30s %12llu %12llu %12llu\n", Cell(table.name).c_str(), U(table.inserts), U(table.deletes),
                      U(table.transactions));

    out += "\nTransactions by hour of their begin time\n";
    out += FormatText("%-16s %12s %12s\n", "hour", "transactions", "row changes");
    ForEachListedHour(s, [&out](int64_t h, const cLogStatistics::Hour& hour) { out += HourLine(h, hour); });

    out += "\nTransactions that stand out\n";
    MarkText(out, "longest open", s.LongestOpen());
    MarkText(out, "largest", s.Largest());
    MarkText(out, "longest", s.Longest());
    return out;
}

// The same figures as the text, with names passed to the writer as they are and times in the ISO
// form with its T.
std::string StatisticsJson(const cLogStatistics& s)
{
    std::string out;
    cJsonWriter j(out);
    j.BeginObject().Key("statistics").BeginObject();
    j.Key("records").BeginArray();
    for (std::size_t type = 0; type < s.Records().size(); ++type) {
        const cLogStatistics::RecordKind& kind = s.Records()[type];
        if (kind.count == 0)
            continue;
        j.BeginObject().Key("type").Int(static_cast<int64_t>(type));
        j.Key("kind").String(RecordTypeName(static_cast<uint8_t>(type)));
        j.Key("count").Int(static_cast<int64_t>(kind.count)).Key("bytes").Int(static_cast<int64_t>(kind.bytes));
        j.Key("percent").Double(StatisticsPercent(kind.bytes, s.RecordBytes())).EndObject();
    }
    j.EndArray();
    j.Key("record_count").Int(static_cast<int64_t>(s.RecordCount()));
    j.Key("record_bytes").Int(static_cast<int64_t>(s.RecordBytes()));
    j.Key("first_time");
    // Exactly one value has to follow each key, so a log without times gets null here and below.
    s.FirstTime() ? j.String(IsoDateTime(s.FirstTime()->days, s.FirstTime()->ticks)) : j.Null();
    j.Key("last_time");
    s.LastTime() ? j.String(IsoDateTime(s.LastTime()->days, s.LastTime()->ticks)) : j.Null();

    const cLogStatistics::Outcomes& o = s.TransactionOutcomes();
    j.Key("outcomes").BeginObject();
    j.Key("committed").Int(static_cast<int64_t>(o.committed));
    j.Key("rolled back").Int(static_cast<int64_t>(o.rolledBack));
    j.Key("unrecognized").Int(static_cast<int64_t>(o.unrecognized));
    j.Key("open").Int(static_cast<int64_t>(o.open));
    j.EndObject();
    j.Key("unrecognized_codes").BeginArray();
    // A list of objects, because the code is a number and JSON allows only strings as keys.
    for (const auto& [code, count] : o.unrecognizedCodes)
        j.BeginObject().Key("status_code").Int(code).Key("transactions").Int(static_cast<int64_t>(count)).EndObject();
    j.EndArray();
    j.Key("transactions").Int(static_cast<int64_t>(s.Transactions()));
    j.Key("row_changes").Int(static_cast<int64_t>(s.RowChanges()));

    j.Key("users").BeginArray();
    for (const auto& [name, user] : s.Users()) {
        j.BeginObject().StringField("user", name).Key("transactions").Int(static_cast<int64_t>(user.transactions));
        j.Key("row_changes").Int(static_cast<int64_t>(user.rowChanges));
        j.Key("first_begin").String(IsoDateTime(user.firstBegin.days, user.firstBegin.ticks));
        j.Key("last_begin").String(IsoDateTime(user.lastBegin.days, user.lastBegin.ticks)).EndObject();
    }
    j.EndArray();
    j.Key("tables").BeginArray();
    for (const auto& [key, table] : s.Tables()) {
        j.BeginObject().StringField("table", table.name).Key("key").Int(key);
        j.Key("inserts").Int(static_cast<int64_t>(table.inserts)).Key("deletes").Int(static_cast<int64_t>(table.deletes));
        j.Key("transactions").Int(static_cast<int64_t>(table.transactions)).EndObject();
    }
    j.EndArray();
    j.Key("hours").BeginArray();
    // Goes over the stored hours directly: unlike the text, hours without transactions are not
    // filled in, and a reader has to take a missing hour as zero.
    for (const auto& [h, hour] : s.Hours()) {
        j.BeginObject().Key("hour").String(StatisticsHour(h));
        j.Key("transactions").Int(static_cast<int64_t>(hour.transactions));
        j.Key("row_changes").Int(static_cast<int64_t>(hour.rowChanges)).EndObject();
    }
    j.EndArray();
    MarkJson(j, "longest_open", s.LongestOpen());
    MarkJson(j, "largest", s.Largest());
    MarkJson(j, "longest", s.Longest());
    j.EndObject().EndObject();
    out += '\n';
    return out;
}
