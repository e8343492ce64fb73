// Start-up and end of the windowed program, in this order: the command line (vendor
// switch, options), the login dialog, the shared block, the preference flags, the
// profile's "Login" and "DBMS" sections, the connection, the frame, the optional walk
// to the end of the log and the display of the current page.
#pragma once

#include "gui/core_commands.h"

#include <functional>
#include <string>

class CLoginDlg;
class CMainFrame;

enum class ConnectResult { Connected, LoginRefused, Failed };

struct StartupHooks {
    // Connects with the shared block's settings. A refused login shows the login dialog
    // again; a failure ends the program.
    std::function<ConnectResult()> connect;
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

// Steps 5 to 12: the login dialog (filled as it is given), the shared block, the
// preference flags, the profile's "Login" and "DBMS" sections and the connection. A login
// the server refuses shows the dialog again with "Login to server failed." above its
// fields; a database the server does not give opens master, and a message names both.
enum class LoginResult { Connected, Cancelled, Failed };
LoginResult LoginAndConnect(const StartupHooks& hooks, const std::string& vendorSwitch, CLoginDlg& login);

// The message when the database asked for is not the one the connection opened.
std::string DatabaseNotOpenedText(const std::string& asked, const std::string& opened, const std::string& server);

// Runs the program inside an existing QApplication; returns the exit code.
int RunProgram(int argc, char** argv, StartupHooks hooks);
