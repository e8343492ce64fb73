/*
 * Follows the log page chain from a transaction's begin record and passes that transaction's
 * records to the report's record handler, which writes it out. The entry points first read the
 * begin record's page and check it, then hand the same page buffer to RecoverRun, which sets up a
 * run with its own object and transaction arrays. ScanLog walks the pages, ScanPage the slots, and
 * the scan object picks the records and remembers whether a user table changed and whether the end
 * was met. Those two flags and the scan result decide whether an unclosed transaction is written
 * and what the caller is told.
 */
#include "log/recover_transaction.h"

#include "log/audit_report.h"
#include "log/log_record.h"
#include "log/report_pass.h"
#include "log/report_state.h"
#include "log/run_report.h"
#include "log/sql_text.h"
#include "log/visited_pages.h"
#include "pages/page.h"
#include "rows/column_loader.h"
#include "base/errors.h"
#include "base/ui.h"

#include <cstdio>
#include <limits>

namespace {

constexpr int kErrBadTransactionId = 51;

// The transaction a recovery follows, and what it has seen of it.
class cRecoveryScan {
public:
    // Holds references to the run and the catalog, so both must outlive the scan.
    cRecoveryScan(cReportRun& run, cDbObjectArray& catalog, int32_t xactPage, int16_t xactRow)
        : run_(run), catalog_(catalog), xactPage_(xactPage), xactRow_(xactRow)
    {
    }

    // One slot: 1 go on, 2 the transaction's end was handled, 3 stop.
    int Slot(const cPage& page, int n)
    {
        const cParsedRecord record = ParseLogRecord(page, n, run_.dialect);
        const cLogRecord* header = record.Header();
        // A transaction is known by the page and row of its begin record, which each of its
        // records repeats in the header. A slot without a readable header cannot be matched and is
        // passed over.
        if (!header || header->xactPage != xactPage_ || header->xactRow != xactRow_)
            return 1;
        const AssemblyRole role = RecordType(header->type).role;
        switch (role) {
        case AssemblyRole::InsertsRow:
        case AssemblyRole::DeletesRow:
        case AssemblyRole::InsertsRowFromPage:
            // The table goes in before the handler sees the record, because the handler works over
            // run_.objects. A body that did not parse names no table, yet the record still goes on
            // to the handler.
            if (const cRowChangeRecord* change = record.ok() ? record.RowChange() : nullptr)
                TakeTable(change->doampg);
            break;
        case AssemblyRole::BeginsTransaction:
        case AssemblyRole::EndsTransaction:
        case AssemblyRole::NamesTransaction: break;
        case AssemblyRole::Ignored: return 1;
        }
        if (HandleLogRecord(run_, page, n) == 3)
            return 3;
        // An end record whose body did not parse does not count as the end: the scan goes on, and
        // the transaction may finish as unclosed.
        if (role == AssemblyRole::EndsTransaction && record.ok()) {
            endFound = true;
            return 2;
        }
        return 1;
    }

    bool userTableChanged = false;
    bool endFound = false;

private:
    // The table a row change names, into the recovery's own object array (with its
    // columns) the first time; only user tables count.
    void TakeTable(int32_t doampg)
    {
        // A table already taken needs no second catalog lookup or column load, however many rows
        // of it change.
        if (run_.objects.FindByOamPage(doampg))
            return;
        cDbObject* table = catalog_.FindTableByOamPage(doampg);
        if (!table || !table->IsTableEntry())
            return;
        userTableChanged = true;
        // Columns are loaded into the catalog's entry before Add, so that the entry is complete
        // when it joins the array.
        LoadColumns(run_.connection, *table);
        run_.objects.Add(*table);
    }

