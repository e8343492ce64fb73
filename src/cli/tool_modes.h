// The modes of tessarok-report, each run after the connection (and the dump file, when
// one is given) is open. Each opens the run's output when its own checks are done and
// returns the exit status; main ends the output by it.
#pragma once

#include "cli/report_options.h"
#include "cli/tool_output.h"
#include "cli/tool_ui.h"

int RunReportMode(const ReportToolOptions& options, ToolUi& ui, cToolRun& run);   // --data, --syslogs, --stats
int RunRecoverMode(const ReportToolOptions& options, ToolUi& ui, cToolRun& run);  // --recover
int RunSaveMode(const ReportToolOptions& options, ToolUi& ui, cToolRun& run);     // --save
int RunPageMode(const ReportToolOptions& options, ToolUi& ui, cToolRun& run);     // --page
// --dump: opens the dump file as Read Log from File does; false ends the run with 1.
bool OpenDumpForTool(const ReportToolOptions& options, ToolUi& ui);
