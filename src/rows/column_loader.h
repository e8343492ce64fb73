// Loading a table's column descriptions from the server's syscolumns.
#pragma once

#include "server/column.h"
#include "server/catalog.h"
#include "server/dblib_fwd.h"

#include <cstdint>

// Replaces the contents of target (the object's own array when target is null; its
// column count is then set to 0 first) with the object's columns in colid order, each
// type normalized (NormalizeType). On a server of version 600 or more precision and
// scale are loaded too, else they stay 0. Returns the number loaded; when the object's
// own array was filled it is also stored as the object's column count. A query that cannot run is fatal: numbered
// error 32 ("Permission error on %s.%s\n") with the object's owner and name.
uint8_t LoadColumns(DBPROCESS* connection, cDbObject& object, cColumnArray* target = nullptr);

// The program-wide column array: the columns of the object whose data page is shown or
// saved.
cColumnArray& DisplayColumns();
