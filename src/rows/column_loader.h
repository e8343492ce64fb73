// Loading a table's column descriptions from the server's syscolumns.
#pragma once

#include "server/column.h"
#include "server/catalog.h"
#include "server/dblib_fwd.h"

#include <cstdint>

// The most columns a table has on these servers.
inline constexpr int kMaxTableColumns = 250;
// LoadColumns' result for a description that is refused.
inline constexpr int kColumnsRefused = -1;

// Replaces the contents of target (the object's own array when target is null; its
// column count is then set to 0 first) with the object's columns in colid order, each
// type normalized (NormalizeType). On a server of version 600 or more precision and
// scale are loaded too, else they stay 0. Returns the number loaded; when the object's
// own array was filled it is also stored as the object's column count. A query that
// cannot run is fatal: numbered error 32 ("Permission error on %s.%s\n") with the
// object's owner and name.
// A description that no table of these servers can have (more than 250 columns, or a
// colid given twice) is refused with a message that names the table: the array is left
// empty, the object's columnsRefused is set (its rows are not decoded and nothing is
// written for it) and the result is kColumnsRefused. A description that loads clears
// columnsRefused.
int LoadColumns(DBPROCESS* connection, cDbObject& object, cColumnArray* target = nullptr);

// The program-wide column array: the columns of the object whose data page is shown or
// saved.
cColumnArray& DisplayColumns();
