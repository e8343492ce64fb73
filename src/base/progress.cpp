/*
 * Ties each long operation to a bit in the shared busy set and to what the user sees meanwhile. A
 * dialog object adds its bit when built and removes it in Close, which also runs from the
 * destructor. Those with a window keep a counter in a shared list, which CountPageRead advances
 * without knowing the operation.
 */
#include "base/progress.h"

#include "base/state_internal.h"
#include "base/ui.h"

namespace {

void Opened(uint32_t bit)
{
    AddBusyBit(bit);
    CurrentUi().SetExitEnabled(false);
    CurrentUi().SetPaneText(0, "Working");
    ClearCancelFlag();
}

// The counter of a dialog's bit, or null.
ProgressCounter* CounterOf(uint32_t bit)
{
    for (ProgressCounter& c : ProgressCounters())
        if (c.bit == bit)
            return &c;
    return nullptr;
}

}  // namespace

cProgressDialog::cProgressDialog(uint32_t bit, const std::string& caption, const std::string& text)
    : bit_(bit), window_(true)
{
    Opened(bit);
    CurrentUi().ProgressOpened(bit, caption, text);
    // Appended last, because CountPageRead takes the back of the list as the newest dialog.
    ProgressCounters().push_back({bit, 0, 0});
}

cProgressDialog::cProgressDialog(uint32_t bit) : bit_(bit), window_(false)
{
    Opened(bit);
}

cProgressDialog::~cProgressDialog()
{
    Close();
}

void cProgressDialog::SetText(const std::string& text)
{
    if (open_ && window_)
        CurrentUi().ProgressText(bit_, text);
}

void cProgressDialog::SetTotal(long pages)
{
    if (ProgressCounter* c = open_ && window_ ? CounterOf(bit_) : nullptr) {
        c->total = pages > 0 ? pages : 0;
        CurrentUi().ProgressCount(bit_, c->pages, c->total);
    }
}

void cProgressDialog::Close()
{
    // Makes a second Close harmless, as when the destructor follows an explicit call. Otherwise it
    // could remove a bit that a later operation has since added.
    if (!open_)
        return;
    open_ = false;
    if (window_) {
        // Erased by bit, not from the back, so dialogs may close in a different order than they
        // opened.
        std::erase_if(ProgressCounters(), [this](const ProgressCounter& c) { return c.bit == bit_; });
        CurrentUi().ProgressClosed(bit_);
    }
    RemoveBusyBit(bit_);
    // While another operation is still busy, a pending cancel must survive and Exit must stay
    // disabled.
    if (BusyBits() == 0) {
        ClearCancelFlag();
        CurrentUi().SetPaneText(0, "Ready");
        CurrentUi().SetExitEnabled(true);
    }
}

void CountPageRead()
{
    std::vector<ProgressCounter>& counters = ProgressCounters();
    if (counters.empty())
        return;
    ProgressCounter& c = counters.back();
    ++c.pages;
    CurrentUi().ProgressCount(c.bit, c.pages, c.total);
}

cWaitScope::cWaitScope()
{
    CurrentUi().SetPaneText(0, "Working");
    CurrentUi().SetWaitCursor(true);
}

cWaitScope::~cWaitScope()
{
    CurrentUi().SetPaneText(0, "Ready");
    CurrentUi().SetWaitCursor(false);
}
