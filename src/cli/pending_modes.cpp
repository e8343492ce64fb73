// Modes whose core operations have not been built yet. Each ends the run with status 1
// and says so; none pretends to have done its work. A mode's own file replaces its entry.
#include "cli/tool_modes.h"

#include <iostream>

namespace {

int NotYetAvailable(const char* mode)
{
    std::cerr << "tessarok-report: " << mode << " is not available in this build\n";
    return 1;
}

}  // namespace

int RunRecoverMode(const ReportToolOptions&, ToolUi&) { return NotYetAvailable("--recover"); }
int RunSaveMode(const ReportToolOptions&, ToolUi&) { return NotYetAvailable("--save"); }
