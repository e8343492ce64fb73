// The program-wide state is held by each layer in a share of its own (base_state,
// pages_state, server_state, rows_state, log_state), reached through the accessors
// declared beside its types. This resets them all at once: the start of the program, or
// of a test case.
#pragma once

// Every share fresh, from the top layer down (the catalog before the client library,
// the library before the user interface).
void ResetProgramState();
