/*
 * Holds the base layer's program-wide state in one structure and hands it out through small
 * functions. Everything goes through State(), so one reset covers it all, and references obtained
 * earlier must not be kept across it. The shared block is the one part that does not exist from
 * the start: AllocateSharedBlock has to run before SharedBlock is used.
 */
#include "base/base_state.h"

#include "base/document.h"
#include "base/message_recorder.h"
#include "base/options.h"
#include "base/profile.h"
#include "base/scripted_ui.h"
#include "base/shared_block.h"
#include "base/state_internal.h"
#include "base/state_slot.h"
#include "base/ui.h"

#include <functional>
#include <memory>
#include <atomic>
#include <string>
#include <vector>

namespace {

struct BaseState {
    ScriptedUi defaultUi;
    // Points into this same object. The atomic member makes the structure neither copyable nor
    // movable, which keeps the pointer good.
    Ui* ui = &defaultUi;
    std::unique_ptr<Profile> profile = std::make_unique<MemoryProfile>();
    std::unique_ptr<cSharedBlock> sharedBlock;
    PreferenceFlags preferences;
    uint32_t busyBits = 0;
    std::vector<ProgressCounter> progressCounters;
    std::atomic<bool> cancelFlag = false;  // set by an interrupt while threads read pages
    std::vector<std::string> argumentList;
    std::function<void(int)> exitHook;
    std::function<void()> connectionShutdown;
    COstrikDoc document;
    bool overflowFlag = false;
    int textPaneMode = 0;
};

// constinit rules out initialization at run time, so no other static object can reach the slot
// before it is initialized.
constinit StateSlot<BaseState> gBase;

BaseState& State() { return gBase.Get(); }

}  // namespace

void ResetBaseState() { gBase.Reset(); }

// A thread's own Ui (a cThreadUiScope's recorder), else the program's.
Ui& CurrentUi()
{
    Ui* own = ThreadUi();
    return own ? *own : *State().ui;
}
// The caller keeps ownership, so a Ui must outlive its use here; null goes back to the default
// one.
void SetUi(Ui* ui) { State().ui = ui ? ui : &State().defaultUi; }
Profile& CurrentProfile() { return *State().profile; }
void SetProfile(std::unique_ptr<Profile> profile)
{
    // Null gives a new MemoryProfile, so CurrentProfile has an object to return.
    State().profile = profile ? std::move(profile) : std::make_unique<MemoryProfile>();
}
bool SharedBlockExists() { return State().sharedBlock != nullptr; }
cSharedBlock& SharedBlock() { return *State().sharedBlock; }
bool AllocateSharedBlock()
{
    // A second call replaces the block, and references to the old one dangle. Running out of
    // memory throws, so the result is true whenever the call returns.
    State().sharedBlock = std::make_unique<cSharedBlock>();
    return true;
}
void FreeSharedBlock() { State().sharedBlock.reset(); }
PreferenceFlags& Preferences() { return State().preferences; }
uint32_t BusyBits() { return State().busyBits; }
bool IsBusy(uint32_t bit) { return (State().busyBits & bit) != 0; }
bool CancelFlag() { return State().cancelFlag; }
void SetCancelFlag() { State().cancelFlag = true; }
const std::vector<std::string>& ArgumentList() { return State().argumentList; }
void FreeArgumentList() { State().argumentList.clear(); }

COstrikDoc& Document() { return State().document; }
bool OverflowFlag() { return State().overflowFlag; }
void SetOverflowFlag(bool on) { State().overflowFlag = on; }
int TextPaneMode() { return State().textPaneMode; }
void SetTextPaneMode(int mode) { State().textPaneMode = mode; }

// Internal to the base layer (progress.cpp, options.cpp, errors.cpp).
void AddBusyBit(uint32_t bit) { State().busyBits |= bit; }
// Bits are not counted: if two holders set the same bit, the first removal clears it for both.
void RemoveBusyBit(uint32_t bit) { State().busyBits &= ~bit; }
void ClearCancelFlag() { State().cancelFlag = false; }
std::vector<ProgressCounter>& ProgressCounters() { return State().progressCounters; }
std::vector<std::string>& MutableArgumentList() { return State().argumentList; }
// Returned by reference so that callers can assign the hook. It starts empty, and calling an empty
// std::function throws, so test it first.
std::function<void(int)>& ExitHook() { return State().exitHook; }
std::function<void()>& ConnectionShutdown() { return State().connectionShutdown; }
