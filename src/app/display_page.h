// The display of the current page: it chooses by the page's object id what the header
// pane, the text pane and the status bar show (allocation page, log page, a page of a
// known object, a page of no known object).
#pragma once

#include "base/result.h"
#include "server/dblib_fwd.h"

#include <cstdint>
#include <iosfwd>

class cDbObjectArray;
class cPage;

// Shows the current page (SharedBlock().currentPage), reading it first when read is 1.
// 1 shown; 0 when the read failed ("Failed to read page %ld", the text pane emptied).
// A cancelled read counts as success: the page in the buffer is shown.
Result DisplayPage(int read);

// The header line of a page that is not an allocation page into the header text
// (WritePageHeader); when the page belongs to a catalog entry, its page numbers into the
// status bar's page panes (prevpage, thispage, nextpage) and its status bits into the
// status text, which they replace. The result of WritePageHeader.
int ShowPageHeader(cDbObjectArray& objects, const cPage& page);
// An allocation page: the panes thispage - 256 (0 when negative), thispage,
// thispage + 256, the header line and status bits (WriteAllocPageHeader), then the
// header is pushed into its pane.
void ShowAllocPageHeader(cDbObjectArray& objects, const cPage& page);
// The texts of the status bits in place of the status text.
void ShowStatusBits(uint16_t status);

// What the panes would show for page n, for the report tool: the header line(s) that this
// display appends, then the body text whole (the text pane's limit does not apply),
// with "\n" line ends. The current page becomes n. 1 written; 0 when the page cannot be
// read.
int WritePageDisplay(int32_t n, std::ostream& out);
