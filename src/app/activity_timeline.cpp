/*
 * Turns the transactions of a report pass into the timeline's model and computes what a picture
 * needs from it. TimelineRecorder supplies the callback that appends each transaction to xacts,
 * and RunTimelinePass clears the timeline and runs a quiet pass with that callback. Span, bar ends
 * and lanes are worked out from xacts on each call and not stored, so they follow every
 * transaction added. Lanes refer to transactions by index, so they hold only as long as xacts
 * keeps its order.
 */
#include "app/activity_timeline.h"

#include "app/quiet_pass.h"
#include "base/shared_block.h"
#include "log/report_pass.h"
#include "log/run_report.h"
#include "log/xact.h"
#include "rows/json_values.h"
#include "server/catalog.h"
#include "server/connection.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kTicksPerSecond = 300.0;
constexpr int64_t kMillisecondsPerDay = 86400000;
constexpr double kFarDays = 1e12;  // days beyond every calendar

// Every status other than the three named counts as open, so a new status letter would show up as
// an open transaction until it gets a case here.
XactOutcome OutcomeOf(char status)
{
    switch (status) {
    case 'C': return XactOutcome::Committed;
    case 'R': return XactOutcome::RolledBack;
    case 'X': return XactOutcome::Unrecognized;
    default: return XactOutcome::Open;
    }
}

}  // namespace

double SecondsOf(const dblib::DateTime& time)
{
    // One day and 450 ticks give 86400 + 1.5 = 86401.5 seconds; days before 1900 are negative and
    // give negative seconds.
    return time.days * kSecondsPerDay + time.ticks / kTicksPerSecond;
}

std::string TimeText(double seconds, bool withMilliseconds)
{
    // floor, not truncation, keeps the time of day positive before 1900: -1 second is day -1 at
    // 23:59:59.
    const double wholeDays = std::floor(seconds / kSecondsPerDay);
    // A time beyond every calendar (a damaged one, or no number at all) is held as one
    // such day, which CivilDateTime names as no date.
    const bool far = !(std::fabs(wholeDays) < kFarDays);
    // The test is a negated "less than" so that NaN, which fails every comparison, counts as far
    // too. Converting NaN or a double beyond the integer's range would be undefined behaviour.
    int64_t day = static_cast<int64_t>(far ? kFarDays : wholeDays);
    int64_t millis = far ? 0 : std::llround((seconds - wholeDays * kSecondsPerDay) * 1000.0);
    // Rounding can reach a full day: 86399.9996 seconds round to 86400000 ms, which becomes 0 ms
    // of the next day.
    if (millis >= kMillisecondsPerDay) {
        millis -= kMillisecondsPerDay;
        ++day;
    }
    // "YYYY-MM-DDThh:mm:ss.mmm", or "invalid" (which has neither the T nor the point).
    std::string text = CivilDateTime(day, millis);
    std::replace(text.begin(), text.end(), 'T', ' ');
    if (!withMilliseconds)
        text = text.substr(0, text.find('.'));
    return text;
}

std::string OutcomeText(const cTimelineXact& xact)
{
    switch (xact.outcome) {
    case XactOutcome::Committed: return "committed";
    case XactOutcome::RolledBack: return "rolled back";
    case XactOutcome::Open: return "open";
    case XactOutcome::Unrecognized: break;
    }
    return "unrecognized (" + std::to_string(xact.outcomeCode) + ")";
}

namespace {

// "owner.name" of every user table by the key its row records carry (doampg).
std::map<int32_t, std::string> TableNames(const cDbObjectArray& catalog)
{
    std::map<int32_t, std::string> names;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const cDbObject& o = catalog[i];
        if (o.IsTableEntry())
            names.emplace(o.doampg, o.owner + "." + o.name);
    }
    return names;
}

