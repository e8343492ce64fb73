// The log layer's share of the program-wide state: the transaction array and the report
// pass's own state.
#pragma once

// A fresh share, as at the start of the program.
void ResetLogState();
