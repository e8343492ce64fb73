// --recover PAGE,ROW: one transaction, named by the page and row of its begin record,
// as undo SQL (the default), redo SQL or a report file.
#include "cli/tool_modes.h"

#include "log/recover_transaction.h"
#include "log/report_criteria.h"
#include "log/report_state.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "shell/progress.h"
#include "shell/shared_block.h"

int RunRecoverMode(const ReportToolOptions& options, ToolUi&, cToolRun& run)
{
    const int outputKind = options.output == ToolOutput::Report ? kReportFile : kReportSqlFile;
    SetRedoFlag(options.output == ToolOutput::Redo ? 1 : 0);
    cOutputFile* output = run.OpenOutput(outputKind == kReportFile ? OutputLayout::Text : OutputLayout::Sql);
    if (!output)
        return kExitFailed;
    cProgressDialog progress(kBusyRecover, "", "Recover Transaction");
    return ExitStatusOf(RecoverTransactionTo(Connection(), SharedBlock().database.c_str(), options.recoverPage,
                                             options.recoverRow, DbObjects(), Susers(), *output, outputKind));
}
