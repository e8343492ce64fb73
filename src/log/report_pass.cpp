#include "log/report_pass.h"

#include "log/audit_report.h"
#include "log/filtered_listing.h"
#include "log/log_record.h"
#include "log/report_state.h"
#include "log/screen_output.h"
#include "log/visited_pages.h"
#include "log/sql_text.h"
#include "pages/dump_file.h"
#include "pages/navigation.h"
#include "rows/column_loader.h"
#include "rows/row_decoder.h"
#include "base/document.h"
#include "base/errors.h"
#include "base/report_text.h"
#include "base/shared_block.h"
#include "base/status_panes.h"
#include "pages/page_panes.h"
#include "base/ui.h"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace {

constexpr int kErrInvalidCondition = 10;
constexpr long kParseErrorLimit = 20;

bool IsBinary(uint8_t type) { return type == dbtype::kBinary || type == dbtype::kVarBinary; }

int Ask(const char* text)
{
    return CurrentUi().MessageBox(text, "", MsgButtons::OkCancel, MsgIcon::None) == MsgAnswer::Cancel ? 3 : 1;
}

void WriteToOutput(cReportRun& run, const cXact& xact, int transactionKind, int& result)
{
    if (run.onWritten)
        run.onWritten(xact);
    if (!run.writes)
        return;
    if (run.file) {
        WriteReportTransaction(*run.file, xact, run.criteria.outputKind, transactionKind);
    } else if (WriteScreenTransaction(xact, transactionKind) == 3) {
        result = 3;
    }
}

void HandleBegin(cReportRun& run, const cBeginXactRecord& b)
{
    ReportPassState().outOfMemory = false;
    if (IsBefore(b.start, run.criteria.start) || b.UserIndex(run.criteria.users) < 0)
        return;
    auto xact = std::make_unique<cXact>(b.xactPage, b.xactRow);
    xact->startDate = b.start.days;
    xact->startTime = b.start.ticks;
    xact->user = run.users.UserName(b.suid);
    b.TransactionName(xact->name);
    xact->status = 'B';
    run.xacts.Insert(std::move(xact));
}

bool TouchesListedTable(const cXact& xact, const ReportCriteria& criteria)
{
    if (criteria.AnyTable())
        return !xact.tables.empty();
    return std::any_of(xact.tables.begin(), xact.tables.end(),
                       [&](const cAffectedTable& t) { return criteria.HasTable(t.key); });
}

int HandleEnd(cReportRun& run, const cEndXactRecord& e)
{
    cXact* xact = run.xacts.Find(e.xactPage, e.xactRow);
    if (!xact)
        return 1;
    xact->endDate = e.end.days;
    xact->endTime = e.end.ticks;
    int result = 1;
    if (!IsBefore(run.criteria.end, e.end) && TouchesListedTable(*xact, run.criteria)) {
        xact->status = e.outcome == 0 ? 'R' : e.outcome == 2 ? 'C' : 'X';
        if (xact->status == 'X')
            xact->statusCode = e.outcome;
        if (xact->status == 'C' && !xact->tables.empty())
            WriteToOutput(run, *xact, run.criteria.transactionKind, result);
        else if (run.criteria.transactionKind == kAllTransactions && !xact->tables.empty())
            WriteToOutput(run, *xact, kAllTransactions, result);
    }
    run.xacts.Remove(xact);
    return result;
}

void HandleProcExec(cReportRun& run, const cProcExecRecord& p)
{
    if (cXact* xact = run.xacts.Find(p.xactPage, p.xactRow))
        xact->name = "sp:" + p.procedure;
}

// Decodes the row of a row change into the object's column texts. 1 decoded, 0 not
// (the texts are empty or what the decoder left), 3 cancelled.
int DecodeChangedRow(cReportRun& run, const cPage& page, int n, const cRowChangeRecord& change, cDbObject& object)
{
    const int count = static_cast<int>(object.ColumnCount());
    if (const auto* insind = dynamic_cast<const cInsindRecord*>(&change)) {
        cPage& data = run.DataPage();
        const int read = data.ReadPage(run.connection, SharedBlock().database.c_str(), insind->DataPage());
        if (read == 3)
            return 3;
        if (read != 1) {
            object.ClearColumnTexts();  // never the texts of a page read before
            // A page of the database that cannot be read is a failed read, not a bad
            // row: the pass stops. A page number outside the database is a damaged
            // record: its row did not decode. The database's own size, also while the
            // log is read from a dump file, whose page count says nothing of data pages.
            const int32_t pages = DatabaseDescriptor().databasePages;
            if (insind->DataPage() >= 0 && (pages <= 0 || insind->DataPage() < pages))
                run.unreadPage = insind->DataPage();
            return 0;
        }
        return DecodePageRow(count, object.columns, data, insind->DataRow(), 0) == 1 ? 1 : 0;
    }
    return DecodePageRow(count, object.columns, page, n, object.minRowLength) == 1 ? 1 : 0;
}

