// --page N: what the panes would show for page N.
#include "cli/tool_modes.h"

#include "app/display_page.h"

#include <cstdint>
#include <iostream>

int RunPageMode(const ReportToolOptions& options, ToolUi&)
{
    if (options.pageNumber < INT32_MIN || options.pageNumber > INT32_MAX) {
        std::cerr << "tessarok-report: --page " << options.pageNumber << " is not a page number\n";
        return 2;
    }
    const int written = WritePageDisplay(static_cast<int32_t>(options.pageNumber), std::cout);
    std::cout.flush();
    return written == 1 && std::cout ? 0 : 1;
}
