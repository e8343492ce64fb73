/*
 * Brings the program up, runs it and takes it down. RunProgram() installs the user interface and
 * the profile first, since the command line, login and error paths work through them.
 * LoginAndConnect() then repeats the login dialog until a connection stands, the user cancels or
 * the attempt fails for good. Only a connected program gets a main frame and an event loop;
 * cleanup follows once the frame is gone.
 */
#include "gui/startup.h"

#include "base/errors.h"
#include "gui/main_frame.h"
#include "gui/qt_ui.h"
#include "gui/shell_dialogs.h"
#include "base/options.h"
#include "app/program_state.h"
#include "base/profile.h"
#include "gui/qsettings_profile.h"
#include "base/shared_block.h"
#include "base/ui.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>

#include <memory>
#include <strings.h>
#include <new>

namespace {

// Installed as the new-handler: operator new calls such a handler again after each return until
// memory is found, so it must not just return with nothing freed.
void OutOfMemory()
{
    RaiseError(53, 1);
}

}  // namespace

// The stored vendor is cleared first, so a choice from an earlier run does not outlive its switch.
// Anything but the two exact spellings leaves it empty.
void ApplyVendorSwitch(const std::string& vendorSwitch)
{
    Profile& profile = CurrentProfile();
    if (!profile.GetString(profile_key::kDbms, profile_key::kVendor, "").empty())
        profile.WriteString(profile_key::kDbms, profile_key::kVendor, "");
    if (vendorSwitch == "-vMS")
        profile.WriteString(profile_key::kDbms, profile_key::kVendor, "Microsoft");
    else if (vendorSwitch == "-vSYB")
        profile.WriteString(profile_key::kDbms, profile_key::kVendor, "Sybase");
}

// Joins the arguments with single blanks and leaves out the program name: tessarok -vMS abc gives
// "-vMS abc".
std::string RawCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

std::string DatabaseNotOpenedText(const std::string& asked, const std::string& opened, const std::string& server)
{
    return "The database " + asked + " is not on the server " + server +
           ", or this login may not use it.\nThe database " + opened + " is open instead.";
}

// Connected is the only result after which the program may go on; on the others the caller frees
// the shared block.
LoginResult LoginAndConnect(const StartupHooks& hooks, const std::string& vendorSwitch, CLoginDlg& login)
{
    Profile& profile = CurrentProfile();
    bool allocated = false;
    while (true) {
        if (login.exec() != QDialog::Accepted)
            return LoginResult::Cancelled;
        // Done after the first OK and once only, as later rounds of the loop reuse the same block.
        if (!allocated) {
            if (!AllocateSharedBlock()) {
                CurrentUi().MessageBox("Couldn't GlobalAlloc", "Internal Error", MsgButtons::Ok, MsgIcon::Error);
                ExitProgram(1);
            }
            allocated = true;
            LoadPreferences();
        }
        // Stored before the connection is tried, so the entries are remembered even if the login
        // is refused. The password is not written to the profile.
        profile.WriteString(profile_key::kLogin, profile_key::kServer, login.Server());
        profile.WriteString(profile_key::kLogin, profile_key::kLoginName, login.Login());
        profile.WriteString(profile_key::kLogin, profile_key::kDatabase, login.Database());
        ApplyVendorSwitch(vendorSwitch);
        const std::string server = login.Server(), database = login.Database(), user = login.Login();
        std::string password = login.Password();
        const bool filled = FillSharedBlock(server, user, database, password);
        // Overwrites the local copy once the block is filled; the next line empties the field too,
        // so every retry asks for the password again.
        std::fill(password.begin(), password.end(), '\0');
        login.SetValues(server, database, user, "");
        if (!filled)
            continue;  // a field too long for the server: the dialog again, after the message
        if (!hooks.connect) {
            ReportErrorText("This build of Tessarok has no server connection.");
            return LoginResult::Failed;
        }
        // Here break leaves only the switch and goes on to the database check, while continue
        // starts the next round of the login loop.
        switch (hooks.connect()) {
        case ConnectResult::Connected: break;
        case ConnectResult::LoginRefused:
            login.SetMessage("Login to server failed.");
            continue;
        case ConnectResult::Failed: return LoginResult::Failed;
        }
        const std::string opened = SharedBlock().database.str();
        // Asking for "Sales" and getting "sales" is no mismatch, and with no database asked for,
        // whichever one is open is accepted. The warning does not undo the connection.
        if (!database.empty() && strcasecmp(opened.c_str(), database.c_str()) != 0)
            CurrentUi().MessageBox(DatabaseNotOpenedText(database, opened, server), "", MsgButtons::Ok,
                                   MsgIcon::Warning);
        return LoginResult::Connected;
    }
}

// Returns 0 for a command line that ends the program and for a cancelled login, 1 for a failed
// one, otherwise the event loop's code.
int RunProgram(int argc, char** argv, StartupHooks hooks)
{
    // Dialogs on the grey of the program's dialog resources.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    palette.setColor(QPalette::Button, QColor(192, 192, 192));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, QColor(128, 128, 128));  // grey items stay legible
    QApplication::setPalette(palette);
    std::set_new_handler(OutOfMemory);

    QtUi ui;
    SetUi(&ui);
    SetProfile(std::make_unique<QSettingsProfile>());

    // The program's own command line.
    CommandLineOptions options;
    CommandLineResult line = ProcessCommandLine(RawCommandLine(argc, argv), argc > 0 ? argv[0] : "tessarok", options);
    if (!line.ok) {
        FreeArgumentList();
        return 0;
    }

    // The login dialog, from the profile and with an empty password.
    Profile& profile = CurrentProfile();
    CLoginDlg login;
    login.SetValues(profile.GetString(profile_key::kLogin, profile_key::kServer, ""),
                    profile.GetString(profile_key::kLogin, profile_key::kDatabase, ""),
                    profile.GetString(profile_key::kLogin, profile_key::kLoginName, ""), "");
    const LoginResult logged = LoginAndConnect(hooks, line.vendorSwitch, login);
    // The dialog object lives until this function returns, through the whole event loop, so its
    // fields are emptied now.
    login.SetValues("", "", "", "");
    if (logged != LoginResult::Connected) {
        FreeSharedBlock();
        FreeArgumentList();
        return logged == LoginResult::Cancelled ? 0 : 1;
    }

    int code = 0;
    {
        // The inner block destroys the frame before the user interface is withdrawn and the final
        // cleanup runs.
        CMainFrame frame(hooks.core, hooks.showSplash);
        ui.AttachFrame(&frame);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            frame.setGeometry(screen->availableGeometry());  // where no window manager maximises
        frame.showMaximized();
        // The hooks are optional, so each is tested before its call.
        if (hooks.installAfterFrame)
            hooks.installAfterFrame();
        if (Preferences().startAtEnd && hooks.core.displayPage) {
            hooks.core.displayPage(1);
            frame.update();
            if (hooks.walkToEnd)
                hooks.walkToEnd();
        }
        // Runs with or without the walk to the end above.
        if (hooks.core.displayPage)
            hooks.core.displayPage(1);
        frame.update();
        code = QApplication::exec();
        // Detached while the frame still exists, so ui is not left with a pointer to a destroyed
        // window.
        ui.AttachFrame(nullptr);
    }
    SetUi(nullptr);
    EndOfProgramCleanup();
    return code;
}
