// The line that every displayed page adds to the header pane and its status bits spelled
// out for the status window.
#pragma once

#include <cstdint>

class cPage;
class cTextSink;
class cDbObjectArray;

// A page that is not an allocation page: "%5.ld " with thispage (page 0 prints blanks
// only), then " owner.name %d\n" with nextrno into header, and the texts of the status
// bits into status. 1 when the page belongs to a catalog entry; else only
// "%5.ld  not part of an existing object\n" is written and the result is 0.
int WritePageHeader(cDbObjectArray& objects, const cPage& page, cTextSink& header, cTextSink& status);
// An allocation page: " owner.name %d\n" of the allocation-page entry into header, the
// status bits into status.
void WriteAllocPageHeader(cDbObjectArray& objects, const cPage& page, cTextSink& header, cTextSink& status);
// The text of every status bit set, in table order.
void WriteStatusBits(uint16_t status, cTextSink& out);
