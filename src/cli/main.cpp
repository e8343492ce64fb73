// tessarok-report: the report pass, recovery, saves and page display without windows.
#include "cli/overlay_profile.h"
#include "cli/report_options.h"
#include "cli/tool_modes.h"
#include "cli/tool_ui.h"
#include "log/sql_text.h"
#include "server/connection.h"
#include "base/errors.h"
#include "app/open_database.h"
#include "app/program_state.h"
#include "gui/qsettings_profile.h"
#include "base/shared_block.h"
#include "server/conversion_probe.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// $TESSAROK_PASSWORD, or one line of standard input with --password-stdin.
bool ReadPassword(const ReportToolOptions& options, std::string& password)
{
    if (options.passwordStdin) {
        if (!std::getline(std::cin, password))
            password.clear();
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        return true;
    }
    const char* env = std::getenv("TESSAROK_PASSWORD");
    password = env ? env : "";
    return true;
}

void WipeString(std::string& s)
{
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    ReportToolOptions options;
    std::string error;
    if (!ParseReportToolOptions(args, options, error)) {
        std::cerr << "tessarok-report: " << error << "\n\n" << ReportToolUsage();
        return 2;
    }

    ToolUi ui(options.progress, std::cout);
    SetUi(&ui);
    ToolUi::InstallInterruptHandler();
    SetProfile(std::make_unique<OverlayProfile>(std::make_unique<QSettingsProfile>(ProfilePath())));

    std::string password;
    ReadPassword(options, password);
    AllocateSharedBlock();
    bool filled = FillSharedBlock(options.server, options.login, options.database, password);
    WipeString(password);
    if (!filled)
        return 2;

    LoadPreferences();
    if (options.filtered)
        Preferences().filteredView = 1;
    if (options.libraryConversions)
        ForceLibraryConversions();
    // --vendor as the windowed program's vendor switch, for this run only.
    if (!options.vendor.empty())
        CurrentProfile().WriteString("DBMS", "Vendor",
                                     options.vendor == "microsoft" ? "Microsoft" : "Sybase");

    if (Connect() != 1) {
        // Connect gives 0 without a message when the database cannot be made ready (its
        // size query or first log page failed): the run must not end in silence.
        ReportErrorText("The database " + ShownText(options.database.empty() ? "master" : options.database) +
                        " of " + ShownText(options.server) + " cannot be opened: the run stops.\n");
        EndOfProgramCleanup();
        return 1;
    }
    // Connect falls back to master for a database it cannot use; a run asked for
    // another database must not report master's log as if it were that one's.
    // (Database names hold ASCII letters, digits and _ @ # $; a server may give back
    // another case than was asked for.)
    if (!options.database.empty() && strcasecmp(SharedBlock().database.c_str(), options.database.c_str()) != 0) {
        ReportErrorText("The database " + ShownText(options.database) + " is not in use: the run stops.\n");
        EndOfProgramCleanup();
        return 1;
    }
    if (!options.dumpFile.empty() && !OpenDumpForTool(options, ui)) {
        EndOfProgramCleanup();
        return 1;
    }

    int status = 1;
    switch (options.mode) {
    case ToolMode::Data:
    case ToolMode::Syslogs:
    case ToolMode::Stats: status = RunReportMode(options, ui); break;
    case ToolMode::Recover: status = RunRecoverMode(options, ui); break;
    case ToolMode::Save: status = RunSaveMode(options, ui); break;
    case ToolMode::Page: status = RunPageMode(options, ui); break;
    }
    EndOfProgramCleanup();
    return status;
}
