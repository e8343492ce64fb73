/*
 * Writes log records as lines of text. ListLogPage goes through the slots of a page, and
 * ListLogRecord parses one slot, applies the filtered view preference, and builds the line from
 * the common prefix and the detail of the record's kind. That detail comes from a describer found
 * in the record type table, which gets the catalog lists, style and server dialect in one context.
 * The style decides padding and which kinds get a text, so that the filtered listing can share the
 * same functions. A line is put together in a string and handed to the sink in one piece.
 */
#include "log/log_listing.h"

#include "pages/page.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "server/log_dates.h"
#include "base/document.h"
#include "base/format_text.h"
#include "base/text_sink.h"
#include "base/report_text.h"
#include "base/shared_block.h"

#include <cstdarg>
#include <cstdio>

namespace {

void AppendFormat(std::string& out, const char* format, ...) TK_PRINTF(2, 3);
void AppendFormat(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    out += FormatTextV(format, args);
    va_end(args);
}

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string MicrosoftDate(DBPROCESS* connection, const dblib::DateTime& datetime)
{
    DateRecord d{};
    // The month counts from 0, and the range test keeps the index into kMonths within its 12 names
    // even when the library reports success.
    if (CrackLogDate(connection, d, datetime) != dblib::kSucceed || d.month < 0 || d.month > 11)
        return "invalid";
    const char* suffix = d.hour < 12 ? "AM" : "PM";
    // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM. Month 2, day 5, 1998 at 0:07:09
    // and 40 milliseconds gives "Mar 5 1998 12:07:09:040AM".
    int hour = d.hour == 0 ? 12 : d.hour > 12 ? d.hour - 12 : d.hour;
    std::string out;
    AppendFormat(out, "%s %d %d %d:%02d:%02d:%03d%s", kMonths[d.month], d.day, d.year, hour, d.minute,
                 d.second, d.millisecond, suffix);
    return out;
}

// The name field of an object: padded in the page listing.
void AppendName(std::string& out, const char* name, DetailStyle style)
{
    // The width is a minimum: a name longer than 15 characters is written whole and pushes the
    // rest of the line to the right.
    AppendFormat(out, style == DetailStyle::PageListing ? "%-15s\t" : "%s\t", name);
}

// A date or user field that the page listing pads to 15 characters.
void AppendPadded(std::string& out, const std::string& text, DetailStyle style, bool tab)
{
    if (style == DetailStyle::PageListing)
        AppendFormat(out, tab ? "%-15s\t" : "%-15s", text.c_str());
    else
        AppendFormat(out, tab ? "%s\t" : "%s", text.c_str());
}

void AppendBegin(const DescribeContext& context, const cBeginXactRecord& b, std::string& out)
{
    std::string name;
    b.TransactionName(name);
    AppendFormat(out, "%-s\t", ReportText(name).c_str());
    AppendPadded(out, FormatLogDate(context.connection, b.start, context.dialect.microsoft), context.style, true);
    AppendPadded(out, ReportText(context.users.UserName(b.suid)), context.style, false);
    AppendFormat(out, "\tmisc: spid=%2d suid=%2d uid=%2d", b.spid, b.suid, b.uid);
}

void AppendRowChange(const cRowChangeRecord& c, cDbObjectArray& objects, DetailStyle style, std::string& out)
{
    // A record with no table key skips the lookup and is reported like a key that is not found. In
    // the page listing that text ends its line, so the timestamps below go on a line of their own.
    if (const cDbObject* object = c.doampg == kNoTableKey ? nullptr : objects.FindByOamPage(c.doampg))
        AppendName(out, ReportText(object->name).c_str(), style);
    else
        AppendFormat(out, style == DetailStyle::PageListing ? "Missing object: doampg %ld page %ld\n"
                                                            : "Missing object: doampg %ld page %ld",
                     static_cast<long>(c.doampg), static_cast<long>(c.page));
    // Both timestamps are in hex, the high part and then the low part, without leading zeros: high
    // 1 and low 42 print as "1 2a". The JSON output joins the same two parts into one decimal
    // number.
    AppendFormat(out, "\t\told ts=%hx %lx new ts=%hx %lx", c.oldTsHigh, static_cast<unsigned long>(c.oldTsLow),
                 c.newTsHigh, static_cast<unsigned long>(c.newTsLow));
}

// The object of an alloc or sysindexes-change record, by id.
void AppendObjectById(int32_t id, cDbObjectArray& objects, DetailStyle style, std::string& out)
{
    if (const cDbObject* object = objects.FindById(id, -1))
        AppendName(out, ReportText(object->name).c_str(), style);
    else
        out += "Missing object\t";
}

}  // namespace

