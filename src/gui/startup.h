// Start-up and end of the windowed program, in this order: the command line (vendor
// switch, options), the login dialog, the shared block, the preference flags, the
// profile's "Login" and "DBMS" sections, the connection, the frame, the optional walk
// to the end of the log and the display of the current page.
#pragma once

#include "gui/core_commands.h"

#include <functional>
#include <string>

class CMainFrame;

struct StartupHooks {
    // Connects with the shared block's settings; false ends the program.
    std::function<bool()> connect;
    // The walk to the end of the log chain without a progress dialog.
    std::function<void()> walkToEnd;
    // Runs once the frame and its document exist.
    std::function<void()> installAfterFrame;
    CoreCommands core;
    bool showSplash = true;
};

// Step 9: "DBMS"/"Vendor" is emptied, then "Microsoft" for "-vMS" and "Sybase" for
// "-vSYB" (the whole command line compared).
void ApplyVendorSwitch(const std::string& vendorSwitch);

// The raw command line after the framework took its own arguments.
std::string RawCommandLine(int argc, char** argv);

// Runs the program inside an existing QApplication; returns the exit code.
int RunProgram(int argc, char** argv, StartupHooks hooks);
