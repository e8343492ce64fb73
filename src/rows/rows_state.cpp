/*
 * Keeps one column array in a state slot, which DisplayColumns hands out by reference and
 * ResetRowsState resets.
 */
#include "rows/rows_state.h"

#include "base/state_slot.h"
#include "rows/column_loader.h"

namespace {

struct RowsState {
    cColumnArray displayColumns;
};

constinit StateSlot<RowsState> gRows;

}  // namespace

void ResetRowsState() { gRows.Reset(); }

cColumnArray& DisplayColumns() { return gRows.Get().displayColumns; }
