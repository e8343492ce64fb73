// --recover PAGE,ROW: one transaction, named by the page and row of its begin record,
// as undo SQL (the default), redo SQL or a report file.
#include "cli/standard_output.h"
#include "cli/tool_modes.h"

#include "log/json_output.h"
#include "log/recover_transaction.h"
#include "log/report_criteria.h"
#include "log/report_state.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/progress.h"
#include "base/shared_block.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// JSON: the transaction is recovered into memory first, so that the header line and
// the transaction go out together, and only when the recovery succeeded.
int RecoverJson(const ReportToolOptions& options, const char* database)
{
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&data, &size);
    if (!memory)
        return 0;
    int result;
    {
        cOutputFile buffer(memory, "the recovered transaction");
        result = RecoverTransactionTo(Connection(), database, options.recoverPage, options.recoverRow, DbObjects(),
                                      Susers(), buffer, kReportJson);
        if (!buffer.Close() && result == 1)
            result = ReportWriteFailure(buffer);
    }
    std::fclose(memory);
    const std::unique_ptr<char, decltype(&std::free)> owned(data, &std::free);
    if (result != 1)
        return result;
    return WriteWholeOutput(options.outputFile, JsonStreamHeader() + std::string(data, size));
}

}  // namespace

int RunRecoverMode(const ReportToolOptions& options, ToolUi&)
{
    const int outputKind = options.output == ToolOutput::Report ? kReportFile : kReportSqlFile;
    SetRedoFlag(options.output == ToolOutput::Redo ? 1 : 0);
    const char* database = SharedBlock().database.c_str();
    cProgressDialog progress(kBusyRecover, "", "Recover Transaction");
    int result;
    if (options.format == ToolFormat::Json) {
        result = RecoverJson(options, database);
    } else if (options.outputFile == "-") {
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
