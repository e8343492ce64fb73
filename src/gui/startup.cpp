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
#include <new>

namespace {

void OutOfMemory()
{
    RaiseError(53, 1);
}

}  // namespace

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
    if (login.exec() != QDialog::Accepted) {
        FreeArgumentList();
        return 0;
    }

    if (!AllocateSharedBlock()) {
        CurrentUi().MessageBox("Couldn't GlobalAlloc", "Internal Error", MsgButtons::Ok, MsgIcon::Error);
        ExitProgram(1);
    }
    LoadPreferences();
    profile.WriteString(profile_key::kLogin, profile_key::kServer, login.Server());
    profile.WriteString(profile_key::kLogin, profile_key::kLoginName, login.Login());
    profile.WriteString(profile_key::kLogin, profile_key::kDatabase, login.Database());
    ApplyVendorSwitch(line.vendorSwitch);
    std::string password = login.Password();
    bool filled = FillSharedBlock(login.Server(), login.Login(), login.Database(), password);
    std::fill(password.begin(), password.end(), '\0');
    login.SetValues("", "", "", "");
    if (!filled) {
        FreeSharedBlock();
        FreeArgumentList();
        return 1;
    }

    if (!hooks.connect) {
        ReportErrorText("This build of Tessarok has no server connection.");
        FreeSharedBlock();
        FreeArgumentList();
        return 1;
    }
    if (!hooks.connect()) {
        FreeSharedBlock();
        FreeArgumentList();
        return 1;
    }

    int code = 0;
    {
        CMainFrame frame(hooks.core, hooks.showSplash);
        ui.AttachFrame(&frame);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            frame.setGeometry(screen->availableGeometry());  // where no window manager maximises
        frame.showMaximized();
        if (hooks.installAfterFrame)
            hooks.installAfterFrame();
        if (Preferences().startAtEnd && hooks.core.displayPage) {
            hooks.core.displayPage(1);
            frame.update();
            if (hooks.walkToEnd)
                hooks.walkToEnd();
        }
        if (hooks.core.displayPage)
            hooks.core.displayPage(1);
        frame.update();
        code = QApplication::exec();
        ui.AttachFrame(nullptr);
    }
    SetUi(nullptr);
    EndOfProgramCleanup();
    return code;
}
