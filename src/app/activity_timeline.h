// The activity timeline, the model behind its picture: the transactions of a report
// pass over the log's time, each with its xactid (the page and row of its begin record),
// the login that began it, the user tables it changed, its begin and end times and its
// outcome, sorted into lanes by login or by table. A report pass that the user runs
// fills it with the transactions the report covers; without one, its own pass covers
// every transaction that changed a user table and writes nothing.
#pragma once

#include "base/result.h"
#include "server/binding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cXact;

enum class XactOutcome { Committed, RolledBack, Open, Unrecognized };

struct cTimelineXact {
    int32_t page = 0;   // xactid: the begin record's page
    int16_t row = 0;    // and slot
    std::string user;   // the login's name ("Dropped_User(N)" for one the server no longer has)
    std::string name;   // the transaction's name
    std::vector<std::string> tables;  // "owner.name" of each user table changed, in order of first change
    dblib::DateTime start{};
    dblib::DateTime end{};  // of the end record; for an open transaction its last record's time is not known
    bool ended = false;
    XactOutcome outcome = XactOutcome::Open;
    int16_t outcomeCode = 0;  // the end record's outcome value
    std::size_t rows = 0;     // rows inserted or deleted
};

enum class LaneKind { User, Table };

struct cTimelineLane {
    std::string name;
    std::vector<std::size_t> xacts;  // indexes into cActivityTimeline::xacts, in begin order
};

// Seconds since 1900-01-01 of a datetime (days and 1/300 s).
double SecondsOf(const dblib::DateTime& time);
// "YYYY-MM-DD hh:mm:ss" of such seconds (milliseconds with withMilliseconds), the
// date as the JSON outputs give it; "invalid" for a time outside the years 1 to 9999 (a
// damaged date).
std::string TimeText(double seconds, bool withMilliseconds = false);
// "committed", "rolled back", "open", "unrecognized (N)".
std::string OutcomeText(const cTimelineXact& xact);

class cActivityTimeline {
public:
    std::vector<cTimelineXact> xacts;
    std::string source;    // which pass filled it ("Report > Data", "its own pass")
    std::string database;  // the database whose log it shows

    // The log's time the transactions cover: the first begin to the last begin or end.
    // An open transaction's bar runs to the end of that span.
    double SpanStart() const;
    double SpanEnd() const;
    // The end of a transaction's bar: its end time, or the span's end for an open one.
    double BarEnd(const cTimelineXact& xact) const;

    // One lane per login (or per table), in name order; a transaction that changed
    // several tables lies in each of their lanes.
    std::vector<cTimelineLane> Lanes(LaneKind kind) const;
};

// What a report pass hands to its output (cReportRun::onWritten), added to the
// timeline; table names from the current catalog by their row records' key.
std::function<void(const cXact&)> TimelineRecorder(cActivityTimeline& timeline);

// The timeline's own pass: the whole log, every transaction that changed a user table
// (the open ones too), nothing written. The page on display stays on display. 1 done,
// 0 failed, 3 stopped.
Result RunTimelinePass(cActivityTimeline& timeline);