    cReportRun& run_;
    cDbObjectArray& catalog_;
    int32_t xactPage_;
    int16_t xactRow_;
};

// The slots of the page from `from` on; the scan's result for the page.
int ScanPage(cRecoveryScan& scan, const cPage& page, int from, cReportRun& run)
{
    const int slots = page.SlotCount(run.dialect.bigEndian);
    for (int n = from; n < slots; ++n) {
        const int r = scan.Slot(page, n);
        // 1 is the one result that lets the loop go on; 2 and 3 leave the rest of the page unread.
        if (r != 1 || run.Stopped())
            return r;
    }
    return 1;
}

// 1 the log ended or the end record was met, 0 a page could not be read or the chain
// came back to a page, 3 stopped.
Result ScanLog(cRecoveryScan& scan, DBPROCESS* connection, const char* database, cPage& page, int from, cReportRun& run)
{
    cVisitedPages visited;
    // The first page is entered too, so a chain that leads back to the start is caught as well as
    // one that loops further on.
    visited.Visit(page.thispage());
    while (true) {
        const int r = ScanPage(scan, page, from, run);
        if (r == 3)
            return kStopped;
        // Set while the slots were handled; a negative value means that no page failed. It is
        // tested before the end result, so a transaction whose end was met on this page still
        // fails when one of its pages could not be read.
        if (run.unreadPage >= 0) {
            ReportError("Failed to read page %ld\nThe recovery stops here.\n", static_cast<long>(run.unreadPage));
            return kFailed;
        }
        // A failed output also ends the scan as done, as reading on would be wasted; Recover finds
        // the failure through file.Failed().
        if (r == 2 || run.OutputFailed())
            return kDone;
        const int32_t next = page.nextpage();
        if (next == 0)
            return kDone;
        if (!visited.Visit(next)) {
            ReportError("The log page chain comes back to page %ld.\nThe recovery stops here.\n",
                        static_cast<long>(next));
            return kFailed;
        }
        const Result read = page.ReadPage(connection, database, next);
        if (read == kStopped)
            return kStopped;
        if (read != kDone) {
            ReportError("Failed to read page %ld\nThe recovery stops here.\n", static_cast<long>(next));
            return kFailed;
        }
        // The next page number is not enough: a page of another object would have its rows parsed
        // as log records.
        if (page.objid() != kSyslogsObjectId) {
            ReportError("Non-log page found in log page chain\n");
            return kFailed;
        }
        // Only the first page starts at the begin record's slot. With a begin record in slot 5,
        // that page is read from slot 5 and each later one from slot 0.
        from = 0;
    }
}

// The record in slot row of the page is the beginxact record of (page, row).
bool HoldsBegin(const cPage& page, long pageNumber, long row)
{
    // The row must fit the 16 bits it is later cast to, and the page must carry its own number,
    // before the slot is parsed.
    if (page.objid() != kSyslogsObjectId || page.thispage() != pageNumber || row < 0 ||
        row > std::numeric_limits<int16_t>::max())
        return false;
    const cParsedRecord record = ParseLogRecord(page, static_cast<int>(row));
    const cBeginXactRecord* begin = record.ok() ? record.As<cBeginXactRecord>() : nullptr;
    return begin && begin->xactPage == pageNumber && begin->xactRow == row;
}

// Reads the begin record's page. 1 it holds the transaction's begin record, 0 not
// (with the message), 3 stopped.
Result ReadBegin(DBPROCESS* connection, const char* database, long pageNumber, long row, cPage& page)
{
    // Tested before the cast to 32 bits: where long has 64, page 4294967301 would otherwise be
    // read as page 5.
    if (pageNumber < std::numeric_limits<int32_t>::min() || pageNumber > std::numeric_limits<int32_t>::max()) {
        WarnUser(kErrBadTransactionId, pageNumber, row);
        return kFailed;
    }
    const Result read = page.ReadPage(connection, database, static_cast<int32_t>(pageNumber));
    if (read == kStopped)
        return kStopped;
    if (read != kDone) {
        ReportError("Failed to read page %ld", pageNumber);
        return kFailed;
    }
    if (!HoldsBegin(page, pageNumber, row)) {
        WarnUser(kErrBadTransactionId, pageNumber, row);
        return kFailed;
    }
    return kDone;
}

// The recovery into a file that is open; the page holds the begin record. 1 the
// transaction was written, 0 not, 3 stopped.
Result Recover(DBPROCESS* connection, const char* database, cPage& page, long pageNumber, long row,
            cDbObjectArray& objects, cSuserArray& users, cOutputFile& file, int outputKind,
            cRecoverRun* given = nullptr)
{
    cRecoverRun local;
    // The scan result is needed below even when the caller wants no outcome, so a local one stands
    // in.
    cRecoverRun& outcome = given ? *given : local;
    const int changed = RecoverRun(connection, database, page, static_cast<int32_t>(pageNumber),
                                   static_cast<int16_t>(row), objects, file, users, outputKind, &outcome);
    // The order matters: RecoverRun can return 1 for a scan that failed or was stopped after a
    // user table changed, so its return value counts only once the scan and the file are known to
    // be good.
    if (outcome.scan != kDone)
        return outcome.scan;
    if (file.Failed())
        return ReportWriteFailure(file);
    return DoneIf(changed != 0);
}

}  // namespace

cTransactionSelection ParseTransactionSelection(const std::string& selected)
{
    const std::size_t comma = selected.find(',');
    if (comma == std::string::npos)
        return {};
    const std::size_t open = selected.find('(');
    const std::size_t close = selected.find(')');
    // npos is the largest size, so a missing "(" has to be excluded first or it would seem to lie
    // after the comma.
    if ((open != std::string::npos && open > comma) || (close != std::string::npos && close < comma))
        return {};
    const std::size_t pageFrom = open == std::string::npos ? 0 : open + 1;
    const std::size_t rowTo = close == std::string::npos ? selected.size() : close;
    // For "(1234, 05)" the comma is at 5 and the ")" at 9, giving "1234" and " 05": blanks are
    // kept. The checks above put the ")" after the comma, so the length cannot fall below zero;
    // "(1,)" gives an empty row text.
    return {selected.substr(pageFrom, comma - pageFrom), selected.substr(comma + 1, rowTo - comma - 1)};
}

