// The steps every query of the program shares: sending a batch and reading its rows.
#pragma once

#include "server/dblib_fwd.h"

#include <functional>
#include <initializer_list>

// Appends the fragments with dbcmd and executes the batch; false when it cannot run.
bool RunBatch(DBPROCESS* connection, std::initializer_list<const char*> fragments);

// Fetches the next row of a row loop: false when no row is left (dbnextrow -2), when
// the library fails (0), or at a row whose first column is empty, which ends the loop.
bool NextRow(DBPROCESS* connection);

// Reads the rows that follow a dbresults of 1 with readRow. When dbresults gives
// anything else, that result; 0 when the result has no rows; else dbcount after the rows.
int ReadResult(DBPROCESS* connection, const std::function<void()>& readRow);

// The rows of a result that dbresults has announced: 0 when it has none, else dbcount
// after readRow has seen each of them.
int ReadRows(DBPROCESS* connection, const std::function<void()>& readRow);
