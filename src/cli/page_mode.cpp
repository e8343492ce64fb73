// --page N: what the panes would show for page N.
#include "cli/standard_output.h"
#include "cli/tool_modes.h"

#include "app/display_page.h"
#include "app/page_json.h"
#include "log/json_output.h"

#include <cstdint>
#include <iostream>

int RunPageMode(const ReportToolOptions& options, ToolUi&)
{
    if (options.pageNumber < INT32_MIN || options.pageNumber > INT32_MAX) {
        std::cerr << "tessarok-report: --page " << options.pageNumber << " is not a page number\n";
        return 2;
    }
    if (options.format == ToolFormat::Json) {
        std::string page = JsonStreamHeader();
        if (!AppendPageJson(static_cast<int32_t>(options.pageNumber), page))
            return 1;
        return ExitStatusOf(WriteWholeOutput(options.outputFile, page));
    }
    const int written = WritePageDisplay(static_cast<int32_t>(options.pageNumber), std::cout);
    std::cout.flush();
    return written == 1 && std::cout ? 0 : 1;
}
