/*
 * Fills the two structures through which the windowed program reaches the core: the start-up hooks
 * with their command table, and the catalog view for the dialogs. Building the hooks only stores
 * functions; connecting, reading and reporting happen when an entry is called. The command entries
 * turn a dialog's choice into the core's own kinds and pass it on. The catalog view is mixed: its
 * lists are copied when it is built, while its lookups ask the program state at each call.
 */
#include "shell/gui/core_wiring.h"

#include "log/recover_transaction.h"
#include "log/report_state.h"
#include "log/run_report.h"
#include "log/save_data.h"
#include "log/time_text.h"
#include "pages/hex_dump.h"
#include "pages/log_file.h"
#include "pages/navigation.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "shell/display_page.h"
#include "shell/shared_block.h"

namespace {

// Writes out only after both the form check and the conversion succeed, so a refused text leaves
// the caller's value as it was.
bool ConvertDate(const std::string& text, DateValue& out)
{
    dblib::DateTime value{};
    if (!IsReportTime(text) || !ConvertDateText(text, value))
        return false;
    out.days = value.days;
    out.time = value.ticks;
    return true;
}

void RunReportCommand(ReportMode mode, const ReportChoice& choice)
{
    ReportRequest request;
    request.transactionKind = choice.transactionKind;
    // Both SQL outputs give the same kind; the direction travels in choice.redo alone, so the
    // caller has to set that flag to match. There is no default: a new ReportOutput value needs
    // its own case, or outputKind keeps its initial value.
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
    RunReport(request);
}

// Recover (and Save on a log page): the transaction named in the Recover dialog, as a
// report file or as SQL with the dialog's redo flag.
void RecoverCommand(const RecoverChoice& choice)
{
    // RecoverTransaction has no redo parameter, so the flag has to be set before the call.
    SetRedoFlag(choice.redo);
    const int outputKind = choice.outputKind == kSaveReport ? kReportFile : kReportSqlFile;
    RecoverTransaction(Connection(), SharedBlock().database.c_str(), choice.page, choice.row, DbObjects(), Susers(),
                       choice.fileName, outputKind);
}

// The File Save Type dialog's choice as the savers take it.
SaveFormat FormatOf(const SaveChoice& choice)
{
    // The insert-statement choice counts only for SQL, which also takes every kind not listed
    // here.
    switch (choice.outputKind) {
    case kSavePrn: return {kOutputSpreadsheet, false};
    case kSaveBcp: return {kOutputBulkCopy, false};
    default: return {kOutputSql, choice.insertStatements};
    }
}

}  // namespace

CatalogView CurrentCatalogView()
{
    CatalogView view;
    view.databases = DatabaseList();
    const cDbObjectArray& objects = DbObjects();
    for (std::size_t i = 0; i < objects.size(); ++i)
        view.objects.push_back({objects[i].owner, objects[i].name, objects[i].IsTableEntry()});
    for (const cSuser& user : Susers())
        view.users.push_back(user.name);
    // The lookups capture nothing and so stay usable after this function returns. If the catalog
    // is reloaded while a view is held, they answer from the new one and the copied lists still
    // show the old.
    view.findUser = [](const std::string& name) { return Susers().FindUserByName(name) != nullptr; };
    view.findObject = [](const std::string& name) { return DbObjects().FindByName(name) != nullptr; };
    // A time the library would silently turn into another date is no valid time either.
    view.isDateText = [](const std::string& text) { return IsReportTime(text); };
    view.convertDate = ConvertDate;
    return view;
}

StartupHooks MakeStartupHooks()
{
    StartupHooks hooks;
    // Only a result of exactly 1 counts as connected.
    hooks.connect = [] { return Connect() == 1; };
    hooks.walkToEnd = [] { WalkToEnd(Connection(), SharedBlock().database.c_str()); };
    hooks.installAfterFrame = InstallWalkToEndHook;
    // DisplayPage's result is dropped, so the frame is not told of a failed read.
    hooks.core.displayPage = [](int read) { DisplayPage(read); };
    hooks.core.firstPage = OnFirstPage;
    hooks.core.nextPage = OnNextPage;
    hooks.core.prevPage = OnPrevPage;
    hooks.core.lastPage = OnLastPage;
    hooks.core.syslogsView = OnViewSyslogs;
    hooks.core.goToPage = [](int32_t page) { OnSpecificPage(page); };
    hooks.core.goToObject = [] { OnObject(); };
    hooks.core.runReport = RunReportCommand;
    hooks.core.readLogFromFile = [](const std::string& name) { ReadLogFromFile(name); };
    hooks.core.readLogFromServer = [] { ReadLogFromServer(); };
    hooks.core.hexDump = [] { HexDumpCurrentPage(); };
    hooks.core.recoverTransaction = RecoverCommand;
    hooks.core.saveCurrentPage = [](const SaveChoice& c) { SaveCurrentPage(c.fileName, FormatOf(c)); };
    hooks.core.saveToEnd = [](const SaveChoice& c) { SaveToEnd(c.fileName, FormatOf(c)); };
    // Stores the function, not its result: each call copies the lists afresh.
    hooks.core.catalog = CurrentCatalogView;
    hooks.core.changeDatabase = [](const std::string& name) { ChangeDatabase(name.c_str()); };
    return hooks;
}
