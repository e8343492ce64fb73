// --recover PAGE,ROW: one transaction, named by the page and row of its begin record,
// as undo SQL (the default), redo SQL or a report file.
#include "cli/standard_output.h"
#include "cli/tool_modes.h"

#include "log/recover_transaction.h"
#include "log/report_criteria.h"
#include "log/report_state.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/progress.h"
#include "base/shared_block.h"

int RunRecoverMode(const ReportToolOptions& options, ToolUi&)
{
    const int outputKind = options.output == ToolOutput::Report ? kReportFile : kReportSqlFile;
    SetRedoFlag(options.output == ToolOutput::Redo ? 1 : 0);
    const char* database = SharedBlock().database.c_str();
    cProgressDialog progress(kBusyRecover, "", "Recover Transaction");
    int result;
    if (options.outputFile == "-") {
        result = WriteToStandardOutput([&](cOutputFile& out) {
            return RecoverTransactionTo(Connection(), database, options.recoverPage, options.recoverRow, DbObjects(),
                                        Susers(), out, outputKind);
        });
    } else {
        result = RecoverTransaction(Connection(), database, options.recoverPage, options.recoverRow, DbObjects(),
                                    Susers(), options.outputFile, outputKind);
    }
    return PassExitStatus(result);
}