std::string RecordLineStart(int rowNumber, int32_t xactPage, int xactRow)
{
    std::string text;
    // Row number 5 of transaction (812, 3) gives " 5", a tab, "( 812, 03)" and a tab. Larger
    // numbers widen the field and are not cut.
    AppendFormat(text, "%2d\t(%4ld, %02d)\t", rowNumber, static_cast<long>(xactPage), xactRow);
    return text;
}

void RecordLinePrefix(const cLogRecord& record, std::string* target)
{
    *target += RecordLineStart(record.rowNumber, record.xactPage, record.xactRow);
    AppendFormat(*target, "%s\t", RecordTypeName(record.type));
}

std::string FormatLogDate(DBPROCESS* connection, const dblib::DateTime& datetime, bool microsoftServer)
{
    return microsoftServer ? MicrosoftDate(connection, datetime) : LogDateText(connection, datetime);
}

void AppendRecordDetail(DBPROCESS* connection, const cParsedRecord& record, cDbObjectArray& objects,
                        cSuserArray& users, DetailStyle style, const ServerDialect& dialect, std::string& out)
{
    const cLogRecord* header = record.Header();
    if (!header)
        return;
    // A kind without a describer in the table adds nothing, so its line is the prefix alone. The
    // context holds references and lasts just for this call.
    if (const RecordDescriber describe = RecordType(header->type).describe)
        describe(DescribeContext{connection, objects, users, style, dialect}, record, out);
}

void DescribeBeginXact(const DescribeContext& context, const cParsedRecord& record, std::string& out)
{
    if (const auto* b = record.As<cBeginXactRecord>())
        AppendBegin(context, *b, out);
}

void DescribeRowChange(const DescribeContext& context, const cParsedRecord& record, std::string& out)
{
    if (const cRowChangeRecord* c = record.RowChange())
        AppendRowChange(*c, context.objects, context.style, out);
}

void DescribeFilteredRowChange(const DescribeContext& context, const cParsedRecord& record, std::string& out)
{
    // In the page listing these kinds show their prefix alone.
    if (context.style == DetailStyle::Filtered)
        DescribeRowChange(context, record, out);
}

void DescribeAlloc(const DescribeContext& context, const cParsedRecord& record, std::string& out)
{
    if (const auto* a = record.As<cAllocRecord>()) {
        AppendObjectById(a->objectId, context.objects, context.style, out);
        AppendFormat(out, "\t\tpage: %ld oampg %ld ts = %x", static_cast<long>(a->page), static_cast<long>(a->oampg),
                     a->timestamp);
    }
}

void DescribeCheckpoint(const DescribeContext& context, const cParsedRecord& record, std::string& out)
{
    if (const auto* k = record.As<cCheckpointRecord>()) {
        // The date is shown for other servers when its day is not 0; otherwise a lone tab keeps
        // the place. The false passed on is the dialect already tested here.
        if (!context.dialect.microsoft && k->time.days != 0)
            AppendFormat(out, "\t%s", FormatLogDate(context.connection, k->time, false).c_str());
        else
            out += "\t";
    }
}

