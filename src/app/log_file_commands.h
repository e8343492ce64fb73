// The File menu command "Read &Log from File" / "Read &Log from Server" (32792), which
// the frame calls with its dialog's result.
#pragma once

#include <optional>
#include <string>

// Command 32792 in server mode, with the Log File dialog's result (nullopt: cancelled,
// which leaves log-file mode off). Opens the file as EnterLogFileMode does and shows the
// first page of the log. 1 when log-file mode is on afterwards.
int ReadLogFromFile(const std::optional<std::string>& name);
// Command 32792 in log-file mode: back to the server's log, with the log page slots and
// the page count of before the file was opened; shows the first page of the log.
// 0 when log-file mode was off.
int ReadLogFromServer();
