/*
 * Turns collected transactions into report text, by one path for files and another for the text
 * pane. WriteReportTransaction hands SQL and JSON to their own writers and builds the plain layout
 * itself; WriteUnclosed sends the open transactions of the non-JSON kinds back through it.
 * WriteScreenTransaction is the pane's counterpart and can be stopped by the user in the middle of
 * a transaction. Both paths share Duration and the label helpers, and both pass over a transaction
 * whose status is not 'C' unless all are asked for.
 */
#include "log/audit_report.h"

#include "log/json_output.h"
#include "log/log_listing.h"
#include "log/report_criteria.h"
#include "log/screen_output.h"
#include "log/sql_writer.h"
#include "server/connection.h"
#include "server/log_dates.h"
#include "base/report_text.h"
#include "base/shared_block.h"

#include <cstdio>

namespace {

dblib::DateTime StartOf(const cXact& x) { return {x.startDate, x.startTime}; }
dblib::DateTime EndOf(const cXact& x) { return {x.endDate, x.endTime}; }

// The format must take a long and then an int, in that order, and its result must fit in 64 bytes
// or snprintf cuts it off.
std::string Number(const char* format, long a, int b)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

const char* OperationLabel(const cMod& mod, bool screen)
{
    // Every operation other than 'I' is labelled a delete. The screen label has no tab because
    // WriteScreenTransaction appends one itself.
    if (screen)
        return mod.operation == 'I' ? "\ninsert:" : "\ndelete:";
    return mod.operation == 'I' ? "\ninsert:\t" : "\ndelete:\t";
}

std::string_view ValueText(const cMod& mod)
{
    // Only the first value is shown, and a row without values gives empty text. The view owns
    // nothing, so it must not outlive the mod.
    return mod.values.empty() ? std::string_view() : mod.values.front();
}

// The text of an unrecognized outcome with its status code.
std::string OutcomeText(const cXact& x, bool screen)
{
    char text[64];
    const int code = x.statusCode;
    if (screen)
        std::snprintf(text, sizeof text, "Unrecognized Outcome. Status code %d\n", code);
    else
        std::snprintf(text, sizeof text, "Unrecognized Outcome. Status Code %d", code);
    return text;
}

// The status line of the report file (the text after "Status: ").
std::string FileStatus(const cXact& x)
{
    switch (x.status) {
    case 'C': return "Committed";
    case 'X': return OutcomeText(x, false);
    case 'R': return "Rolled Back";
    default: return "Missing End Tran";
    }
}

std::string ScreenStatus(const cXact& x)
{
    // There is no case for 'C' because WriteScreenTransaction asks only about other statuses; a
    // 'C' here would come out as a missing end.
    switch (x.status) {
    case 'X': return OutcomeText(x, true);
    case 'R': return "Rolled Back\n";
    default: return "Missing End Tran\n";
    }
}

}  // namespace

// Subtracts field by field from the milliseconds up, borrowing from the next larger field whenever
// one goes negative. From 10:59:58.900 to 11:00:01.100 the milliseconds give -800, so 200 with a
// borrow; the seconds 1 - 58 - 1 = -58, so 2 with a borrow; the minutes 0 - 59 - 1 = -60, so 0
// with a borrow; the hours 11 - 10 - 1 = 0. The text is "0:2:200".
std::string Duration(DBPROCESS* connection, const dblib::DateTime& start, const dblib::DateTime& end)
{
    DateRecord s{}, e{};
    if (CrackLogDate(connection, s, start) != dblib::kSucceed || CrackLogDate(connection, e, end) != dblib::kSucceed)
        return "invalid";
    int borrow = 0;
    int ms = e.millisecond - s.millisecond;
    if (ms < 0) {
        ms += 1000;
        borrow = 1;
    }
    int seconds = e.second - s.second - borrow;
    borrow = 0;
    if (seconds < 0) {
        seconds += 60;
        borrow = 1;
    }
    int minutes = e.minute - s.minute - borrow;
    borrow = 0;
    if (minutes < 0) {
        minutes += 60;
        borrow = 1;
    }
    // Whole days count as 24 hours each, which carries the time over midnight: 23:30 to 00:10 the
    // next day is 24 + (0 - 23) - 1 = 0 hours and 40 minutes. The sum is made in long long so that
    // far-apart day numbers cannot overflow an int.
    const long long hours = 24LL * (static_cast<long long>(end.days) - start.days) + (e.hour - s.hour) - borrow;
    // The smaller fields are no longer negative here, so an end before the start shows in the
    // hours alone: one millisecond early gives 59 minutes, 59 seconds, 999 ms and -1 hours.
    if (hours < 0)
        return "end before start";
    if (hours > 24)
        return "more than a day";
    char text[64];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%d:%d:%d:%d", static_cast<int>(hours), minutes, seconds, ms);
    else
        std::snprintf(text, sizeof text, "%d:%d:%d", minutes, seconds, ms);
    return text;
}