void DescribeSysindexes(const DescribeContext& context, const cParsedRecord& record, std::string& out)
{
    if (const auto* s = record.As<cSysindexesRecord>()) {
        AppendObjectById(s->objectId, context.objects, context.style, out);
        AppendFormat(out, "\t\t\twas %ld is %ld", static_cast<long>(s->was), static_cast<long>(s->is));
    }
}

void DescribeEndXact(const DescribeContext& context, const cParsedRecord& record, std::string& out)
{
    if (const auto* e = record.As<cEndXactRecord>()) {
        out += "\t";
        AppendPadded(out, FormatLogDate(context.connection, e->end, context.dialect.microsoft), context.style, false);
        // An outcome other than 0 or 2 adds no word after the date, where the JSON detail says
        // "unrecognized". The space after "committed" is part of the output.
        if (e->outcome == 0)
            out += "\taborted";
        else if (e->outcome == 2)
            out += "\tcommitted ";
    }
}

void DescribeProcExec(const DescribeContext& context, const cParsedRecord& record, std::string& out)
{
    // The filtered listing writes nothing after the types above 30.
    if (const auto* p = record.As<cProcExecRecord>(); p && context.style == DetailStyle::PageListing)
        AppendFormat(out, "%s", ReportText(p->procedure).c_str());
}

int ListLogRecord(DBPROCESS* connection, const cPage& page, int n, cDbObjectArray& objects, cSuserArray& users,
                  const ServerDialect& dialect, cTextSink& out)
{
    const cParsedRecord record = ParseLogRecord(page, n, dialect);
    if (record.status == RecordStatus::NoRecord) {
        out.Print("Row %d deleted\n", n);
        return 0;
    }
    const cLogRecord* header = record.Header();
    if (!header) {
        out.Print(kBadRecordHeaderText, n);
        return 0;
    }
    const bool filtered = Preferences().filteredView != 0;
    // This comes after the two checks above, so deleted slots and broken headers are reported in
    // the filtered view too. A record of a kind that is not listed counts as 1 although nothing is
    // written, and its fields are not checked.
    if (filtered && !IsListedType(header->type))
        return 1;

    std::string line;
    RecordLinePrefix(*header, &line);
    // The header is whole at this point, so the prefix could be written, but the fields must not
    // be read: the line ends with the bad record text instead of the detail.
    if (!record.ok()) {
        line += kBadRecordFieldsText;
        out.Append(line);
        return 0;
    }
    const cRowChangeRecord* change = record.RowChange();
    // These three kinds are the ones the filtered view tests against the user tables; other row
    // changes, such as insind, go on to the detail without that test.
    const bool namesTable = change && (change->type == logtype::kInsert || change->type == logtype::kDelete ||
                                       change->type == logtype::kModify);
    if (filtered && namesTable && !UserTableOfKey(objects, change->doampg)) {
        // The filtered view shows an insert, delete or modify of a system or unknown
        // table as its prefix only.
        line += "\n";
        out.Append(line);
        return 1;
    }
    AppendRecordDetail(connection, record, objects, users, DetailStyle::PageListing, dialect, line);
    line += "\n";
    // The record is still listed in full; the message follows on its own line, and the result is 0
    // so that the caller can tell.
    if (!header->RowNumberMatches())
        line += "Bad row number in log record\n";
    out.Append(line);
    return header->RowNumberMatches() ? 1 : 0;
}

void ListLogPage(DBPROCESS* connection, cDbObjectArray& objects, cSuserArray& users, const cPage& page,
                 const ServerDialect& dialect, cTextSink& out)
{
    // The result of a slot is not looked at, so a deleted or bad record does not keep the later
    // slots from being listed. A page with no slots writes nothing.
    const int slots = page.SlotCount(dialect.bigEndian);
    for (int n = 0; n < slots; ++n)
        ListLogRecord(connection, page, n, objects, users, dialect, out);
}
