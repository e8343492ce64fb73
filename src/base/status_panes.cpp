/*
 * Formats page numbers as pane texts and forwards finished texts to the current Ui. The two halves
 * don't call each other: a caller makes the text first, then shows it.
 */
#include "base/status_panes.h"

#include "base/ui.h"

#include <cstdio>

namespace {

std::string Number(long n)
{
    // A 64-bit long needs at most 20 characters and the terminator; the 5 is a minimum width, so
    // longer numbers are not cut.
    char text[32];
    std::snprintf(text, sizeof text, "%5ld", n);
    return text;
}

}  // namespace

std::string PrevPagePaneText(long number, bool allocationPage, int32_t thispage)
{
    // With number 0, allocation page 256 shows "    0" and allocation page 0 shows "BEG".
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

void ShowPagePane(int pane, const std::string& text)
{
    CurrentUi().SetPaneText(pane, text);
}
