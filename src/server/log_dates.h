// The log's dates (a transaction's start and end, a checkpoint's time) as text and as a
// date record, by the program's own formatter (server/value_format.h) and crack
// (server/date_crack.h) where the loaded library, with the connection the dates are asked
// with, is proven to give the same, else by the library's dbconvert and dbdatecrack under
// its conversion lock.
//
// The proof (the probe): every datetime of the probe set (server/date_probe_set.h) whole
// (8 bytes) is converted to char with target length -1 by dbconvert with the connection
// and by the formatter, into targets filled alike, and cracked by CrackDate with the
// connection and by the own crack. The own path is taken only when every result, every
// byte of the whole target and every field of the record is the same; a value the own
// path leaves to the library (a day outside 1753-9999) is the library's in the probe too.
// The library's errors during the probe are shown to no one.
//
// The decision (DateRoute in binding.h) is made by DecideDateRoute alone, on the thread
// that prepares a pass, for one connection at a time; loading or unloading a library
// forgets it, and another connection is probed anew. The date functions only read it: on
// any thread, a connection the route is not decided for takes the library's path. With
// library conversions forced (LibraryConversionsForced) every date is the library's.
#pragma once

#include "server/binding.h"

#include <string>

// Probes the loaded library with the connection unless the route is decided for it
// already; without a loaded library nothing is decided. Not to be called while other
// threads convert dates.
void DecideDateRoute(DBPROCESS* connection);
// The log's dates take the own path with the loaded library and the connection.
bool OwnDates(DBPROCESS* connection);

// The text of dbconvert(connection, datetime 61, value, 8, char 47, target, -1): the
// characters before the first NUL byte; empty when the library fails.
std::string LogDateText(DBPROCESS* connection, const dblib::DateTime& datetime);
// CrackDate(connection, record, datetime): its result (1 success) and the record, zero
// when the crack fails.
dblib::RETCODE CrackLogDate(DBPROCESS* connection, DateRecord& record, const dblib::DateTime& datetime);
