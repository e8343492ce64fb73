/*
 * Turns page numbers into pane texts. The previous and next panes also depend on CurrentPage, so
 * it must already hold the page being shown.
 */
#include "pages/page_panes.h"

#include "base/status_panes.h"
#include "base/ui.h"
#include "pages/page.h"

void ShowPrevPagePane(long number)
{
    const cPage& page = CurrentPage();
    ShowPagePane(kPanePrevPage, PrevPagePaneText(number, page.IsAllocationPage(), page.thispage()));
}

void ShowCurrentPagePane(long number)
{
    ShowPagePane(kPaneCurrentPage, CurrentPagePaneText(number));
}

void ShowNextPagePane(long number)
{
    ShowPagePane(kPaneNextPage, NextPagePaneText(number, CurrentPage().IsAllocationPage()));
}

void ShowPageLinks()
{
    // Tested first, so that the current page is not consulted where there are no panes.
    if (!CurrentUi().ShowsStatusPanes())
        return;
    const cPage& page = CurrentPage();
    ShowPrevPagePane(page.prevpage());
    ShowCurrentPagePane(page.thispage());
    ShowNextPagePane(page.nextpage());
}
