// The log listing: one line per record of a syslogs page, in the text pane. The line
// prefix, the per-type texts and the date text are shared with the filtered log listing
// of the report pass.
#pragma once

#include "log/log_record.h"
#include "base/text_sink.h"
#include "pages/server_dialect.h"
#include "server/binding.h"
#include "server/connection.h"
#include "server/dblib_fwd.h"

#include <cstdint>
#include <string>

class cPage;
class cDbObjectArray;
class cSuserArray;

// "%2d\t(%4ld, %02d)\t": the start of a listing line, the record's row number and its
// xactid (page, row).
std::string RecordLineStart(int rowNumber, int32_t xactPage, int xactRow);
// "%2d\t(%4ld, %02d)\t%s\t": that start and the record's type name, appended to target.
void RecordLinePrefix(const cLogRecord& record, std::string* target);

// A datetime as the listings show it. Microsoft servers: "%s %d %d %d:%02d:%02d:%03d%s"
// (month name, day, year, hour on a 12-hour clock, minutes, seconds, milliseconds, AM or
// PM) from the date's record, or "invalid" when it cannot be cracked. Other servers: the
// client library's conversion of the datetime to character text, whatever it produces.
// The record and the text are the library's, or the program's own where the connection's
// route is proven to give the same (server/log_dates.h).
std::string FormatLogDate(DBPROCESS* connection, const dblib::DateTime& datetime,
                          bool microsoftServer = ServerIsMicrosoft());

// How the per-type texts lay out names and dates: the page listing pads them ("%-15s")
// and ends a missing row-change object's text with "\n"; the filtered listing writes
// them plain ("%s").
enum class DetailStyle { PageListing, Filtered };

// The text after the prefix of a parsed record: the type-specific fields of beginxact,
// the row changes (insert, delete, modify, and insind and inoop in the filtered style),
// alloc, checkpoint, sysindexes change, endxact and (page listing only) stored procedure
// begin exec; empty for every other type. Appended to out.
// The kind's describer of the record table does the work.
void AppendRecordDetail(DBPROCESS* connection, const cParsedRecord& record, cDbObjectArray& objects,
                        cSuserArray& users, DetailStyle style, const ServerDialect& dialect, std::string& out);

// What a describer of the record table (record_types.cpp) reads besides the record.
struct DescribeContext {
    DBPROCESS* connection;
    cDbObjectArray& objects;
    cSuserArray& users;
    DetailStyle style;
    const ServerDialect& dialect;
};
// The describers: each appends its kind's text when the record's view is of its class.
void DescribeBeginXact(const DescribeContext& context, const cParsedRecord& record, std::string& out);
void DescribeRowChange(const DescribeContext& context, const cParsedRecord& record, std::string& out);
// insind and inoop: the filtered listing only.
void DescribeFilteredRowChange(const DescribeContext& context, const cParsedRecord& record, std::string& out);
void DescribeAlloc(const DescribeContext& context, const cParsedRecord& record, std::string& out);
void DescribeCheckpoint(const DescribeContext& context, const cParsedRecord& record, std::string& out);
void DescribeSysindexes(const DescribeContext& context, const cParsedRecord& record, std::string& out);
void DescribeEndXact(const DescribeContext& context, const cParsedRecord& record, std::string& out);
// The page listing only.
void DescribeProcExec(const DescribeContext& context, const cParsedRecord& record, std::string& out);

// The line of a bad record (its header or fields would leave the page).
inline constexpr const char kBadRecordHeaderText[] = "Row %d: bad log record, its header leaves the page\n";
inline constexpr const char kBadRecordFieldsText[] = "bad log record: its fields leave the page\n";

// Lists slot n of a log page into out (the text pane's body unless another sink is
// given). 1, or 0 for a slot without a record, a bad record, or a record whose row
// number names another slot.
int ListLogRecord(DBPROCESS* connection, const cPage& page, int n, cDbObjectArray& objects,
                  cSuserArray& users, const ServerDialect& dialect = CurrentDialect(),
                  cTextSink& out = DocumentBody());
// ListLogRecord for every slot 0 .. SlotCount() - 1.
void ListLogPage(DBPROCESS* connection, cDbObjectArray& objects, cSuserArray& users, const cPage& page,
                 const ServerDialect& dialect = CurrentDialect(), cTextSink& out = DocumentBody());