void DropTransaction(cReportRun& run, cXact* xact)
{
    xact->tables.Clear();
    run.xacts.Remove(xact);
}

int HandleRowChange(cReportRun& run, const cPage& page, int n, const cRowChangeRecord& change)
{
    cXact* xact = nullptr;
    cDbObject* object = change.FindObjectAndXact(run.objects, run.xacts, xact);
    if (!object || !xact)
        return 1;
    try {
        cMod mod;
        mod.operation = OperationLetter(change.type, RedoFlag() != 0);
        const int decoded = DecodeChangedRow(run, page, n, change, *object);
        if (decoded == 3)
            return 3;
        if (run.unreadPage >= 0)
            return 0;
        if (decoded == 0) {
            ReportState& state = ReportPassState();
            ++state.parseErrors;
            xact->parseError = true;
            if (state.parseErrors > kParseErrorLimit && LogFileMode()) {
                if (Ask(kParseErrorQuestion) == 3) {
                    object->ClearColumnTexts();
                    return 3;
                }
                state.parseErrors = 0;
            }
        }
        mod.object = run.Description(*object);
        CaptureValues(mod, object->columns, object->ColumnCount(), run.criteria.outputKind);
        object->ClearColumnTexts();
        xact->tables.FindOrAppend(object->doampg, object->name).mods.Append(std::move(mod));
    } catch (const std::bad_alloc&) {
        object->ClearColumnTexts();
        DropTransaction(run, xact);
        ReportPassState().outOfMemory = true;
        CurrentUi().MessageBox(kOutOfMemoryText, "", MsgButtons::Ok, MsgIcon::None);
        ReportPassState().outOfMemory = false;
        return 3;
    }
    return 1;
}

// The end of a pass with the transaction kind all: the transactions still open.
int ListUnclosed(cReportRun& run)
{
    if (run.onWritten)
        for (std::size_t i = 0; i < run.xacts.size(); ++i)
            run.onWritten(run.xacts[i]);
    if (!run.writes)
        return 1;
    if (run.file) {
        WriteUnclosed(run.xacts, *run.file, run.criteria.outputKind);
        return 1;
    }
    ScreenAppend("\n#Open:\n");
    for (std::size_t i = 0; i < run.xacts.size(); ++i)
        if (WriteScreenTransaction(run.xacts[i], kAllTransactions) == 3)
            return 3;
    return 1;
}

}  // namespace

bool ReportCriteria::HasTable(long key) const
{
    return std::find(objects.begin(), objects.end(), key) != objects.end();
}

cReportRun::cReportRun(DBPROCESS* connection, cOutputFile* file, cDbObjectArray& objects, cSuserArray& users,
                       cXactArray& xacts, ReportCriteria criteria)
    : connection(connection), file(file), objects(objects), users(users), xacts(xacts),
      criteria(std::move(criteria))
{
}

std::shared_ptr<const cDbObject> cReportRun::Description(const cDbObject& object)
{
    std::shared_ptr<const cDbObject>& description = descriptions_[&object];
    if (!description) {
        auto copy = std::make_shared<cDbObject>(object);
        copy->ClearColumnTexts();
        for (cColumn& column : copy->columns)
            column.value.shrink_to_fit();
        description = std::move(copy);
    }
    return description;
}

void CaptureValues(cMod& mod, const cColumnArray& columns, std::size_t count, int outputKind)
{
    count = std::min(count, columns.size());
    mod.values.clear();
    if (outputKind == kReportSqlFile) {
        mod.values.Assign(count + 1, [&](std::size_t i) {
            return i < count ? std::string_view(columns[i].value) : std::string_view();
        });
        return;
    }
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i)
        length += columns[i].value.size() + 3;  // a tab and "0x" at most
    std::string row;
    row.reserve(length);  // one allocation for the row
    for (std::size_t i = 0; i < count; ++i) {
        const cColumn& column = columns[i];
        if (i > 0)
            row += '\t';
        if (IsBinary(column.type) && !column.value.empty())
            row += "0x";
        AppendReportText(row, column.value);
    }
    mod.values.Assign(1, [&](std::size_t) { return std::string_view(row); });
}

