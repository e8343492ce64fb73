/*
 * Moves to another page along a chain, by number, by object or to the log, and displays the page
 * reached. The commands share the current page buffer, the current page number and the text-pane
 * mode, and number and buffer have to agree again when a command ends. On a log page the
 * first-page and last-page commands jump close to the end they want and then walk whatever remains
 * of the chain.
 */
#include "app/page_commands.h"

#include "app/commands.h"
#include "app/display_page.h"
#include "base/document.h"
#include "base/errors.h"
#include "base/progress.h"
#include "base/shared_block.h"
#include "base/ui.h"
#include "pages/navigation.h"
#include "pages/page.h"
#include "pages/page_panes.h"
#include "server/connection.h"

#include <cstdio>

namespace {

constexpr int kErrInvalidCondition = 10;

void Tell(const char* text, MsgIcon icon = MsgIcon::None)
{
    CurrentUi().MessageBox(text, "", MsgButtons::Ok, icon);
}

}  // namespace

void OnFirstPage()
{
    // The progress dialog below carries this same bit, so a second call during the walk ends here.
    if (IsBusy(kBusyFirstPage))
        return;
    cWaitScope wait;
    SetTextPaneMode(0);
    cProgressDialog progress(kBusyFirstPage, "", "Searching for start of page chain");
    progress.SetTotal(KnownPagesInUse(CurrentPage().objid(), CurrentPage().indid()));

    // After the jump the walk may have nothing left to do. changed remembers that the jump itself
    // moved, or the user would read "Already at beginning" after a real move.
    bool changed = false;
    if (CurrentPage().objid() == kSyslogsObjectId) {
        const int32_t before = CurrentPageNumber();
        if (GoToLogStart() == 0)
            return;
        ShowPageLinks();
        changed = CurrentPageNumber() != before;
    }
    const Result result = WalkToStart(Connection(), CurrentDatabase());
    progress.Close();
    // A cancelled walk has moved the current page number: the page reached is shown.
    if (result == kDone || result == kStopped || changed)
        DisplayPage(1);
    else
        Tell("Already at beginning.\n");
}

void OnLastPage()
{
    const int32_t before = CurrentPageNumber();
    if (IsBusy(kBusyLastPage))
        return;
    cWaitScope wait;
    SetTextPaneMode(0);
    cProgressDialog progress(kBusyLastPage, "", "Searching for end of page chain");
    progress.SetTotal(KnownPagesInUse(CurrentPage().objid(), CurrentPage().indid()));

    bool changed = false;
    cPage& page = CurrentPage();
    // FindLogEnd moves only the current page number, so the page has to be read before its links
    // are shown and the walk goes on from it.
    if (page.objid() == kSyslogsObjectId && FindLogEnd()) {
        if (page.ReadPage(Connection(), CurrentDatabase(), CurrentPageNumber()) == kDone) {
            ShowPageLinks();
            changed = CurrentPageNumber() != before;
        } else {
            // The end that was found could not be read: the walk below starts again from the
            // number the user was on.
            CurrentPageNumber() = before;
        }
    }
    const Result result = WalkToEnd(Connection(), CurrentDatabase());
    progress.Close();
    if (result == kDone || result == kStopped || changed)
        DisplayPage(1);
    else
        Tell("Already at end.\n");
}

void OnNextPage()
{
    SetTextPaneMode(0);
    if (StepNext() == kDone)
        DisplayPage(1);
    else
        Tell("Already at end");
}

void OnPrevPage()
{
    SetTextPaneMode(0);
    if (StepPrev() == kDone)
        DisplayPage(1);
    else
        Tell("Already at beginning");
}

void OnSpecificPage(int32_t number)
{
    SetTextPaneMode(0);
    const int32_t before = CurrentPageNumber();
    CurrentPageNumber() = number;
    cWaitScope wait;
    cPage& page = CurrentPage();
    if (page.ReadPage(Connection(), CurrentDatabase(), number) == kDone) {
        DisplayPage(1);
        return;
    }
    char text[80];
    std::snprintf(text, sizeof text, "%ld doesn't seem to be a valid page", static_cast<long>(number));
    Tell(text, MsgIcon::Question);
    // The number was changed before the read, so it is put back and the earlier page read again,
    // which makes number and buffer agree.
    CurrentPageNumber() = before;
    if (page.ReadPage(Connection(), CurrentDatabase(), before) == kDone)
        DisplayPage(0);
}

void OnObject()
{
    SetTextPaneMode(0);
    const COstrikDoc& doc = Document();
    if (doc.selectedObjectNames.empty())
        return;
    int32_t first = 0;
    bool found;
    {
        cWaitScope wait;
        // Only the first selected name is used. The current page number changes only when the
        // object is found, so a failed lookup leaves the position alone.
        found = FirstPageOfObject(doc.selectedObjectNames.front(), first);
        if (found)
            CurrentPageNumber() = first;
    }
    if (found)
        DisplayPage(1);
}

void OnViewSyslogs()
{
    SetTextPaneMode(0);
    if (!FindLogStart()) {
        RaiseError(kErrInvalidCondition, 0, "OnViewSyslogs");
        return;
    }
    if (Preferences().startAtEnd) {
        // OnLastPage looks at the objid in the buffer to decide on its jump to the log's end, so a
        // log page must be read in first.
        CurrentPage().ReadPage(Connection(), CurrentDatabase(), CurrentPageNumber());
        OnLastPage();
    } else {
        DisplayPage(1);
    }
}