bool WriteReportTransaction(cOutputFile& file, const cXact& x, int outputKind, int transactionKind)
{
    // A skipped transaction counts as success, yet a failure from an earlier write is still passed
    // on to the caller.
    if (x.status != 'C' && transactionKind != kAllTransactions)
        return !file.Failed();
    if (outputKind == kReportSqlFile)
        return WriteSqlTransaction(file, x);
    if (outputKind == kReportJson)
        return WriteJsonTransaction(file, x);

    // The head of the transaction and each table's line are put together in one text,
    // whose room stays from one to the next.
    DBPROCESS* connection = Connection();
    std::string out;
    out.reserve(512);
    out += Number("trans_id: %ld, %d\n", x.xactPage, x.xactRow);
    out += "trans start date time: ";
    out += FormatLogDate(connection, StartOf(x));
    out += "\ntrans\tend date time: ";
    if (x.EndSeen())
        out += FormatLogDate(connection, EndOf(x));
    out += "\ntrans name: ";
    AppendReportText(out, x.name);
    out += "\nuser: ";
    AppendReportText(out, x.user);
    out += "\nduration ";
    if (x.EndSeen())
        out += Duration(connection, StartOf(x), EndOf(x));
    if (transactionKind == kAllTransactions) {
        out += "\nStatus: ";
        out += FileStatus(x);
    }
    if (!file.Write(out))
        return false;
    const std::string database = ReportText(CurrentDatabaseName());
    for (const cAffectedTable& table : x.tables) {
        out.assign("\ntable: ");
        out += database;
        out += "..";
        AppendReportText(out, table.name);
        if (!file.Write(out))
            return false;
        // Each row's text goes to the stream's buffer as it is, in one copy.
        for (const cMod& mod : table.mods) {
            // These writes go unchecked one by one; file.Failed() after the table's last row
            // catches a failure in any of them.
            file.Write(OperationLabel(mod, false));
            file.Write(ValueText(mod));
            if (mod.parseError)
                file.Write(kRowParseErrorMark);
        }
        if (file.Failed())
            return false;
    }
    return file.Write("\n\n");
}

Result WriteScreenTransaction(const cXact& x, int transactionKind)
{
    if (x.status != 'C') {
        if (transactionKind != kAllTransactions)
            return kDone;
        ScreenAppend("Status: " + ScreenStatus(x));
    }
    DBPROCESS* connection = Connection();
    std::string line = Number("%ld, %d\t", x.xactPage, x.xactRow);
    line += ReportText(x.name) + "\t" + ReportText(x.user) + "\t";
    if (x.EndSeen())
        line += Duration(connection, StartOf(x), EndOf(x));
    line += "\t" + FormatLogDate(connection, StartOf(x)) + "\n";
    ScreenAppend(line);
    for (const cAffectedTable& table : x.tables) {
        ScreenAppend("\n\ttable: " + ReportText(table.name) + " \t");
        for (const cMod& mod : table.mods) {
            ScreenAppend(OperationLabel(mod, true));
            ScreenAppend("\t");
            ScreenAppend(ValueText(mod));
            if (mod.parseError)
                ScreenAppend(kRowParseErrorMark);
            // Checked after each row so that a long transaction can be stopped partway; the
            // remaining rows and the closing line end are then not written.
            if (ScreenFullCheck() == kStopped)
                return kStopped;
        }
    }
    ScreenAppend("\n");
    // A transaction without rows (an open one in the unclosed block) fills the pane too.
    return ScreenFullCheck();
}

bool WriteUnclosed(const cXactArray& xacts, cOutputFile& file, int outputKind)
{
    if (xacts.empty())
        return !file.Failed();
    if (outputKind == kReportJson) {
        // JSON lines need no block around them: their outcome says "open".
        for (const cXact& xact : xacts)
            if (!WriteJsonTransaction(file, xact))
                return false;
        return true;
    }
    if (!file.Write(kUnclosedBlockStart))
        return false;
    // The kind is all whatever the report asked for, since WriteReportTransaction would otherwise
    // write nothing for a status other than 'C'.
    for (const cXact& xact : xacts)
        if (!WriteReportTransaction(file, xact, outputKind, kAllTransactions))
            return false;
    return file.Write(kUnclosedBlockEnd);
}
