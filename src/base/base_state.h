// The base layer's share of the program-wide state: the user interface in use, the
// profile, the shared block, the preference flags, busy bits and cancel flag, the
// argument copies, the way out of the program, the document and its text-pane flags.
#pragma once

// A fresh share, as at the start of the program.
void ResetBaseState();