int HandleLogRecord(cReportRun& run, const cPage& page, int n)
{
    const cParsedRecord record = ParseLogRecord(page, n);
    const cLogRecord* header = record.Header();
    if (!header) {
        ReportError("Bad rowpointer on page\n");
        return 0;
    }
    const AssemblyRole role = RecordType(header->type).role;
    if (!record.ok() && role != AssemblyRole::Ignored) {
        ReportError("Bad log record on page %ld, row %d: its fields leave the page\n",
                    static_cast<long>(page.thispage()), n);
        return 0;
    }
    // A kind the assembly ignores is not read past its header, whatever its fields.
    int result = 1;
    switch (role) {
    case AssemblyRole::BeginsTransaction: HandleBegin(run, *record.As<cBeginXactRecord>()); break;
    case AssemblyRole::InsertsRow:
    case AssemblyRole::DeletesRow:
    case AssemblyRole::InsertsRowFromPage: result = HandleRowChange(run, page, n, *record.RowChange()); break;
    case AssemblyRole::EndsTransaction: result = HandleEnd(run, *record.As<cEndXactRecord>()); break;
    case AssemblyRole::NamesTransaction: HandleProcExec(run, *record.As<cProcExecRecord>()); break;
    case AssemblyRole::Ignored: break;
    }
    if (result == 3)
        return 3;
    if (!header->RowNumberMatches()) {
        ReportError("Bad number on page\n");
        return 0;
    }
    return result;
}

int ProcessLogPage(cReportRun& run, const cPage& page, bool listing)
{
    int result = 1;
    for (int n = 0; n < page.SlotCount(); ++n) {
        result = listing ? ListFilteredRecord(run, page, n) : HandleLogRecord(run, page, n);
        if (result == 3 || run.Stopped())
            break;
    }
    return result;
}

namespace {

int WalkTheLog(cReportRun& run, bool listing)
{
    run.xacts.Clear();
    ResetFilteredListing();
    for (std::size_t i = 0; i < run.objects.size(); ++i)
        LoadColumns(run.connection, run.objects[i]);

    if (!FindLogStart()) {
        RaiseError(kErrInvalidCondition, 0, "printaudit");
        return 0;
    }
    cPage& page = CurrentPage();
    cVisitedPages visited;
    int32_t& current = SharedBlock().currentPage;
    int result = 1;
    while (true) {
        if (!visited.Visit(current)) {
            ReportError("The log page chain comes back to page %ld.\nThe report stops here.\n",
                        static_cast<long>(current));
            result = 0;
            break;
        }
        const int read = page.ReadPage(run.connection, SharedBlock().database.c_str(), current);
        if (read != 1) {
            if (read == 0)
                ReportError("Failed to read page %ld\nThe report stops here.\n", static_cast<long>(current));
            result = read;
            break;
        }
        ShowPageLinks();
        if (page.objid() != kSyslogsObjectId) {
            ReportError("Non-log page found in log page chain\n");
        } else if (ProcessLogPage(run, page, listing) == 3) {
            result = 3;
            break;
        }
        if (run.unreadPage >= 0) {
            ReportError("Failed to read page %ld\nThe report stops here.\n", static_cast<long>(run.unreadPage));
            result = 0;
            break;
        }
        if (run.OutputFailed())
            break;
        if (OverflowFlag()) {
            if (run.file) {
                SetOverflowFlag(false);
            } else if (ScreenFullCheck() == 3) {
                result = 3;
                break;
            }
        }
        const int step = StepNext();
        if (step == 3) {
            result = 3;
            break;
        }
        if (step != 1)
            break;
    }
    if (result == 1 && !run.OutputFailed() && run.criteria.transactionKind == kAllTransactions)
        result = ListUnclosed(run);
    return result;
}

}  // namespace

int ReportPass(cReportRun& run, bool listing)
{
    ForgetRefusedSql();
    int result;
    try {
        result = WalkTheLog(run, listing);
    } catch (const std::bad_alloc&) {
        // Memory ran out elsewhere than while a transaction's rows were kept: the same
        // end, with everything the pass held let go first.
        run.xacts.Clear();
        ResetFilteredListing();
        CurrentUi().MessageBox(kOutOfMemoryText, "", MsgButtons::Ok, MsgIcon::None);
        result = 3;
    }
    run.xacts.Clear();
    if (run.OutputFailed())
        return ReportWriteFailure(*run.file);
    return result;
}
