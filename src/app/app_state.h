// The program layer's own share of the program-wide state.
#pragma once

struct ProgramAppState {
    bool walkToEndOnOpen = false;  // OpenDatabase may walk to the end of the log
};

ProgramAppState& AppState();
// A fresh share, as at the start of the program.
void ResetAppState();
