// --recover PAGE,ROW: one transaction, named by the page and row of its begin record,
// as undo SQL (the default), redo SQL, a report file or a JSON line.
#include "cli/tool_modes.h"

#include "base/progress.h"
#include "base/shared_block.h"
#include "log/json_output.h"
#include "log/recover_transaction.h"
#include "log/report_criteria.h"
#include "log/report_state.h"
#include "server/catalog.h"
#include "server/connection.h"

int RunRecoverMode(const ReportToolOptions& options, ToolUi&, cToolRun& run)
{
    const bool json = options.format == ToolFormat::Json;
    const int outputKind = json ? kReportJson : options.output == ToolOutput::Report ? kReportFile : kReportSqlFile;
    SetRedoFlag(options.output == ToolOutput::Redo ? 1 : 0);
    const char* database = SharedBlock().database.c_str();
    if (json) {
        // Recovered into memory first, so that the header line and the transaction go out
        // together, and only when the recovery succeeded.
        std::string recovered;
        Result result;
        {
            cProgressDialog progress(kBusyRecover, "", "Recover Transaction");
            cOutputFile memory(recovered);
            result = RecoverTransactionTo(Connection(), database, options.recoverPage, options.recoverRow,
                                          DbObjects(), Susers(), memory, outputKind);
        }
        if (result != kDone)
            return PassExitStatus(result);
        cOutputFile* output = run.OpenOutput(OutputLayout::Json);
        if (!output)
            return kExitFailed;
        output->Write(JsonStreamHeader() + recovered);
        return PassExitStatus(result);
    }
    cOutputFile* output = run.OpenOutput(outputKind == kReportFile ? OutputLayout::Text : OutputLayout::Sql);
    if (!output)
        return kExitFailed;
    cProgressDialog progress(kBusyRecover, "", "Recover Transaction");
    return PassExitStatus(RecoverTransactionTo(Connection(), database, options.recoverPage, options.recoverRow,
                                               DbObjects(), Susers(), *output, outputKind));
}
