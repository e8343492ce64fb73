// The line that every displayed page adds to the header pane, the page numbers it puts
// into the status bar, and its status bits spelled out in the status window.
#pragma once

#include <cstdint>

class cPage;
class cDbObjectArray;

// A page that is not an allocation page: "%5.ld " with thispage (page 0 prints blanks
// only), then " owner.name %d\n" with nextrno, and the status bits. The status-bar page
// panes take prevpage, thispage and nextpage. 1 when the page belongs to a catalog entry;
// else only "%5.ld  not part of an existing object\n" is written and the result is 0.
int WritePageHeader(cDbObjectArray& objects, const cPage& page);

// An allocation page: panes thispage - 256 (0 when negative), thispage, thispage + 256;
// " owner.name %d\n" of the allocation-page entry; the status bits; ShowHeader.
void WriteAllocPageHeader(cDbObjectArray& objects, const cPage& page);

// Empties the status text, then appends the text of every status bit set, in table order.
void WriteStatusBits(uint16_t status, const cPage& page);
