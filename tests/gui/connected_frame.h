// The windowed program on a server image, as the tests drive it: connected through the
// image server library of the build, the frame shown on the page it starts with.
#pragma once

#include "gui_support.h"

#include "server/connection.h"
#include "gui/core_wiring.h"
#include "gui/main_frame.h"
#include "gui/qt_ui.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <string>

// Connects as sa to the server named by `server`, found in the folder `imagePath`, with
// the Ui installed, and shows the frame on the first page. Null when the connection
// fails.
inline std::unique_ptr<CMainFrame> OpenFrame(QtUi& ui, const std::string& imagePath, const std::string& server,
                                             const std::string& database, const std::string& password)
{
    // Through Qt's own calls, which lock what the test library's watchdog thread reads
    // the environment under: a plain setenv beside its getenv may crash it.
    qputenv("TESSAROK_IMAGE_PATH", QByteArray::fromStdString(imagePath));
    qunsetenv("TESSAROK_SYBDB");
    qunsetenv("TESSAROK_NTWDB");
    FillSharedBlock(server, "sa", database, password);
    if (Connect() != 1)
        return nullptr;
    SetUi(&ui);
    auto frame = std::make_unique<CMainFrame>(MakeStartupHooks().core, false);
    ui.AttachFrame(frame.get());
    frame->show();
    MakeStartupHooks().core.displayPage(1);
    return frame;
}

// Closes the frame and the connection; the scripted Ui takes what they still say.
inline void CloseFrame(std::unique_ptr<CMainFrame>& frame, ScriptedUi& scripted)
{
    SetUi(&scripted);
    frame.reset();
    Shutdown();
    SetUi(nullptr);
}
