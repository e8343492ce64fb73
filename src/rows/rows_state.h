// The row layer's share of the program-wide state: the column array of the object on
// display.
#pragma once

// A fresh share, as at the start of the program.
void ResetRowsState();
