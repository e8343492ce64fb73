/*
 * Turns the dialogs' choices into log passes, recoveries and page saves, and words each outcome
 * for the status bar. The allocation map and the timeline of the last whole pass are kept in
 * AppState() under the LogSource() string, so a change of database or dump file makes the lookup
 * miss. A kept model is handed out even while a command is busy, but a new read for one starts
 * only when no busy bit is set. Catalog lookups made here put the shared catalog's cursor back
 * afterwards.
 */
#include "app/commands.h"

#include "app/app_state.h"
#include "app/page_on_display.h"
#include "base/document.h"
#include "base/progress.h"
#include "base/shared_block.h"
#include "base/ui.h"
#include "pages/dump_file.h"
#include "pages/page.h"
#include "log/recover_transaction.h"
#include "log/report_state.h"
#include "log/run_report.h"
#include "log/save_data.h"
#include "log/time_text.h"
#include "log/xact.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"

#include <cstdio>

namespace {

// IsReportTime comes first, so a text that the library would turn into another date is refused
// before it is converted. The output is written only on success.
bool ConvertDate(const std::string& text, DateValue& out)
{
    dblib::DateTime value{};
    if (!IsReportTime(text) || !ConvertDateText(text, value))
        return false;
    out.days = value.days;
    out.time = value.ticks;
    return true;
}

// The File Save Type dialog's choice as the savers take it.
SaveFormat FormatOf(const SaveChoice& choice)
{
    // The insert flag matters for SQL alone; the two text kinds pass false whatever the dialog
    // left in it.
    switch (choice.outputKind) {
    case kSavePrn: return {kOutputSpreadsheet, false};
    case kSaveBcp: return {kOutputBulkCopy, false};
    default: return {kOutputSql, choice.insertStatements};
    }
}

std::string Plural(long n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* ReportOutputText(ReportOutput output)
{
    switch (output) {
    case ReportOutput::ReportFile: return "audit report";
    case ReportOutput::UndoSqlFile: return "undo SQL";
    case ReportOutput::RedoSqlFile: return "redo SQL";
    case ReportOutput::Screen: break;
    }
    return "report";
}

const char* SaveOutputText(const SaveChoice& choice)
{
    switch (choice.outputKind) {
    case kSavePrn: return "spreadsheet text";
    case kSaveBcp: return "bulk-copy text";
    default: return choice.insertStatements ? "insert statements" : "delete statements";
    }
}

// "; stopped" or "; not whole" after what a command wrote, by its result.
std::string Ending(Result result)
{
    return result == kStopped ? "; stopped before the end" : result == kDone ? "" : "; not complete (see the messages)";
}

// With 12 rows, 1 page, no text bytes and a whole save as SQL without the insert flag, the line is
// "Wrote a.sql: 12 rows from 1 page as delete statements". The text part appears only when there
// are text bytes to count.
std::string SaveLine(const std::string& file, const SaveChoice& choice, const cSaveSummary& saved, Result result)
{
    std::string what = Plural(saved.rows, "row", "rows") + " from " + Plural(saved.pages, "page", "pages");
    if (saved.textBytes > 0)
        what += " and " + Plural(saved.textBytes, "byte", "bytes") + " of text";
    return "Wrote " + file + ": " + what + " as " + SaveOutputText(choice) + Ending(result);
}

}  // namespace

std::string LogSource()
{
    std::string source = SharedBlock().database.str();
    // The path goes behind a bar, so one database gives two different keys, "sales" from its
    // server and "sales|log.dmp" from a dump file, and a model made from one is not shown for the
    // other.
    if (LogFileMode() && LogFile().file)
        source += "|" + LogFile().file->Path();
    return source;
}

CommandOutcome RunReportCommand(ReportMode mode, const ReportChoice& choice)
{
    ReportRequest request;
    request.transactionKind = choice.transactionKind;
    // Both SQL outputs map to one request kind. The direction reaches the pass through the redo
    // field alone, so the choice's output and redo must agree or the status line names the wrong
    // one.
    switch (choice.output) {
    case ReportOutput::Screen: request.outputKind = kReportScreen; break;
    case ReportOutput::ReportFile: request.outputKind = kReportFile; break;
    case ReportOutput::UndoSqlFile:
    case ReportOutput::RedoSqlFile: request.outputKind = kReportSqlFile; break;
    }
    request.redo = choice.redo;
    request.fileName = choice.fileName;
    request.userNames = choice.userNames;
    request.objectNames = choice.objectNames;
    request.startTime = choice.startTime;
    request.endTime = choice.endTime;
    request.listing = mode == ReportMode::Syslogs;

    CommandOutcome outcome;
    ReportCriteria criteria;
    // The criteria are checked before the file is created, so a refused request touches no output
    // file. The outcome then stays kFailed with an empty status line.
    if (!MakeCriteria(request, criteria))
        return outcome;
    std::unique_ptr<cOutputFile> file;
    if (request.outputKind != kReportScreen) {
        file = CreateOutputFile(request.fileName);
        if (!file) {
            outcome.outputNotOpened = true;
            return outcome;
        }
    }
    auto timeline = std::make_shared<cActivityTimeline>();
    timeline->source = choice.transactionKind == kAllTransactions ? "Report > Data, all transactions"
                                                                  : "Report > Data, committed transactions";
    timeline->database = SharedBlock().database.str();
    std::function<void(const cXact&)> record = TimelineRecorder(*timeline);
    long transactions = 0, rows = 0;
    // Each transaction is counted and recorded as the report meets it, so the totals in the status
    // line and the timeline come from the same pass.
    auto counted = [&](const cXact& x) {
        ++transactions;
        rows += static_cast<long>(x.ChangeCount());
        record(x);
    };
    {
        // Scoped to the pass alone; the promise that the page on display stays on display rests on
        // this object.
        cPageOnDisplay onDisplay;
        outcome.result = RunReportTo(request, file.get(), counted);
    }
    // A report that stopped keeps its transactions, each whole; a write that failed cut
    // one somewhere, and the target is left as it was.
    const bool kept = !file || FinishOutputFile(*file, true);
    // A failed finish overrides even a pass that ended well, which also keeps its timeline from
    // being stored below.
    if (!kept)
        outcome.result = kFailed;
    // Only a whole Data pass replaces the kept timeline. A listing, a stopped pass or a failed one
    // leaves the earlier timeline in place.
    if (!request.listing && outcome.result == kDone) {
        AppState().timeline.Keep(std::move(timeline), LogSource());
    }
    const std::string what = request.listing ? std::string("the filtered log listing")
                                             : Plural(transactions, "transaction", "transactions") + ", " +
                                                   Plural(rows, "row", "rows");
    if (!kept)
        outcome.statusLine = "Not written: " + request.fileName + " is left as it was";
    else if (file)
        outcome.statusLine = "Wrote " + request.fileName + ": " + what +
                             (request.listing ? "" : std::string(" as ") + ReportOutputText(choice.output)) +
                             Ending(outcome.result);
    else
        outcome.statusLine = "Report on the screen: " + what + Ending(outcome.result);
    return outcome;
}

CommandOutcome RecoverCommand(const RecoverChoice& choice)
{
    // RecoverTransaction takes no redo argument, so the program-wide flag has to be set before the
    // call.
    SetRedoFlag(choice.redo);
    const int outputKind = choice.outputKind == kSaveReport ? kReportFile : kReportSqlFile;
    cRecoverRun run;
    CommandOutcome outcome;
    outcome.result = RecoverTransaction(Connection(), SharedBlock().database.c_str(), choice.page, choice.row,
                                        DbObjects(), Susers(), choice.fileName, outputKind, &run);
    if (outcome.result == kDone) {
        char id[64];
        std::snprintf(id, sizeof id, "transaction %ld, %ld", static_cast<long>(choice.page),
                      static_cast<long>(choice.row));
        const char* as = outputKind == kReportFile ? "an audit report" : choice.redo ? "redo SQL" : "undo SQL";
        // Page 1200, row 7 with 3 rows, no redo and no end record found reads "transaction 1200, 7
        // (3 rows) as undo SQL, unclosed". Any result other than kDone leaves the line empty.
        outcome.statusLine = "Wrote " + choice.fileName + ": " + id + " (" +
                             Plural(static_cast<long>(run.rows), "row", "rows") + ") as " + as +
                             (run.endFound ? "" : ", unclosed");
    }
    return outcome;
}

CommandOutcome SaveCurrentPageCommand(const SaveChoice& choice)
{
    cSaveSummary saved;
    CommandOutcome outcome;
    outcome.result = SaveCurrentPageAndCount(choice.fileName, FormatOf(choice), saved);
    // A save that counted no page gets no line. One that stopped or failed after some pages still
    // gets its counts, with the ending that says so.
    if (saved.pages > 0)
        outcome.statusLine = SaveLine(choice.fileName, choice, saved, outcome.result);
    return outcome;
}

CommandOutcome SaveToEndCommand(const SaveChoice& choice)
{
    cSaveSummary saved;
    CommandOutcome outcome;
    {
        cPageOnDisplay onDisplay;
        outcome.result = SaveToEndAndCount(choice.fileName, FormatOf(choice), saved);
    }
    if (saved.pages > 0)
        outcome.statusLine = SaveLine(choice.fileName, choice, saved, outcome.result);
    return outcome;
}

bool PageHasContentToSave()
{
    if (PageContentToSave() > 0)
        return true;
    char text[160];
    std::snprintf(text, sizeof text, "Page %ld holds no rows and no text: there is nothing on it to save.",
                  static_cast<long>(CurrentPage().thispage()));
    CurrentUi().MessageBox(text, "", MsgButtons::Ok, MsgIcon::Information);
    return false;
}

bool TransactionIdIsValid(int32_t page, int32_t row)
{
    return CheckTransactionId(Connection(), SharedBlock().database.c_str(), page, row) == kDone;
}

namespace {

// The allocation map of the current database: the one read last, or read now (quietly,
// before the command that asks opens its progress window, so that its page reads are
// no part of that command's count). Null when it cannot be read.
std::shared_ptr<const cAllocationMap> QuietAllocationMap(bool readIfNeeded)
{
    ProgramAppState& state = AppState();
    if (std::shared_ptr<const cAllocationMap> kept = state.allocationMap.For(LogSource()))
        return kept;
    if (!readIfNeeded || BusyBits() != 0)
        return nullptr;
    auto read = std::make_shared<cAllocationMap>();
    // A stopped read is dropped as well: it holds only the units read so far, and its totals would
    // come out too low.
    if (ReadAllocationMap(*read) != kDone)
        return nullptr;
    state.allocationMap.Keep(read, LogSource());
    return read;
}

}  // namespace

long LogPagesToRead()
{
    // In log-file mode the page index already gives the count, so no allocation map is needed.
    if (LogFileMode())
        return static_cast<long>(PageIndex().size());
    std::shared_ptr<const cAllocationMap> map = QuietAllocationMap(true);
    return map ? map->PagesUsed(kSyslogsObjectId) : 0;
}

long PagesToSaveToEnd()
{
    std::shared_ptr<const cAllocationMap> map = QuietAllocationMap(true);
    if (!map)
        return 0;
    const std::vector<std::string>& names = Document().selectedObjectNames;
    // Without a selection the count is narrowed to the object and the index of the page on
    // display. With one, only extents of index id 0 count for each object, and a name the catalog
    // does not find adds nothing.
    if (names.empty())
        return map->PagesUsed(CurrentPage().objid(), CurrentPage().indid());
    long pages = 0;
    cDbObjectArray& catalog = DbObjects();
    // The lookups by name can move the shared cursor, so it is saved here and restored after the
    // loop; otherwise a mere estimate would change the catalog's current entry.
    const int cursor = catalog.cursor;
    for (const std::string& name : names)
        if (const cDbObject* o = catalog.FindByName(name))
            pages += map->PagesUsed(o->id, 0);
    catalog.cursor = cursor;
    return pages;
}

long KnownPagesInUse(int32_t objid, int indid)
{
    // False means that no read is started. A result of 0 can therefore mean either that no map is
    // kept or that the index has no pages in use.
    std::shared_ptr<const cAllocationMap> map = QuietAllocationMap(false);
    return map ? map->PagesUsed(objid, indid) : 0;
}

std::shared_ptr<const cAllocationMap> AllocationMapCommand(bool reread)
{
    ProgramAppState& state = AppState();
    // The kept map is tried before the busy check, so it can still be shown while another command
    // runs.
    if (!reread)
        if (std::shared_ptr<const cAllocationMap> kept = state.allocationMap.For(LogSource()))
            return kept;
    if (BusyBits() != 0)
        return nullptr;
    auto map = std::make_shared<cAllocationMap>();
    Result result;
    {
        cProgressDialog progress(kBusyAllocationMap, "Allocation Map", "Reading the allocation pages");
        const int32_t pages = DatabaseDescriptor().databasePages;
        // Rounds up to whole allocation units of 256 pages: 1000 pages give 4 units, 1024 also 4,
        // and 1025 give 5. The total is 0 when the size is not known.
        progress.SetTotal(pages > 0 ? (pages + kAllocationUnit - 1) / kAllocationUnit : 0);
        result = ReadAllocationMap(*map);
    }
    // An unfinished map is discarded, and a map kept earlier stays as it was.
    if (result != kDone)
        return nullptr;
    state.allocationMap.Keep(map, LogSource());
    return map;
}

std::shared_ptr<const cActivityTimeline> CurrentTimeline()
{
    return AppState().timeline.For(LogSource());
}

std::shared_ptr<const cActivityTimeline> TimelineCommand(bool ownPass)
{
    if (!ownPass)
        if (std::shared_ptr<const cActivityTimeline> current = CurrentTimeline())
            return current;
    if (BusyBits() != 0)
        return nullptr;
    // The total must be taken before the progress window opens. It may need to read the allocation
    // map, and that read is refused once the window has set its busy bit.
    const long total = LogPagesToRead();
    auto timeline = std::make_shared<cActivityTimeline>();
    Result result;
    {
        cProgressDialog progress(kBusyTimeline, "Activity Timeline", "Reading the log");
        progress.SetTotal(total);
        result = RunTimelinePass(*timeline);
    }
    // Only a whole pass is kept, so a stopped one cannot pass for the activity of the entire log.
    if (result != kDone)
        return nullptr;
    AppState().timeline.Keep(timeline, LogSource());
    return timeline;
}

CatalogView CurrentCatalogView()
{
    CatalogView view;
    view.databases = DatabaseList();
    view.database = SharedBlock().database.str();
    view.pageNumber = SharedBlock().currentPage;
    cDbObjectArray& objects = DbObjects();
    {
        const cPage& page = CurrentPage();
        const int cursor = objects.cursor;
        const uint8_t indid = page.indid();
        // Log and allocation pages leave pageObject empty, as does a page whose object the catalog
        // does not hold. The lookup may move the cursor, which is put back below.
        if (page.objid() != kSyslogsObjectId && !page.IsAllocationPage())
            if (const cDbObject* o = objects.FindById(page.objid(), CatalogIndexId(indid)))
                view.pageObject = o->owner + "." + o->name;
        objects.cursor = cursor;
    }
    for (std::size_t i = 0; i < objects.size(); ++i)
        view.objects.push_back({objects[i].owner, objects[i].name, objects[i].IsTableEntry()});
    for (const cSuser& user : Susers())
        view.users.push_back(user.name);
    // The lookups ask the live user list and catalog at each call, while the lists in the view are
    // copies made now. After a reload the two can differ, so a view should be made afresh for each
    // dialog.
    view.findUser = [](const std::string& name) { return Susers().FindUserByName(name) != nullptr; };
    view.findObject = [](const std::string& name) { return DbObjects().FindByName(name) != nullptr; };
    // A time the library would silently turn into another date is no valid time either.
    view.isDateText = [](const std::string& text) { return IsReportTime(text); };
    view.convertDate = ConvertDate;
    return view;
}
