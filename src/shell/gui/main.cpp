// tessarok: the windowed program.
#include "shell/gui/core_wiring.h"
#include "shell/gui/startup.h"

#include <QApplication>

// The QApplication is made first because Qt widgets need it, and it outlives RunProgram.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("tessarok");
    return RunProgram(argc, argv, MakeStartupHooks());
}
