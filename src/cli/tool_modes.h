// The modes of tessarok-report, each run after the connection (and the dump file, when
// one is given) is open. Each returns the exit status: 0 done, 1 failed, 2 usage error
// (bad criteria), 3 stopped, 4 (a report or recovery) finished over damaged records.
#pragma once

#include "cli/report_options.h"
#include "cli/tool_ui.h"

int RunReportMode(const ReportToolOptions& options, ToolUi& ui);   // --data, --syslogs, --stats
int RunRecoverMode(const ReportToolOptions& options, ToolUi& ui);  // --recover
int RunSaveMode(const ReportToolOptions& options, ToolUi& ui);     // --save
int RunPageMode(const ReportToolOptions& options, ToolUi& ui);     // --page
// --dump: opens the dump file as Read Log from File does; false ends the run with 1.
bool OpenDumpForTool(const ReportToolOptions& options, ToolUi& ui);