int RecoverRun(DBPROCESS* connection, const char* database, cPage& page, int32_t xactPage, int16_t xactRow,
               cDbObjectArray& catalog, cOutputFile& file, cSuserArray& users, int outputKind, cRecoverRun* outcome)
{
    cRecoverRun local;
    cRecoverRun& result = outcome ? *outcome : local;
    // Clears what an earlier recovery left in the caller's outcome, so that an early return shows
    // no old values.
    result = cRecoverRun{};

    ReportRequest request;
    request.transactionKind = kAllTransactions;
    request.outputKind = outputKind;
    ReportCriteria criteria;
    if (!MakeCriteria(request, criteria)) {
        result.scan = kFailed;
        return 0;
    }
    cDbObjectArray objects;
    cXactArray xacts;
    cReportRun run(connection, &file, objects, users, xacts, criteria);
    // The row count is taken when the transaction is written, as the transaction array is cleared
    // before this function returns.
    run.onWritten = [&result](const cXact& xact) { result.rows = xact.ChangeCount(); };
    cRecoveryScan scan(run, catalog, xactPage, xactRow);
    // This state is program-wide, unlike the arrays above, so it is reset before the scan.
    ForgetRefusedSql();
    ReportPassState().damagedRecords = 0;

    result.scan = ScanLog(scan, connection, database, page, xactRow, run);
    result.userTableChanged = scan.userTableChanged;
    result.endFound = scan.endFound;
    // Reached when the chain ended without the end record. A scan that failed or was stopped is
    // not written as unclosed, since the rest of the transaction may still be in the log.
    if (result.scan == kDone && !scan.endFound && scan.userTableChanged && !xacts.empty() && !run.OutputFailed()) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "The end of transaction %ld, %d is not in the log.\nIt is written as an unclosed "
                      "transaction.",
                      static_cast<long>(xactPage), xactRow);
        CurrentUi().MessageBox(text, kNoUserTablesCaption, MsgButtons::Ok, MsgIcon::Warning);
        // WriteUnclosed is not given the run, so the count is set here. The array's first entry is
        // the transaction, as Slot lets no other id through to the handler.
        result.rows = xacts.begin()->ChangeCount();
        WriteUnclosed(xacts, file, outputKind);
    }
    xacts.Clear();
    // The message is shown for a completed scan alone: after a failure or a stop, it is not known
    // that no user table was affected.
    if (!scan.userTableChanged) {
        if (result.scan == kDone)
            CurrentUi().MessageBox(kNoUserTablesText, kNoUserTablesCaption, MsgButtons::Ok, MsgIcon::Warning);
        return 0;
    }
    return 1;
}

Result RecoverTransactionTo(DBPROCESS* connection, const char* database, long pageNumber, long row,
                         cDbObjectArray& objects, cSuserArray& users, cOutputFile& file, int outputKind)
{
    cPage page;
    const Result begin = ReadBegin(connection, database, pageNumber, row, page);
    if (begin != kDone)
        return begin;
    // ReadBegin left the begin record's page in the buffer, and the scan starts from it without a
    // second read.
    return Recover(connection, database, page, pageNumber, row, objects, users, file, outputKind);
}

Result CheckTransactionId(DBPROCESS* connection, const char* database, long pageNumber, long row)
{
    // The buffer is dropped on return, so a recovery that follows reads the page again.
    cPage page;
    return ReadBegin(connection, database, pageNumber, row, page);
}

Result RecoverTransaction(DBPROCESS* connection, const char* database, long pageNumber, long row,
                       cDbObjectArray& objects, cSuserArray& users, const std::string& fileName, int outputKind,
                       cRecoverRun* outcome)
{
    cPage page;
    const Result begin = ReadBegin(connection, database, pageNumber, row, page);
    if (begin != kDone)
        return begin;
    // Created after the check, so a wrong id makes no file.
    std::unique_ptr<cOutputFile> file = CreateOutputFile(fileName);
    if (!file)
        return kFailed;
    const Result result = Recover(connection, database, page, pageNumber, row, objects, users, *file, outputKind, outcome);
    // A recovery that wrote nothing usable leaves the target as it was.
    if (!FinishOutputFile(*file, result == kDone))
        return kFailed;
    // A result of kDone gets here only when the output was also finished without failure; a
    // stopped recovery still returns kStopped, so the caller can tell it from a failed one.
    return result;
}
