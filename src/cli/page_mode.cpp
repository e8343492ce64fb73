// --page N: what the panes would show for page N, whole (or the page as one JSON object).
#include "cli/tool_modes.h"

#include "app/display_page.h"
#include "app/page_json.h"
#include "log/json_output.h"

#include <cstdint>
#include <iostream>
#include <sstream>

// Builds the whole text of one page in memory, as JSON or as the pane display, and only then asks
// the run for an output, so a page that cannot be made fails before OpenOutput is called. A number
// outside the 32-bit range is refused first as a usage error, which keeps both casts to int32_t
// exact.
int RunPageMode(const ReportToolOptions& options, ToolUi&, cToolRun& run)
{
    if (options.pageNumber < INT32_MIN || options.pageNumber > INT32_MAX) {
        std::cerr << "tessarok-report: --page " << options.pageNumber << " is not a page number\n";
        return kExitUsage;
    }
    std::string text;
    if (options.format == ToolFormat::Json) {
        text = JsonStreamHeader();
        if (!AppendPageJson(static_cast<int32_t>(options.pageNumber), text))
            return kExitFailed;
    } else {
        std::ostringstream display;
        if (WritePageDisplay(static_cast<int32_t>(options.pageNumber), display) != 1)
            return kExitFailed;
        text = display.str();
    }
    cOutputFile* output = run.OpenOutput(options.format == ToolFormat::Json ? OutputLayout::Json : OutputLayout::Text);
    if (!output)
        return kExitFailed;
    output->Write(text);
    // A failed write is learned from the output's state, not from the Write call.
    return output->Failed() ? kExitFailed : kExitDone;
}
