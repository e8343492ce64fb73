// The display of the current page: it chooses by the page's object id what the header
// pane, the text pane and the status bar show (allocation page, log page, a page of a
// known object, a page of no known object).
#pragma once

#include "server/dblib_fwd.h"

#include <cstdint>
#include <iosfwd>

// Shows the current page (SharedBlock().currentPage), reading it first when read is 1.
// 1 shown; 0 when the read failed ("Failed to read page %ld", the text pane emptied).
// A cancelled read counts as success: the page in the buffer is shown.
int DisplayPage(int read);

// What the panes would show for page n, for the report tool: the header line(s) that this
// display appends, then the body text whole (the text pane's limit does not apply),
// with "\n" line ends. The current page becomes n. 1 written; 0 when the page cannot be
// read.
int WritePageDisplay(int32_t n, std::ostream& out);
