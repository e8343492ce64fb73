// tessarok: the windowed program.
#include "shell/gui/startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("tessarok");
    StartupHooks hooks;
    return RunProgram(argc, argv, std::move(hooks));
}
