// --data and --syslogs: the Report commands with the criteria of the command line.
// The criteria are checked as the Report dialog checks them, with its texts, before
// anything is written: a typing error must never give an empty report that looks like
// a clean audit.
#include "cli/tool_modes.h"

#include "log/run_report.h"
#include "shell/document.h"
#include "shell/progress.h"
#include "shell/ui.h"

namespace {

ReportRequest MakeRequest(const ReportToolOptions& o)
{
    ReportRequest r;
    r.listing = o.mode == ToolMode::Syslogs;
    r.transactionKind = r.listing || o.all ? kAllTransactions : kCommittedOnly;
    switch (o.output) {
    case ToolOutput::Report: r.outputKind = kReportFile; break;
    case ToolOutput::Undo: r.outputKind = kReportSqlFile; break;
    case ToolOutput::Redo:
        r.outputKind = kReportSqlFile;
        r.redo = 1;
        break;
    default: r.outputKind = kReportScreen; break;
    }
    r.fileName = o.outputFile;
    r.userNames = o.users;
    r.objectNames = o.tables;
    r.startTime = o.start.value_or("");
    r.endTime = o.end.value_or("");
    return r;
}

}  // namespace

int RunReportMode(const ReportToolOptions& options, ToolUi& ui, cToolRun& run)
{
    const ReportRequest request = MakeRequest(options);
    CriteriaTexts texts = TextsOf(request);
    texts.startTime = options.start;  // a time given empty is refused, not taken for none
    texts.endTime = options.end;
    if (const std::string refusal = ValidateCriteria(texts, ProgramCriteriaLookups()); !refusal.empty()) {
        ui.MessageBox(refusal, "", MsgButtons::Ok, MsgIcon::Warning);
        return kExitUsage;
    }
    const bool screen = request.outputKind == kReportScreen;
    cOutputFile* output = run.OpenOutput(request.outputKind == kReportSqlFile ? OutputLayout::Sql : OutputLayout::Text);
    if (!output)
        return kExitFailed;

    const bool data = !request.listing;
    std::string text = "Committed Transactions";
    if (!request.objectNames.empty()) {
        text.clear();
        for (const std::string& name : request.objectNames)
            text += (text.empty() ? "" : ", ") + name;
    } else if (request.transactionKind == kAllTransactions) {
        text = "All Transactions";
    }
    ui.SetScreenOutput(screen ? output : nullptr);
    int result;
    {
        cProgressDialog progress(data ? kBusyReportData : kBusyReportSyslogs,
                                 data ? "Reporting on User Tables:" : "Reporting on System Tables:", text);
        result = RunReportTo(request, screen ? nullptr : output);
    }
    if (screen)
        ui.FinishScreenOutput(Document().body);
    ui.SetScreenOutput(nullptr);
    return ExitStatusOf(result);
}
