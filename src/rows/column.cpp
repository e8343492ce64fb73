/*
 * Keeps the columns sorted by colid; a repeated colid goes before the one already there.
 */
#include "rows/column.h"

#include <algorithm>

void cColumnArray::Insert(cColumn column)
{
    auto at = std::find_if(columns_.begin(), columns_.end(),
                           [&](const cColumn& c) { return c.colid >= column.colid; });
    columns_.insert(at, std::move(column));
}
