// Reading the log from a dump file: opening and closing the file, and log-file mode
// (every page read tries the file first and the server second).
#pragma once

#include <string>

// Opens the file, scans it into the page index (ScanDumpFile) and, when it holds a log
// chain, turns log-file mode on and walks from the chain's first page in the file to the
// start of the log (earlier pages come from the file when it holds them, else from the
// server), recording the page reached as the first log page. 1 when opened; else 0 with
// the file closed, the index empty, the log page slots and the database's page count as
// they were and log-file mode off. "fopenLog: failed to open %s\n" when the file cannot
// be opened; 0 at once while another file is open.
int OpenLogFile(const std::string& name);
// Closes the file and empties the page index; nothing happens when no file is open.
void CloseLogFile();

// The status-bar label of a dump file: the file's name (after the last '/', '\' or ':')
// up to its first '.', then '.' and the text after the name's last '.' when that is not
// empty; at most 30 characters. "db.tran.log" gives "db.log".
std::string LogFileLabel(const std::string& name);

// The text shown when a file cannot be read as a log dump.
inline constexpr const char kUnableToParseLogFile[] =
    "Unable to parse log file.\nAre you sure this is a log file (dump transaction ...),\n"
    "and that it is from the correct database?";

// What the Log File dialog starts with: "Dump"/"Log" of the profile.
std::string LogFileDialogName();
// The menu item of command 32792 for the present mode.
const char* ReadLogMenuText();

// Opens the file as the File menu's Read Log from File does, without showing a page
// (the report tool's --dump): remembers the log page
// slots and the page count, opens the file (on failure the unable-to-parse message,
// question icon, and 0), then the page count of the file, the status-bar label, the
// profile's "Dump"/"Log" and the first log page as the current page number. Refused (0,
// nothing shown) while log-file mode is on or a scan runs.
int EnterLogFileMode(const std::string& name);
// Log-file mode off: the file closed, the page index empty, the log page slots and the
// page count of before the file was opened. False when it was off already.
bool LeaveLogFileMode();
