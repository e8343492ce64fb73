/*
 * Formats the current page's number and its neighbours' and puts them, with the server and
 * database names, into the panes of the current UI.
 */
#include "shell/status_panes.h"

#include "pages/page.h"
#include "shell/ui.h"

#include <cstdio>

namespace {

std::string Number(long n)
{
    char text[32];
    // Pads to five columns, so 42 gives "   42"; longer numbers widen the text uncut.
    std::snprintf(text, sizeof text, "%5ld", n);
    return text;
}

}  // namespace

std::string PrevPagePaneText(long number, bool allocationPage, int32_t thispage)
{
    // Zero means no previous page, except on an allocation page other than page 0, where it prints
    // as "    0".
    if (number == 0 && (!allocationPage || thispage == 0))
        return "BEG";
    return Number(number);
}

std::string CurrentPagePaneText(long number)
{
    return Number(number);
}

std::string NextPagePaneText(long number, bool allocationPage)
{
    if (number == 0 && !allocationPage)
        return "END";
    return Number(number);
}

void ShowServerPane(const std::string& text)
{
    CurrentUi().SetPaneText(kPaneServer, text);
}

void ShowDatabasePane(const std::string& text)
{
    CurrentUi().SetPaneText(kPaneDatabase, text);
}

void ShowPrevPagePane(long number)
{
    // The page kind comes from the current page, so number must be that page's own link.
    const cPage& page = CurrentPage();
    CurrentUi().SetPaneText(kPanePrevPage,
                            PrevPagePaneText(number, page.IsAllocationPage(), page.thispage()));
}

void ShowCurrentPagePane(long number)
{
    CurrentUi().SetPaneText(kPaneCurrentPage, CurrentPagePaneText(number));
}

void ShowNextPagePane(long number)
{
    CurrentUi().SetPaneText(kPaneNextPage, NextPagePaneText(number, CurrentPage().IsAllocationPage()));
}

void ShowPageLinks()
{
    const cPage& page = CurrentPage();
    ShowPrevPagePane(page.prevpage());
    ShowCurrentPagePane(page.thispage());
    ShowNextPagePane(page.nextpage());
}
