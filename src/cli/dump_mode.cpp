// --dump FILE: the dump's log in place of the server's for whatever mode runs next.
#include "cli/tool_modes.h"

#include "pages/log_file.h"

bool OpenDumpForTool(const ReportToolOptions& options, ToolUi&)
{
    // The messages of a file that cannot be read went to standard error; the run ends
    // there rather than going on over the server's log.
    return EnterLogFileMode(options.dumpFile) == 1;
}
