// --save NAME[,NAME...]: Save to End for those objects, one after the other into one
// file, as delete statements (--undo, the default), insert statements (--redo),
// spreadsheet text (--prn) or bulk-copy text (--bcp).
#include "cli/tool_modes.h"

#include "log/save_data.h"
#include "base/document.h"
#include "base/progress.h"

namespace {

SaveFormat FormatOf(ToolOutput output)
{
    switch (output) {
    case ToolOutput::Prn: return {kOutputSpreadsheet, false};
    case ToolOutput::Bcp: return {kOutputBulkCopy, false};
    case ToolOutput::Redo: return {kOutputSql, true};
    default: return {kOutputSql, false};
    }
}

}  // namespace

int RunSaveMode(const ReportToolOptions& options, ToolUi&, cToolRun& run)
{
    const SaveFormat format = FormatOf(options.output);
    cOutputFile* output = run.OpenOutput(format.outputKind == kOutputSql ? OutputLayout::Sql : OutputLayout::Text);
    if (!output)
        return kExitFailed;
    Document().selectedObjectNames = options.saveNames;
    cProgressDialog progress(kBusySaveToEnd, "", "Saving data to end");
    return ExitStatusOf(SaveToEndTo(*output, format));
}
