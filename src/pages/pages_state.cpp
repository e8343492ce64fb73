/*
 * Keeps the page layer's state in one slot that the free functions below reach through State, so a
 * reset replaces the page, the log file and the reader together.
 */
#include "pages/pages_state.h"

#include "base/state_slot.h"
#include "pages/byte_order.h"
#include "pages/dump_file.h"
#include "pages/page.h"
#include "pages/server_dialect.h"

namespace {

struct PagesState {
    bool bigEndianPages = true;
    cPage currentPage;
    LogFileState logFile;
    std::unique_ptr<PageServerReader> pageReader;
};

// constinit rules out dynamic initialization, so no other file's static initializer can meet an
// unconstructed slot.
constinit StateSlot<PagesState> gPages;

PagesState& State() { return gPages.Get(); }

}  // namespace

void ResetPagesState() { gPages.Reset(); }

bool BigEndianPages() { return State().bigEndianPages; }
void SetBigEndianPages(bool big) { State().bigEndianPages = big; }
cPage& CurrentPage() { return State().currentPage; }
LogFileState& LogFile() { return State().logFile; }
bool LogFileMode() { return State().logFile.mode; }
cPageIndex& PageIndex() { return State().logFile.index; }
std::unique_ptr<PageServerReader>& PageReaderSlot() { return State().pageReader; }
