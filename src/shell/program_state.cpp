/*
 * Keeps the program's single ProgramState behind free accessor functions. StatePointer owns the
 * object and gState repeats its address for quick access; the first accessor call or
 * ResetProgramState creates it. Most accessors hand out references into that object, so they must
 * be fetched again after a reset.
 */
#include "shell/program_state.h"

#include "pages/byte_order.h"
#include "shell/progress.h"

namespace {

// A function-local static exists from its first use, even when an accessor runs during another
// file's static initialisation.
std::unique_ptr<ProgramState>& StatePointer()
{
    static std::unique_ptr<ProgramState> state;
    return state;
}

// The state StatePointer owns, made at the first use. The accessors below are called for
// every field a page or a row is read through, so they take the state from here and not
// through the guard of the function-local static.
constinit ProgramState* gState = nullptr;

// Kept out of line so that the inlined State stays a test and a load. gState is set only once the
// state is complete, so constructors of its members must not call the accessors.
[[gnu::noinline]] ProgramState& FirstState()
{
    StatePointer() = std::make_unique<ProgramState>();
    gState = StatePointer().get();
    return *gState;
}

[[gnu::always_inline]] inline ProgramState& State()
{
    return gState ? *gState : FirstState();
}

}  // namespace

void ResetProgramState()
{
    // The new state is complete before the old one is destroyed, and gState moves over only
    // afterwards; destructors of the members must not rely on the accessors.
    StatePointer() = std::make_unique<ProgramState>();
    gState = StatePointer().get();
}

// Shell
Ui& CurrentUi() { return *State().ui; }
// Null brings back the built-in scripted interface, so CurrentUi always has a target. An owner
// passes null before destroying its Ui.
void SetUi(Ui* ui) { State().ui = ui ? ui : &State().defaultUi; }
Profile& CurrentProfile() { return *State().profile; }
void SetProfile(std::unique_ptr<Profile> profile)
{
    // Null gives a new MemoryProfile, which keeps the pointer valid for CurrentProfile.
    State().profile = profile ? std::move(profile) : std::make_unique<MemoryProfile>();
}
bool SharedBlockExists() { return State().sharedBlock != nullptr; }
// Needs AllocateSharedBlock first: the pointer starts null, and SharedBlockExists tells whether it
// is set.
cSharedBlock& SharedBlock() { return *State().sharedBlock; }
bool AllocateSharedBlock()
{
    // A second call replaces the block and ends references to the earlier one. Failed allocation
    // throws, so the result is never false.
    State().sharedBlock = std::make_unique<cSharedBlock>();
    return true;
}
void FreeSharedBlock() { State().sharedBlock.reset(); }
PreferenceFlags& Preferences() { return State().preferences; }
uint32_t BusyBits() { return State().busyBits; }
// With several bits in the mask, one match is enough: 0x5 against 0x6 is busy through 0x4.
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

// Internal to the shell (progress.cpp, options.cpp, errors.cpp).
void AddBusyBit(uint32_t bit) { State().busyBits |= bit; }
// Bits are not counted: after two adds of the same bit, one removal clears it.
void RemoveBusyBit(uint32_t bit) { State().busyBits &= ~bit; }
void ClearCancelFlag() { State().cancelFlag = false; }
std::vector<std::string>& MutableArgumentList() { return State().argumentList; }
std::function<void(int)>& ExitHook() { return State().exitHook; }
std::function<void()>& ConnectionShutdown() { return State().connectionShutdown; }

// Pages
bool BigEndianPages() { return State().bigEndianPages; }
void SetBigEndianPages(bool big) { State().bigEndianPages = big; }
cPage& CurrentPage() { return State().currentPage; }
LogFileState& LogFile() { return State().logFile; }
bool LogFileMode() { return State().logFile.mode; }
cPageIndex& PageIndex() { return State().logFile.index; }
// Hands out the owning pointer itself, so callers can test, fill or empty it.
std::unique_ptr<PageServerReader>& PageReaderSlot() { return State().pageReader; }

// Server
BindingState& Binding() { return State().binding; }
ConnectionState& ServerConnection() { return State().connection; }
void SetWalkToEndHook(WalkToEndFunction walk) { State().walkToEnd = std::move(walk); }
const WalkToEndFunction& WalkToEndHook() { return State().walkToEnd; }
cDbObjectArray& DbObjects() { return State().objects; }
cSuserArray& Susers() { return State().users; }
cPartitionArray& Partitions() { return State().partitions; }
cDatabaseList& DatabaseList() { return State().databases; }
cDatabaseDescriptor& DatabaseDescriptor() { return State().databaseDescriptor; }

// Log
cXactArray& Transactions() { return State().transactions; }
ReportState& ReportPassState() { return State().report; }

// Rows
cColumnArray& DisplayColumns() { return State().displayColumns; }
PageListingHooks& ListingHooks() { return State().listingHooks; }
