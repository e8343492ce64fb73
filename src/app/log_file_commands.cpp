#include "app/log_file_commands.h"

#include "app/display_page.h"
#include "pages/dump_file.h"
#include "pages/log_file.h"
#include "pages/navigation.h"

int ReadLogFromFile(const std::optional<std::string>& name)
{
    if (!name) {
        // Log-file mode off, and with it no file: the next open must not find one.
        LogFile().mode = false;
        CloseLogFile();
        return 0;
    }
    if (EnterLogFileMode(*name) != 1)
        return 0;
    DisplayPage(1);
    return 1;
}

int ReadLogFromServer()
{
    if (!LeaveLogFileMode())
        return 0;
    FindLogStart();
    DisplayPage(1);
    return 1;
}
