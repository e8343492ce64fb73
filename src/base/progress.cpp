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

}  // namespace

cProgressDialog::cProgressDialog(uint32_t bit, const std::string& caption, const std::string& text)
    : bit_(bit), window_(true)
{
    Opened(bit);
    CurrentUi().ProgressOpened(bit, caption, text);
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

void cProgressDialog::Close()
{
    if (!open_)
        return;
    open_ = false;
    if (window_)
        CurrentUi().ProgressClosed(bit_);
    RemoveBusyBit(bit_);
    if (BusyBits() == 0) {
        ClearCancelFlag();
        CurrentUi().SetPaneText(0, "Ready");
        CurrentUi().SetExitEnabled(true);
    }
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
