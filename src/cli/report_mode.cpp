// --data and --syslogs: the Report commands with the criteria of the command line.
// The criteria are checked as the Report dialog checks them, with its texts, before
// anything is written: a typing error must never give an empty report that looks like
// a clean audit.
#include "cli/standard_output.h"
#include "cli/tool_modes.h"

#include "log/json_output.h"
#include "log/log_statistics.h"
#include "log/output_file.h"
#include "log/run_report.h"
#include "log/time_text.h"
#include "base/document.h"
#include "base/errors.h"
#include "base/progress.h"
#include "base/ui.h"

#include <cstdio>
#include <iostream>
#include <algorithm>
#include <memory>
#include <thread>

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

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
    r.jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (o.format == ToolFormat::Json) {
        r.outputKind = kReportJson;
        if (r.fileName.empty())
            r.fileName = "-";
    }
    if (o.mode == ToolMode::Stats) {
        // The statistics cover every outcome; the other criteria narrow them.
        r.outputKind = kReportStatisticsOnly;
        r.transactionKind = kAllTransactions;
    }
    r.userNames = o.users;
    r.objectNames = o.tables;
    r.startTime = o.start.value_or("");
    r.endTime = o.end.value_or("");
    return r;
}

// The checks of the Report dialog: every time a valid time, every name in the catalog,
// the end after the start (a bound not given takes its default).
bool CriteriaValid(const ReportToolOptions& o, const ReportRequest& r)
{
    for (const std::optional<std::string>* time : {&o.start, &o.end}) {
        if (*time && !IsReportTime(**time)) {
            CurrentUi().MessageBox(**time + " isn't a valid Time", "", MsgButtons::Ok, MsgIcon::Warning);
            return false;
        }
    }
    ReportCriteria criteria;
    return MakeCriteria(r, criteria);
}

// The output of the statistics: standard output, or the -o file.
std::unique_ptr<cOutputFile> OpenOutput(const std::string& fileName)
{
    if (fileName.empty() || fileName == "-")
        return std::make_unique<cOutputFile>(stdout, "standard output");
    return CreateOutputFile(fileName);
}

// --stats: the pass writes nothing; the statistics go out when it has read the whole
// log (figures of a pass that stopped or failed would pass for the whole log's).
int RunStatistics(ReportRequest request, const ReportToolOptions& o)
{
    std::unique_ptr<cOutputFile> out = OpenOutput(o.outputFile);
    if (!out)
        return kExitFailed;
    cLogStatistics statistics;
    request.statistics = &statistics;
    int result;
    {
        cProgressDialog progress(kBusyReportData, "Reporting on User Tables:", "Statistics");
        result = RunReportTo(request, nullptr);
    }
    if (result == 1) {
        if (o.format == ToolFormat::Json)
            out->Write(JsonStreamHeader() + StatisticsJson(statistics));
        else
            out->Write(StatisticsText(statistics));
    }
    if (!out->Close() && result == 1)
        result = ReportWriteFailure(*out);
    return ExitStatusOf(result);
}

}  // namespace

int RunReportMode(const ReportToolOptions& options, ToolUi& ui)
{
    const ReportRequest request = MakeRequest(options);
    if (!CriteriaValid(options, request))
        return kExitUsage;
    if (options.mode == ToolMode::Stats)
        return RunStatistics(request, options);

    std::unique_ptr<cOutputFile> file;
    if (request.outputKind != kReportScreen) {
        if (request.fileName == "-") {
            file = std::make_unique<cOutputFile>(stdout, "standard output");
        } else {
            file = CreateOutputFile(request.fileName);
            if (!file)
                return kExitFailed;
        }
        if (request.outputKind == kReportJson)
            file->Write(JsonStreamHeader());
    }

    const bool data = !request.listing;
    std::string text = "Committed Transactions";
    if (!request.objectNames.empty()) {
        text.clear();
        for (const std::string& name : request.objectNames)
            text += (text.empty() ? "" : ", ") + name;
    } else if (request.transactionKind == kAllTransactions) {
        text = "All Transactions";
    }
    int result;
    {
        cProgressDialog progress(data ? kBusyReportData : kBusyReportSyslogs,
                                 data ? "Reporting on User Tables:" : "Reporting on System Tables:", text);
        result = RunReportTo(request, file.get());
    }
    if (!file) {
        ui.FinishScreenOutput(Document().body);
        std::cout.flush();
        if (!std::cout) {
            ReportErrorText("Writing standard output failed\nThe output is incomplete.\n");
            return kExitFailed;
        }
    }
    return PassExitStatus(result);
}
