// --data, --syslogs and --stats: the Report commands with the criteria of the command
// line. The criteria are checked as the Report dialog checks them, with its texts, before
// anything is written: a typing error must never give an empty report that looks like
// a clean audit.
#include "cli/tool_modes.h"

#include "base/document.h"
#include "base/progress.h"
#include "base/ui.h"
#include "log/json_output.h"
#include "log/log_statistics.h"
#include "log/run_report.h"

#include <algorithm>
#include <thread>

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
    if (o.format == ToolFormat::Json)
        r.outputKind = kReportJson;
    if (o.mode == ToolMode::Stats) {
        // The statistics cover every outcome; the other criteria narrow them.
        r.outputKind = kReportStatisticsOnly;
        r.transactionKind = kAllTransactions;
    }
    r.userNames = o.users;
    r.objectNames = o.tables;
    r.startTime = o.start.value_or("");
    r.endTime = o.end.value_or("");
    r.jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return r;
}

// --stats: the pass writes nothing; the statistics go out when it has read the whole
// log (figures of a pass that stopped or failed would pass for the whole log's).
int RunStatistics(ReportRequest request, const ReportToolOptions& o, cToolRun& run)
{
    cOutputFile* out = run.OpenOutput(o.format == ToolFormat::Json ? OutputLayout::Json : OutputLayout::Text);
    if (!out)
        return kExitFailed;
    cLogStatistics statistics;
    request.statistics = &statistics;
    Result result;
    {
        cProgressDialog progress(kBusyReportData, "Reporting on User Tables:", "Statistics");
        result = RunReportTo(request, nullptr);
    }
    if (result == kDone) {
        if (o.format == ToolFormat::Json)
            out->Write(JsonStreamHeader() + StatisticsJson(statistics));
        else
            out->Write(StatisticsText(statistics));
    }
    return PassExitStatus(result);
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
    if (options.mode == ToolMode::Stats)
        return RunStatistics(request, options, run);
    const bool screen = request.outputKind == kReportScreen;
    cOutputFile* output = run.OpenOutput(request.outputKind == kReportSqlFile ? OutputLayout::Sql
                                         : request.outputKind == kReportJson ? OutputLayout::Json
                                                                             : OutputLayout::Text);
    if (!output)
        return kExitFailed;
    if (request.outputKind == kReportJson)
        output->Write(JsonStreamHeader());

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
    Result result;
    {
        cProgressDialog progress(data ? kBusyReportData : kBusyReportSyslogs,
                                 data ? "Reporting on User Tables:" : "Reporting on System Tables:", text);
        result = RunReportTo(request, screen ? nullptr : output);
    }
    if (screen)
        ui.FinishScreenOutput(Document().body);
    ui.SetScreenOutput(nullptr);
    return PassExitStatus(result);
}
