// tessarok: the windowed program.
#include "gui/core_wiring.h"
#include "gui/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Qt needs the application object before any widget, so this comes before RunProgram.
    QApplication app(argc, argv);
    QApplication::setApplicationName("tessarok");
    return RunProgram(argc, argv, MakeStartupHooks());
}
