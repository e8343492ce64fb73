/*
 * Keeps the one ProgramAppState, hands it out and resets it.
 */
#include "app/app_state.h"

#include "base/state_slot.h"

namespace {

constinit StateSlot<ProgramAppState> gApp;

}  // namespace

ProgramAppState& AppState() { return gApp.Get(); }
void ResetAppState() { gApp.Reset(); }
