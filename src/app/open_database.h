// Opening the database: the connection's last steps (vendor, name adjustment, catalog,
// the first log page and the byte order of the pages), and changing to another database.
#pragma once

#include "base/result.h"

// Logs in (Login) and opens the database of the shared block (master when that one
// cannot be selected). 1 connected and positioned on the first log page, 0 failed.
// Failures to load the library, to log in and to read the catalog or the first log page
// are fatal (numbered errors 20, 53, 38, 50, 48, 10, 25). The first log page decides the
// byte order of every page.
int Connect();

// Opens the current database: vendor, name adjustment, catalog, first log page and, when
// "Start at End of the log" is on and the walk at opening is enabled, the walk to the
// end of the log. The result of reading the first page (1 read, 3 cancelled).
Result OpenDatabase();
// Selects another database. 0 when the server refuses it (nothing changes), else the
// result of OpenDatabase, after the database descriptor has taken the new database's
// name and size. An open log dump file is closed first (it belongs to the
// database it was opened for), with the message below.
Result ChangeDatabase(const char* name);
inline constexpr const char kDumpClosedOnChangeDatabase[] =
    "The log dump file has been closed: it holds the log of the database that was current "
    "when it was opened.\nThe log is now read from the server.";

// Lets OpenDatabase walk to the end of the log when "Start at End of the log" is on. Off
// until the windowed program's document exists (at start-up the program walks by
// itself, once the frame shows); the walk never runs inside Connect, where the byte order
// of the pages is not yet known.
void EnableWalkToEndOnOpen(bool on = true);