// Copies what the timeline needs out of the transaction, so nothing in the entry refers to x
// afterwards.
void AddNamed(cActivityTimeline& timeline, const cXact& x, const std::map<int32_t, std::string>& names)
{
    cTimelineXact t;
    t.page = x.xactPage;
    t.row = x.xactRow;
    t.user = x.user;
    t.name = x.name;
    t.start = {x.startDate, x.startTime};
    t.outcome = OutcomeOf(x.status);
    // An unrecognized outcome counts as ended as well: it takes its end time from the record, and
    // only open transactions go without one.
    t.ended = t.outcome != XactOutcome::Open;
    if (t.ended)
        t.end = {x.endDate, x.endTime};
    t.outcomeCode = x.statusCode;
    t.rows = x.ChangeCount();
    for (const cAffectedTable& table : x.tables) {
        auto it = names.find(table.key);
        // A table the catalog does not list under this key keeps the name the transaction itself
        // carries.
        t.tables.push_back(it != names.end() ? it->second : table.name);
    }
    timeline.xacts.push_back(std::move(t));
}

}  // namespace

std::function<void(const cXact&)> TimelineRecorder(cActivityTimeline& timeline)
{
    // The table names are collected once, when the recorder is made, and kept inside it; later
    // changes to the catalog do not reach it. The timeline is held by reference and must outlive
    // the returned function.
    return [&timeline, names = TableNames(DbObjects())](const cXact& x) { AddNamed(timeline, x, names); };
}

double cActivityTimeline::SpanStart() const
{
    double first = 0;
    // A flag marks the first transaction because no time can stand for "none yet": 0 is 1900-01-01
    // and earlier times are negative. Without transactions the span is 0 to 0.
    bool any = false;
    for (const cTimelineXact& x : xacts) {
        const double s = SecondsOf(x.start);
        first = any ? std::min(first, s) : s;
        any = true;
    }
    return first;
}

double cActivityTimeline::SpanEnd() const
{
    double last = 0;
    bool any = false;
    for (const cTimelineXact& x : xacts) {
        // The begin counts even when the end record bears an earlier time, so the span's end does
        // not fall before its start.
        const double e = std::max(SecondsOf(x.start), x.ended ? SecondsOf(x.end) : SecondsOf(x.start));
        last = any ? std::max(last, e) : e;
        any = true;
    }
    return last;
}

double cActivityTimeline::BarEnd(const cTimelineXact& xact) const
{
    // SpanEnd walks all transactions on each call; a caller with many open ones does better to
    // fetch it once.
    return xact.ended ? SecondsOf(xact.end) : SpanEnd();
}

std::vector<cTimelineLane> cActivityTimeline::Lanes(LaneKind kind) const
{
    // The map's key order gives the lanes their name order. In table lanes a transaction without
    // tables appears nowhere.
    std::map<std::string, cTimelineLane> lanes;
    auto put = [&](const std::string& name, std::size_t i) {
        cTimelineLane& lane = lanes[name];
        lane.name = name;
        lane.xacts.push_back(i);
    };
    for (std::size_t i = 0; i < xacts.size(); ++i) {
        if (kind == LaneKind::User)
            put(xacts[i].user, i);
        else
            for (const std::string& table : xacts[i].tables)
                put(table, i);
    }
    std::vector<cTimelineLane> out;
    out.reserve(lanes.size());
    for (auto& [name, lane] : lanes) {
        // In begin order; of two that began together, the one handed over first.
        std::sort(lane.xacts.begin(), lane.xacts.end(), [this](std::size_t a, std::size_t b) {
            // std::sort does not keep equal elements in order, so the index decides between equal
            // begin times.
            const double sa = SecondsOf(xacts[a].start), sb = SecondsOf(xacts[b].start);
            return sa != sb ? sa < sb : a < b;
        });
        out.push_back(std::move(lane));
    }
    return out;
}

Result RunTimelinePass(cActivityTimeline& timeline)
{
    // The recorder only appends, so without this a second run would add to the transactions of the
    // first. If the pass fails or is stopped, whatever it recorded until then stays in the
    // timeline.
    timeline = cActivityTimeline{};
    timeline.source = "its own pass over the log";
    timeline.database = SharedBlock().database.str();
    return RunQuietPass([&timeline](cReportRun& run) { run.onWritten = TimelineRecorder(timeline); });
}
