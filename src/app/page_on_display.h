// The page on display, kept across a command that reads other pages into the current
// page (a report pass walks the log, Save to End walks a chain): afterwards the current
// page number, the page buffer and the page panes are those of the page the user saw,
// so that the status bar, the window title and the next move agree with the screen.
#pragma once

#include "pages/page.h"

#include <cstdint>

class cPageOnDisplay {
public:
    cPageOnDisplay();
    // Puts the page back (Restore).
    ~cPageOnDisplay();
    cPageOnDisplay(const cPageOnDisplay&) = delete;
    cPageOnDisplay& operator=(const cPageOnDisplay&) = delete;

    // The current page number and buffer as they were, and the page panes for them.
    void Restore();
    int32_t Number() const { return number_; }

private:
    int32_t number_;
    cPage page_;
};

// The page panes (previous, current, next page) for the page in the buffer: an
// allocation page shows its neighbours 256 pages away, other pages their links.
void ShowPanesOfCurrentPage();
