#include "app/commands.h"

#include "base/shared_block.h"
#include "log/recover_transaction.h"
#include "log/report_state.h"
#include "log/run_report.h"
#include "log/save_data.h"
#include "log/time_text.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"

namespace {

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
    switch (choice.outputKind) {
    case kSavePrn: return {kOutputSpreadsheet, false};
    case kSaveBcp: return {kOutputBulkCopy, false};
    default: return {kOutputSql, choice.insertStatements};
    }
}

}  // namespace

void RunReportCommand(ReportMode mode, const ReportChoice& choice)
{
    ReportRequest request;
    request.transactionKind = choice.transactionKind;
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

void RecoverCommand(const RecoverChoice& choice)
{
    SetRedoFlag(choice.redo);
    const int outputKind = choice.outputKind == kSaveReport ? kReportFile : kReportSqlFile;
    RecoverTransaction(Connection(), SharedBlock().database.c_str(), choice.page, choice.row, DbObjects(), Susers(),
                       choice.fileName, outputKind);
}

void SaveCurrentPageCommand(const SaveChoice& choice)
{
    SaveCurrentPage(choice.fileName, FormatOf(choice));
}

void SaveToEndCommand(const SaveChoice& choice)
{
    SaveToEnd(choice.fileName, FormatOf(choice));
}

CatalogView CurrentCatalogView()
{
    CatalogView view;
    view.databases = DatabaseList();
    const cDbObjectArray& objects = DbObjects();
    for (std::size_t i = 0; i < objects.size(); ++i)
        view.objects.push_back({objects[i].owner, objects[i].name, objects[i].IsTableEntry()});
    for (const cSuser& user : Susers())
        view.users.push_back(user.name);
    view.findUser = [](const std::string& name) { return Susers().FindUserByName(name) != nullptr; };
    view.findObject = [](const std::string& name) { return DbObjects().FindByName(name) != nullptr; };
    // A time the library would silently turn into another date is no valid time either.
    view.isDateText = [](const std::string& text) { return IsReportTime(text); };
    view.convertDate = ConvertDate;
    return view;
}
