// --page N: what the panes would show for page N, whole.
#include "cli/tool_modes.h"

#include "shell/display_page.h"

#include <cstdint>
#include <iostream>
#include <sstream>

int RunPageMode(const ReportToolOptions& options, ToolUi&, cToolRun& run)
{
    if (options.pageNumber < INT32_MIN || options.pageNumber > INT32_MAX) {
        std::cerr << "tessarok-report: --page " << options.pageNumber << " is not a page number\n";
        return kExitUsage;
    }
    std::ostringstream display;
    if (WritePageDisplay(static_cast<int32_t>(options.pageNumber), display) != 1)
        return kExitFailed;
    cOutputFile* output = run.OpenOutput(OutputLayout::Text);
    if (!output)
        return kExitFailed;
    output->Write(display.str());
    return output->Failed() ? kExitFailed : kExitDone;
}
