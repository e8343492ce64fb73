// --save NAME[,NAME...]: Save to End for those objects, one after the other into one
// file, as delete statements (--undo, the default), insert statements (--redo),
// spreadsheet text (--prn) or bulk-copy text (--bcp).
#include "cli/standard_output.h"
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

int RunSaveMode(const ReportToolOptions& options, ToolUi&)
{
    const SaveFormat format = FormatOf(options.output);
    Document().selectedObjectNames = options.saveNames;
    cProgressDialog progress(kBusySaveToEnd, "", "Saving data to end");
    int result;
    if (options.outputFile == "-")
        result = WriteToStandardOutput([&](cOutputFile& out) { return SaveToEndTo(out, format); });
    else
        result = SaveToEnd(options.outputFile, format);
    return ExitStatusOf(result);
}
