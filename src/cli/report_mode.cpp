// --data and --syslogs: the Report commands with the criteria of the command line.
// The criteria are checked as the Report dialog checks them, with its texts, before
// anything is written: a typing error must never give an empty report that looks like
// a clean audit.
#include "cli/standard_output.h"
#include "cli/tool_modes.h"

#include "log/output_file.h"
#include "log/run_report.h"
#include "log/time_text.h"
#include "base/document.h"
#include "base/errors.h"
#include "base/progress.h"
#include "base/ui.h"

#include <cstdio>
#include <iostream>
#include <memory>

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

}  // namespace

int RunReportMode(const ReportToolOptions& options, ToolUi& ui)
{
    const ReportRequest request = MakeRequest(options);
    if (!CriteriaValid(options, request))
        return kExitUsage;

    std::unique_ptr<cOutputFile> file;
    if (request.outputKind != kReportScreen) {
        if (request.fileName == "-") {
            file = std::make_unique<cOutputFile>(stdout, "standard output");
        } else {
            file = CreateOutputFile(request.fileName);
            if (!file)
                return kExitFailed;
        }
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
