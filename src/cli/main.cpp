// tessarok-report: the report pass, recovery, saves and page display without windows.
// What it writes depends on its arguments only: the profile gives the library slots and
// the vendor, never the display preferences.
#include "cli/overlay_profile.h"
#include "cli/password.h"
#include "cli/report_options.h"
#include "cli/tool_modes.h"
#include "cli/tool_output.h"
#include "cli/tool_ui.h"
#include "log/sql_text.h"
#include "server/connection.h"
#include "app/open_database.h"
#include "app/program_state.h"
#include "base/errors.h"
#include "base/shared_block.h"
#include "gui/qsettings_profile.h"
#include "server/binding.h"
#include "server/conversion_probe.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr char kPasswordVariable[] = "TESSAROK_PASSWORD";

// $TESSAROK_PASSWORD, or one line of standard input with --password-stdin. The
// variable leaves the environment either way.
void ReadPassword(const ReportToolOptions& options, cSecret& password)
{
    const bool fromVariable = TakeSecretVariable(kPasswordVariable, password);
    if (options.passwordStdin) {
        ReadSecretLine(STDIN_FILENO, password);
    } else if (!fromVariable) {
        password.Wipe();
    }
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

// --help and --version: on standard output, which must take them.
int PrintToStandardOutput(const std::string& text)
{
    std::cout << text << std::flush;
    if (std::cout)
        return kExitDone;
    std::cerr << "tessarok-report: write error: " << std::strerror(errno ? errno : EIO) << '\n';
    return kExitFailed;
}

int RunMode(const ReportToolOptions& options, ToolUi& ui, cToolRun& run)
{
    switch (options.mode) {
    case ToolMode::Data:
    case ToolMode::Syslogs:
    case ToolMode::Stats: return RunReportMode(options, ui, run);
    case ToolMode::Recover: return RunRecoverMode(options, ui, run);
    case ToolMode::Save: return RunSaveMode(options, ui, run);
    case ToolMode::Page: return RunPageMode(options, ui, run);
    }
    return kExitFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    ReportToolOptions options;
    std::string error;
    if (!ParseReportToolOptions(args, options, error)) {
        std::cerr << "tessarok-report: " << error << "\nTry 'tessarok-report --help' for more information.\n";
        return kExitUsage;
    }
    if (options.help)
        return PrintToStandardOutput(ReportToolUsage());
    if (options.version) {
        // With the client library of the slots: which values the program formats itself
        // (proven against the library's texts) and which the library converts.
        SetProfile(std::make_unique<OverlayProfile>(std::make_unique<QSettingsProfile>(ProfilePath())));
        if (options.libraryConversions)
            ForceLibraryConversions();
        std::string text = "tessarok-report (Tessarok) " TESSAROK_REPORT_VERSION "\n";
        if (const char* library = GetLibraryVersion())
            text += std::string("Client library: ") + library + "\n" + ConversionRouteText() + "\n";
        else
            text += ConversionRouteText() + "\n";
        return PrintToStandardOutput(text);
    }

    // The password is held from here until the login is made. (A stop signal before
    // the handlers are in place ends the process: nothing has been written yet.)
    cNoCoreDumps noCoreDumps;
    // A fatal error before the login ends the process dumpable as it began.
    SetExitHook([&noCoreDumps](int) { noCoreDumps.Release(); });
    cSecret password;
    ReadPassword(options, password);

    ToolUi ui(options.progress);
    SetUi(&ui);
    ToolUi::InstallSignalHandlers();
    SetProfile(std::make_unique<OverlayProfile>(std::make_unique<QSettingsProfile>(ProfilePath())));
    if (options.libraryConversions)
        ForceLibraryConversions();

    AllocateSharedBlock();
    const bool filled = FillSharedBlock(options.server, options.login, options.database, password.View());
    password.Wipe();
    if (!filled)
        return kExitUsage;

    // The display preferences of this run are its options, whatever the profile holds.
    Preferences() = PreferenceFlags{};
    Preferences().filteredView = options.filtered ? 1 : 0;
    // --vendor as the windowed program's vendor switch, for this run only.
    if (!options.vendor.empty())
        CurrentProfile().WriteString("DBMS", "Vendor",
                                     options.vendor == "microsoft" ? "Microsoft" : "Sybase");

    const int connected = Connect();
    noCoreDumps.Release();  // the login wiped its copy of the password
    SetExitHook(nullptr);
    if (connected != 1) {
        // Connect gives 0 without a message when the database cannot be made ready (its
        // size query or first log page failed): the run must not end in silence.
        ReportErrorText("The database " + ShownText(options.database.empty() ? "master" : options.database) +
                        " of " + ShownText(options.server) + " cannot be opened: the run stops.\n");
        EndOfProgramCleanup();
        return kExitFailed;
    }
    // Connect falls back to master for a database it cannot use; a run asked for
    // another database must not report master's log as if it were that one's.
    // (Database names hold ASCII letters, digits and _ @ # $; a server may give back
    // another case than was asked for.)
    if (!options.database.empty() && strcasecmp(SharedBlock().database.c_str(), options.database.c_str()) != 0) {
        ReportErrorText("The database " + ShownText(options.database) + " is not in use: the run stops.\n");
        EndOfProgramCleanup();
        return kExitFailed;
    }
    if (options.database.empty())
        ui.MessageBox("No database given (-D): the database " + ShownText(SharedBlock().database.str()) +
                          " of " + ShownText(options.server) + " is read.",
                      "", MsgButtons::Ok, MsgIcon::Information);
    if (!options.dumpFile.empty() && !OpenDumpForTool(options, ui)) {
        EndOfProgramCleanup();
        return kExitFailed;
    }
    if (const int refused = RefuseInputAsOutput(options); refused != kExitDone) {
        EndOfProgramCleanup();
        return refused;
    }

    cToolRun run(options);
    int status = RunMode(options, ui, run);
    if (status == kExitStopped && ToolUi::StopSignal())
        ReportErrorText(std::string("The run was stopped by ") + SignalName(ToolUi::StopSignal()) + ".\n");
    status = run.Finish(status);
    EndOfProgramCleanup();
    return status;
}
