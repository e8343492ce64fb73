#include "log/report_pass.h"

#include "log/audit_report.h"
#include "log/filtered_listing.h"
#include "log/json_output.h"
#include "log/log_read_ahead.h"
#include "log/log_record.h"
#include "log/log_statistics.h"
#include "log/report_shards.h"
#include "log/report_state.h"
#include "log/screen_output.h"
#include "log/visited_pages.h"
#include "log/sql_text.h"
#include "pages/dump_file.h"
#include "pages/navigation.h"
#include "rows/column_loader.h"
#include "rows/json_values.h"
#include "rows/row_decoder.h"
#include "server/conversion_probe.h"
#include "server/log_dates.h"
#include "base/document.h"
#include "base/json_writer.h"
#include "base/message_recorder.h"
#include "base/progress.h"
#include "base/errors.h"
#include "base/report_text.h"
#include "base/shared_block.h"
#include "base/status_panes.h"
#include "pages/page_panes.h"
#include "base/ui.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>
#include <unordered_map>

namespace {

constexpr int kErrInvalidCondition = 10;
constexpr long kParseErrorLimit = 20;

bool IsBinary(uint8_t type) { return type == dbtype::kBinary || type == dbtype::kVarBinary; }

void WriteToOutput(cReportRun& run, const cXact& xact, int transactionKind, int& result)
{
    if (run.criteria.outputKind == kReportStatisticsOnly)
        return;
    if (run.file) {
        WriteReportTransaction(*run.file, xact, run.criteria.outputKind, transactionKind);
    } else if (WriteScreenTransaction(xact, transactionKind) == kStopped) {
        result = 3;
    }
}

std::string Text(const char* format, long a, long b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// What the marks of bad records say.
constexpr const char kNoRecordText[] = "no record in its slot";
constexpr const char kFieldsLeaveText[] = "its fields leave the page";

// 1 handled, 0 a second begin of a transaction that is open (a bad record: the first
// begin stands).
int HandleBegin(cReportRun& run, const cPage& page, int n, const cBeginXactRecord& b)
{
    if (!run.shardCounts)
        ReportPassState().outOfMemory = false;
    if (IsBefore(b.start, run.criteria.start) || b.UserIndex(run.criteria.users) < 0)
        return 1;
    if (run.xacts.Find(b.xactPage, b.xactRow)) {
        const std::string what = Text("a second begin of the open transaction %ld, %ld", b.xactPage, b.xactRow);
        return MarkBadRecord(run, page.thispage(), n,
                             Text("Bad log record on page %ld, row %ld: ", page.thispage(), n) + what + "\n",
                             what.c_str());
    }
    auto xact = std::make_unique<cXact>(b.xactPage, b.xactRow);
    xact->startDate = b.start.days;
    xact->startTime = b.start.ticks;
    xact->user = run.users.UserName(b.suid);
    b.TransactionName(xact->name);
    xact->status = 'B';
    run.xacts.Insert(std::move(xact));
    return 1;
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
    int writeAs = -1;  // the transaction kind it is written with; -1 not written
    if (!IsBefore(run.criteria.end, e.end) && TouchesListedTable(*xact, run.criteria)) {
        xact->status = e.outcome == 0 ? 'R' : e.outcome == 2 ? 'C' : 'X';
        if (xact->status == 'X')
            xact->statusCode = e.outcome;
        if (xact->status == 'C' && !xact->tables.empty())
            writeAs = run.criteria.transactionKind;
        else if (run.criteria.transactionKind == kAllTransactions && !xact->tables.empty())
            writeAs = kAllTransactions;
        if (writeAs >= 0 && run.onWritten)
            run.onWritten(*xact);
        if (writeAs >= 0)
            WriteToOutput(run, *xact, writeAs, result);
        if (run.statistics && !xact->tables.empty() &&
            (xact->status == 'C' || run.criteria.transactionKind == kAllTransactions))
            run.statistics->CountTransaction(*xact);
    }
    run.xacts.Remove(xact);
    return result;
}

void HandleProcExec(cReportRun& run, const cProcExecRecord& p)
{
    if (cXact* xact = run.xacts.Find(p.xactPage, p.xactRow))
        xact->name = "sp:" + p.procedure;
}

// Where the row of a row change is: the log page and slot of the record (its row image),
// or for an insind record the data page it names (among the run's recent data pages),
// with the row-length offset to decode it with.
struct ChangedRow {
    const cPage* page = nullptr;
    int row = 0;
    int rowLengthOffset = 0;
};

// 1 found, 0 its data page could not be read (run.unreadPage names it when the pass
// must stop), 3 cancelled.
int FindChangedRow(cReportRun& run, const cPage& page, int n, const cRowChangeRecord& change,
                   const cDbObject& object, ChangedRow& found)
{
    if (change.type == logtype::kInsind) {
        const auto* insind = static_cast<const cInsindRecord*>(&change);  // the view of its kind
        const cPage* data = nullptr;
        int read;
        if (run.preread && run.preread->slot == n) {
            // Read by the walk of a pass split by transaction, in its place.
            read = run.preread->result;
            data = run.preread->page;
            run.unreadPage = run.preread->unreadPage;
        } else {
            read = ReadInsindPage(run, *insind, data);
        }
        if (read != 1)
            return read;
        found = {data, insind->DataRow(), 0};
        return 1;
    }
    found = {&page, n, object.minRowLength};
    return 1;
}

// Decodes the row of a row change into the object's column texts, or straight into the
// modification's values (captured set; rows/row_text.h). 1 decoded, 0 not (the texts are
// empty or what the decoder left), 3 cancelled.
int DecodeChangedRow(cReportRun& run, const cPage& page, int n, const cRowChangeRecord& change, cDbObject& object,
                     cMod& mod, bool& captured)
{
    if (object.columnsRefused) {
        object.ClearColumnTexts();
        return 0;  // the catalog's description of the table cannot be right
    }
    ChangedRow row;
    const int found = FindChangedRow(run, page, n, change, object, row);
    if (found != 1) {
        if (found == 0)
            object.ClearColumnTexts();  // never the texts of a page read before
        return found;
    }
    const int count = static_cast<int>(object.ColumnCount());
    if (const cRowTextPlan* plan = run.rowTextPlans.For(object.columns, count, run.dialect)) {
        int rowLengthOffset = 0;
        const RowBytes bytes = PageRowBytes(*row.page, row.row, row.rowLengthOffset, rowLengthOffset, run.dialect);
        if (!bytes.empty() &&
            CaptureRowText(mod, run.rowText, plan, run.criteria.outputKind, rowLengthOffset, bytes)) {
            captured = true;
            return 1;
        }
    }
    return DecodePageRow(count, object.columns, *row.page, row.row, row.rowLengthOffset, run.dialect) == 1 ? 1 : 0;
}

// The JSON value texts of a row change into the modification: the change's place in
// the log, then one typed value a column, taken from the row's bytes. 1 decoded, 0 not
// (the values that did not are errors), 3 cancelled.
int CaptureJsonChange(cReportRun& run, const cPage& page, int n, const cRowChangeRecord& change,
                      const cDbObject& object, cMod& mod)
{
    const int count = static_cast<int>(object.ColumnCount());
    std::string& values = run.jsonValues;
    std::vector<uint32_t>& ends = run.jsonEnds;
    values = JsonChangePlace(page.thispage(), change);
    ends.assign(1, static_cast<uint32_t>(values.size()));
    ChangedRow row;
    const int found = object.columnsRefused ? 2 : FindChangedRow(run, page, n, change, object, row);
    if (found == 3)
        return 3;
    int decoded = 0;
    if (found == 1)
        decoded = AppendJsonPageValues(count, object.columns, *row.page, row.row, row.rowLengthOffset, values, ends,
                                       run.dialect);
    else if (found == 2)
        AppendJsonErrorValues(count, object.columns, "the table's column descriptions are refused", values, ends);
    else
        AppendJsonErrorValues(count, object.columns, "the row's data page cannot be read", values, ends);
    mod.values.AssignPieces(values, ends);
    return decoded;
}

// The transaction's entry of a row change's table. The entry owns the table's
// description for its rows with a count of its own, which its modifications share.
cAffectedTable& TableOfChange(cReportRun& run, cXact& xact, const cDbObject& object)
{
    cAffectedTable& table = xact.tables.FindOrAppend(object.doampg, object.name);
    if (!table.description) {
        std::shared_ptr<const cDbObject> description = run.Description(object);
        const cDbObject* shared = description.get();
        table.description = std::shared_ptr<const cDbObject>(shared, [keep = std::move(description)](const cDbObject*) {});
    }
    return table;
}

void AppendMod(cReportRun& run, cXact& xact, const cDbObject& object, cMod&& mod)
{
    cAffectedTable& table = TableOfChange(run, xact, object);
    mod.object = table.description;
    table.mods.Append(std::move(mod));
    ++xact.rowsRecorded;
}

void DropTransaction(cReportRun& run, cXact* xact)
{
    xact->tables.Clear();
    run.xacts.Remove(xact);
}

int HandleRowChange(cReportRun& run, const cPage& page, int n, const cRowChangeRecord& change)
{
    // The user table that the record's key names, and its transaction (as
    // FindObjectAndXact finds them).
    cDbObject* object = run.UserTable(change.doampg);
    if (!object)
        return 1;
    cXact* xact = run.xacts.Find(change.xactPage, change.xactRow);
    if (!xact)
        return 1;
    try {
        cMod mod;
        mod.operation = OperationLetter(change.type, RedoFlag() != 0);
        mod.sequence = xact->rowsRecorded;  // its tables' rows together
        const bool json = run.criteria.outputKind == kReportJson;
        bool captured = false;
        const int decoded = json ? CaptureJsonChange(run, page, n, change, *object, mod)
                                 : DecodeChangedRow(run, page, n, change, *object, mod, captured);
        if (decoded == 3)
            return 3;
        if (run.unreadPage >= 0)
            return 0;
        if (decoded == 0) {
            xact->parseError = true;
            mod.parseError = true;
            if (run.shardCounts) {
                ++run.shardCounts->parseFailures;  // the writer counts it, in order
            } else if (CountRowParseError() == kStopped) {
                object->ClearColumnTexts();
                return 3;
            }
        }
        if (!json && !captured) {
            CaptureValues(mod, object->columns, object->ColumnCount(), run.criteria.outputKind);
            object->ClearColumnTexts();
        }
        AppendMod(run, *xact, *object, std::move(mod));
    } catch (const std::bad_alloc&) {
        object->ClearColumnTexts();
        DropTransaction(run, xact);
        if (!run.shardCounts)
            ReportPassState().outOfMemory = true;
        CurrentUi().MessageBox(kOutOfMemoryText, "", MsgButtons::Ok, MsgIcon::None);
        if (!run.shardCounts)
            ReportPassState().outOfMemory = false;
        return 3;
    }
    return 1;
}

// The transactions still open at the end of a pass with the transaction kind all, to
// what looks at the pass: onWritten and the statistics.
void SeeOpenTransactions(cReportRun& run)
{
    for (const cXact& xact : run.xacts) {
        if (run.onWritten)
            run.onWritten(xact);
        if (run.statistics)
            run.statistics->CountOpenTransaction(xact);
    }
}

// The end of a pass with the transaction kind all: the transactions still open.
Result ListUnclosed(cReportRun& run)
{
    SeeOpenTransactions(run);
    if (run.criteria.outputKind == kReportStatisticsOnly)
        return kDone;
    if (run.file) {
        WriteUnclosed(run.xacts, *run.file, run.criteria.outputKind);
        return kDone;
    }
    ScreenAppend("\n#Open:\n");
    for (const cXact& xact : run.xacts)
        if (WriteScreenTransaction(xact, kAllTransactions) == kStopped)
            return kStopped;
    return kDone;
}

}  // namespace

int ReadInsindPage(cReportRun& run, const cInsindRecord& insind, const cPage*& data, bool* kept)
{
    return ReadDataPage(run, insind.DataPage(), data, kept, run.unreadPage);
}

int ReadDataPage(cReportRun& run, int32_t number, const cPage*& data, bool* kept, int32_t& unreadPage)
{
    std::unique_lock<std::mutex> reads;
    if (run.pageReads)
        reads = std::unique_lock(*run.pageReads);
    const Result read = run.DataPages().Read(run.connection, SharedBlock().database.c_str(), number, data, kept);
    if (read == kStopped)
        return 3;
    if (read == kDone)
        return 1;
    // A page of the database that cannot be read is a failed read, not a bad row: the
    // pass stops. A page number outside the database is a damaged record: its row did
    // not decode. The database's own size, also while the log is read from a dump file,
    // whose page count says nothing of data pages.
    const int32_t pages = DatabaseDescriptor().databasePages;
    if (number >= 0 && (pages <= 0 || number < pages))
        unreadPage = number;
    return 0;
}

Result CountRowParseError()
{
    ReportState& state = ReportPassState();
    ++state.parseErrors;
    ++state.damagedRecords;
    if (state.parseErrors <= kParseErrorLimit || !LogFileMode())
        return kDone;
    if (CurrentUi().MessageBox(kParseErrorQuestion, "", MsgButtons::OkCancel, MsgIcon::None) == MsgAnswer::Cancel)
        return kStopped;
    state.parseErrors = 0;
    return kDone;
}

Result CountWrittenDamage(long damaged, long parseFailures)
{
    ReportPassState().damagedRecords += damaged;
    for (long i = 0; i < parseFailures; ++i)
        if (CountRowParseError() == kStopped)
            return kStopped;
    return kDone;
}

bool ReportCriteria::HasTable(long key) const
{
    return std::find(objects.begin(), objects.end(), key) != objects.end();
}

cReportRun::cReportRun(DBPROCESS* connection, cOutputFile* file, cDbObjectArray& objects, cSuserArray& users,
                       cXactArray& xacts, ReportCriteria criteria)
    : connection(connection), file(file), objects(objects), users(users), xacts(xacts),
      criteria(std::move(criteria)), dialect(CurrentDialect())
{
}

bool cReportRun::OutputFailed() const
{
    if (shards && !shards->Stopped())
        return false;
    return file && file->Failed();
}

bool cReportRun::Stopped() const
{
    return unreadPage >= 0 || (shards ? shards->Stopped() : OutputFailed());
}

cDbObject* cReportRun::UserTable(int32_t doampg)
{
    // The records of a pass take turns among a few tables: the keys looked up last are
    // compared before the map is asked.
    for (const RecentTable& recent : recentTables_)
        if (recent.object && recent.key == doampg)
            return recent.object;
    const auto [entry, added] = userTables_.try_emplace(doampg, nullptr);
    if (added)
        entry->second = UserTableOfKey(objects, doampg);
    if (entry->second) {
        recentTables_[nextRecentTable_] = {doampg, entry->second};
        nextRecentTable_ = (nextRecentTable_ + 1) % recentTables_.size();
    }
    return entry->second;
}

std::shared_ptr<const cDbObject> cReportRun::Description(const cDbObject& object)
{
    std::shared_ptr<const cDbObject>& entry = descriptions_[&object];
    if (!entry) {
        auto copy = std::make_shared<cDbObject>(object);
        copy->ClearColumnTexts();
        for (cColumn& column : copy->columns)
            column.value.shrink_to_fit();
        entry = std::move(copy);
    }
    return entry;
}

void CaptureValues(cMod& mod, const cColumnArray& columns, std::size_t count, int outputKind)
{
    count = std::min(count, columns.size());
    mod.values.clear();
    if (outputKind == kReportStatisticsOnly)
        return;  // nothing is written: the rows are counted, not kept
    if (outputKind == kReportSqlFile) {
        mod.values.Assign(count + 1, [&](std::size_t i) {
            return i < count ? std::string_view(columns[i].value) : std::string_view();
        });
        return;
    }
    // The row's text is written in one place (on the stack unless the row could take
    // more) and copied once, into the modification's values.
    std::size_t bound = 0;
    for (std::size_t i = 0; i < count; ++i)
        bound += ReportTextBound(columns[i].value.size()) + 3;  // a tab and "0x" at most
    std::array<char, 16384> local;
    std::unique_ptr<char[]> large;
    if (bound > local.size())
        large = std::make_unique_for_overwrite<char[]>(bound);
    char* const row = large ? large.get() : local.data();
    char* end = row;
    for (std::size_t i = 0; i < count; ++i) {
        const cColumn& column = columns[i];
        if (i > 0)
            *end++ = '\t';
        if (IsBinary(column.type) && !column.value.empty()) {
            *end++ = '0';
            *end++ = 'x';
        }
        end = WriteReportText(end, column.value);
    }
    const std::string_view text(row, static_cast<std::size_t>(end - row));
    mod.values.Assign(1, [&](std::size_t) { return text; });
}

bool CaptureRowText(cMod& mod, cRowText& text, const cRowTextPlan* plan, int outputKind, int rowLengthOffset,
                    RowBytes row)
{
    if (!plan || outputKind == kReportStatisticsOnly || outputKind == kReportJson)
        return false;
    const bool sql = outputKind == kReportSqlFile;
    if (!text.Decode(*plan, sql ? RowTextForm::Sql : RowTextForm::Report, rowLengthOffset, row))
        return false;
    if (sql) {
        mod.values.AssignPieces(text.Text(), text.Ends());
        mod.literals = true;
    } else {
        const std::string_view whole = text.Text();
        mod.values.Assign(1, [&](std::size_t) { return whole; });
    }
    return true;
}

int MarkBadRecord(cReportRun& run, int32_t page, int row, const std::string& message, const char* what,
                  bool listing)
{
    // Split by transaction, the writer counts it.
    if (run.shardCounts)
        ++run.shardCounts->damaged;
    else if (!run.shards)
        ++ReportPassState().damagedRecords;
    ReportErrorText(message);
    const std::string mark = (row >= 0 ? Text("BAD LOG RECORD: page %ld, row %ld: ", page, row)
                                       : Text("BAD LOG PAGE: page %ld: ", page)) +
                             what;
    std::string text;
    if (run.criteria.outputKind == kReportStatisticsOnly) {
        // Nothing is written but the statistics.
        if (run.shards)
            run.shards->Text(std::string(), 1);
        return 0;
    }
    if (run.criteria.outputKind == kReportJson) {
        // A line of its own that no consumer takes for a transaction or a record.
        cJsonWriter j(text);
        j.BeginObject().Key("damaged").BeginObject().Key("page").Int(page);
        if (row >= 0)
            j.Key("row").Int(row);
        j.Key("what").String(what).EndObject().EndObject();
        text += '\n';
    } else if (listing)
        text = "\n" + mark;
    else if (!run.file)
        text = mark + "\n";
    else if (run.criteria.outputKind == kReportSqlFile)
        text = "/* " + mark + " */\n";
    else
        text = mark + "\n\n";
    if (run.shards)
        run.shards->Text(std::move(text), 1);
    else if (run.file)
        run.file->Write(text);
    else
        ScreenAppend(text);
    return 0;
}

int MarkNoRecord(cReportRun& run, const cPage& page, int n, bool listing)
{
    return MarkBadRecord(run, page.thispage(), n, "Bad rowpointer on page\n", kNoRecordText, listing);
}

int MarkFieldsLeavePage(cReportRun& run, const cPage& page, int n, bool listing)
{
    return MarkBadRecord(run, page.thispage(), n,
                         Text("Bad log record on page %ld, row %ld: ", page.thispage(), n) + kFieldsLeaveText + "\n",
                         kFieldsLeaveText, listing);
}

int MarkWrongRowNumber(cReportRun& run, const cPage& page, const cLogRecord& record, bool listing)
{
    return MarkBadRecord(run, page.thispage(), record.slot, "Bad number on page\n",
                         Text("the record names row %ld", record.rowNumber).c_str(), listing);
}

long DamagedRecords()
{
    return ReportPassState().damagedRecords;
}

int HandleLogRecord(cReportRun& run, const cPage& page, int n)
{
    return HandleParsedRecord(run, page, n, ParseLogRecord(page, n, run.dialect));
}

int HandleParsedRecord(cReportRun& run, const cPage& page, int n, const cParsedRecord& record)
{
    const cLogRecord* header = record.Header();
    if (!header)
        return MarkNoRecord(run, page, n, false);
    if (run.statistics)
        run.statistics->CountRecord(record);
    const AssemblyRole role = RecordType(header->type).role;
    if (!record.ok() && role != AssemblyRole::Ignored)
        return MarkFieldsLeavePage(run, page, n, false);
    // A kind the assembly ignores is not read past its header, whatever its fields.
    int result = 1;
    switch (role) {
    case AssemblyRole::BeginsTransaction: result = HandleBegin(run, page, n, *record.As<cBeginXactRecord>()); break;
    case AssemblyRole::InsertsRow:
    case AssemblyRole::DeletesRow:
    case AssemblyRole::InsertsRowFromPage: result = HandleRowChange(run, page, n, *record.RowChange()); break;
    case AssemblyRole::EndsTransaction: result = HandleEnd(run, *record.As<cEndXactRecord>()); break;
    case AssemblyRole::NamesTransaction: HandleProcExec(run, *record.As<cProcExecRecord>()); break;
    case AssemblyRole::Ignored: break;
    }
    if (result != 1)
        return result;  // 3, or a bad record marked already
    if (!header->RowNumberMatches())
        return MarkWrongRowNumber(run, page, *header, false);
    return result;
}

int ProcessLogPage(cReportRun& run, const cPage& page, bool listing, const std::vector<cParsedRecord>* records)
{
    int result = 1;
    const int slots = page.SlotCount(run.dialect.bigEndian);
    for (int n = 0; n < slots; ++n) {
        if (records && static_cast<std::size_t>(n) < records->size())
            result = HandleParsedRecord(run, page, n, (*records)[static_cast<std::size_t>(n)]);
        else
            result = listing ? ListFilteredRecord(run, page, n) : HandleLogRecord(run, page, n);
        if (result == 3 || run.Stopped())
            break;
    }
    return result;
}

namespace {

// The page of the walk, from the pages of a dump file read ahead when they hold it
// (parsed: its records were parsed there, into records). Split by transaction, page
// reads take the pass's lock; with a fetcher of the data pages, a log page read ahead is
// counted, and Cancel looked for, when the fetcher hands it over, in its place among the
// data page reads, and a page read here waits until those named before it are read.
Result ReadWalkPage(cReportRun& run, cPage& page, int32_t n, cLogReadAhead* ahead,
                    std::vector<cParsedRecord>& records, std::vector<uint16_t>& shardOf, bool& parsed)
{
    parsed = false;
    cReportShards* const shards = run.shards;
    const bool fetcher = shards && shards->Fetches();
    std::unique_lock<std::mutex> reads;
    if (shards && !fetcher)
        reads = std::unique_lock(shards->PageReads());
    if (ahead) {
        if (!fetcher && !cPage::ReadGoesOn())
            return kStopped;
        if (ahead->Take(n, *LogFile().file, page, records, shardOf)) {
            if (fetcher && page.objid() != kSyslogsObjectId) {
                // Not a page the fetcher gets: counted here.
                reads = std::unique_lock(shards->PageReads());
                if (!cPage::ReadGoesOn())
                    return kStopped;
            }
            if (!fetcher || reads)
                CountPageRead();
            parsed = true;
            return kDone;
        }
        if (fetcher) {
            if (!shards->AwaitFetched())
                return kStopped;  // the pass stops at a record before this page, with its message
            reads = std::unique_lock(shards->PageReads());
        }
    }
    return page.ReadPage(run.connection, SharedBlock().database.c_str(), n);
}

// The walk of the log from its first page (FindLogStart) to its last.
Result WalkFromTheStart(cReportRun& run, bool listing)
{
    // Split by transaction, the walk reads each page straight into the shards' ring.
    cPage* page = &CurrentPage();
    cVisitedPages visited;
    const cReadAheadScope readAhead(LogFileMode() ? LogFile().file.get() : nullptr);
    int32_t& current = SharedBlock().currentPage;
    // Split by transaction, a dump file's pages are read on a thread of their own, ahead
    // of the walk, which parses the records it looks at there (the shards parse the
    // records of their own transactions).
    std::unique_ptr<cLogReadAhead> ahead;
    if (run.shards && LogFileMode() && LogFile().file)
        ahead = std::make_unique<cLogReadAhead>(*LogFile().file, PageIndex(), run.dialect, current,
                                                cLogReadAhead::Records::WalkLooksAt, run.shards->ShardCount());
    std::vector<cParsedRecord> records;
    std::vector<uint16_t> shardOf;
    bool parsed = false;
    if (LogFileMode() && LogFile().brokenStart >= 0 && LogFile().brokenStart == current)
        MarkBadRecord(run, current, -1,
                      Text("The log before page %ld cannot be read: its page chain is broken there.\n", current),
                      "the log chain is broken before this page: the log before it is not read", listing);
    Result result = kDone;
    while (true) {
        if (!visited.Visit(current)) {
            ReportError("The log page chain comes back to page %ld.\nThe report stops here.\n",
                        static_cast<long>(current));
            result = kFailed;
            break;
        }
        if (run.shards) {
            page = run.shards->PageToFill();
            if (!page)
                break;  // the writer stopped
        }
        const Result read = ReadWalkPage(run, *page, current, ahead.get(), records, shardOf, parsed);
        if (read != kDone) {
            if (read == kFailed)
                ReportError("Failed to read page %ld\nThe report stops here.\n", static_cast<long>(current));
            result = read;
            break;
        }
        ShowPageLinks();
        if (page->objid() != kSyslogsObjectId) {
            MarkBadRecord(run, current, -1, "Non-log page found in log page chain\n",
                          Text("not a log page (object %ld): its rows are skipped", page->objid()).c_str(), listing);
        } else if (run.shards) {
            if (!run.shards->Page(*page, parsed ? &records : nullptr, parsed ? &shardOf : nullptr))
                break;  // the pass stops at a record of this page
        } else if (ProcessLogPage(run, *page, listing, parsed ? &records : nullptr) == 3) {
            result = kStopped;
            break;
        }
        if (run.unreadPage >= 0) {
            ReportError("Failed to read page %ld\nThe report stops here.\n", static_cast<long>(run.unreadPage));
            result = kFailed;
            break;
        }
        if (run.Stopped())
            break;
        if (OverflowFlag()) {
            if (run.file) {
                SetOverflowFlag(false);
            } else if (ScreenFullCheck() == kStopped) {
                result = kStopped;
                break;
            }
        }
        const Result step = StepNext(*page);
        if (step == kStopped) {
            result = kStopped;
            break;
        }
        if (step != kDone)
            break;
    }
    // Split by transaction, the shards hold the open transactions until the output has
    // caught up (WalkWithShards lists them).
    if (!run.shards && result == kDone && !run.OutputFailed() && run.criteria.transactionKind == kAllTransactions)
        result = ListUnclosed(run);
    // What the pane could not take at the end goes out too, also when the pass failed.
    if (!run.file && result != kStopped && ScreenFullCheck() == kStopped)
        result = kStopped;
    return result;
}



// The run points at its threads while they run; also when an exception leaves, it
// never points at threads that are gone.
template <class T>
class Attached {
public:
    Attached(T*& slot, T* threads) : slot_(slot) { slot_ = threads; }
    ~Attached() { slot_ = nullptr; }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

private:
    T*& slot_;
};

// A report into a file with more than one job runs split by transaction
// (report_shards.h), unless something looks at the pass as it goes (its statistics,
// onWritten): that pass, the listing, the screen and a recovery run on one thread.
bool UsesShards(const cReportRun& run, bool listing)
{
    return run.jobs > 1 && !listing && run.file && !run.statistics && !run.onWritten &&
           run.criteria.outputKind != kReportStatisticsOnly;
}

Result WalkWithShards(cReportRun& run)
{
    // The shards convert without asking the library anything that it would decide on
    // their threads.
    PrepareConversionsForThreads();
    cMessageRecorder messages(&CurrentUi());
    Result result;
    {
        // The walk, its read-ahead, the writer and (with the log from a dump file, read
        // ahead, and jobs enough) the fetcher of the data pages are threads of their own:
        // the shards take the rest of the jobs, two at least.
        const bool fetch = LogFileMode() && LogFile().file && run.jobs >= run.rings.fetcherJobs;
        cReportShards shards(run, std::max(2, run.jobs - (fetch ? 4 : 3)), messages, fetch);
        const Attached attached(run.shards, &shards);
        {
            cThreadUiScope scope(messages);
            result = WalkFromTheStart(run, false);
        }
        result = shards.Finish(result, run.xacts);
    }
    messages.Replay(ReportRefusedSql);
    if (result == kDone && !run.OutputFailed() && run.criteria.transactionKind == kAllTransactions)
        result = ListUnclosed(run);
    return result;
}

Result WalkTheLog(cReportRun& run, bool listing)
{
    run.xacts.Clear();
    ResetFilteredListing();
    for (std::size_t i = 0; i < run.objects.size(); ++i)
        LoadColumns(run.connection, run.objects[i]);

    if (!FindLogStart()) {
        RaiseError(kErrInvalidCondition, 0, "printaudit");
        return kFailed;
    }
    // The route of the log's dates with the pass's connection, decided on this thread:
    // the workers only read it.
    DecideDateRoute(run.connection);
    return UsesShards(run, listing) ? WalkWithShards(run) : WalkFromTheStart(run, listing);
}

}  // namespace

Result ReportPass(cReportRun& run, bool listing)
{
    ForgetRefusedSql();
    ReportPassState().damagedRecords = 0;
    Result result;
    try {
        result = WalkTheLog(run, listing);
    } catch (const std::bad_alloc&) {
        // Memory ran out elsewhere than while a transaction's rows were kept: the same
        // end, with everything the pass held let go first.
        run.xacts.Clear();
        ResetFilteredListing();
        CurrentUi().MessageBox(kOutOfMemoryText, "", MsgButtons::Ok, MsgIcon::None);
        result = kStopped;
    }
    run.xacts.Clear();
    if (run.OutputFailed())
        return ReportWriteFailure(*run.file);
    return result;
}
