// Allocation pages: the first page of every unit of 256 pages (0, 256, 512, ...),
// object id 99, describing the unit's 32 extents of 8 pages each.
//
// Body (after the 32-byte page header; multi-byte values through GetInt4):
//
//   OFFSET    SIZE  CONTENT
//   32        16    not interpreted
//   48 + 16i  16    extent i (i = 0 .. 31): pages (allocation page + 8i) .. (+ 8i + 7)
//
// Extent record:
//
//   OFFSET  SIZE  FIELD    DESCRIPTION
//   0       4     -        not interpreted
//   4       4     -        not interpreted
//   8       4     objid    object owning the extent; 0 = none
//   12      1     alloc    bit k set: page k of the extent is in use
//   13      1     dealloc  shown only
//   14      1     indid    0 data, 1 clustered index, 2 .. 254 other indexes, 255 text/image
//   15      1     status   extent status; 0x04 = the extent is not in use
//
// The 32 records end at byte 560, well inside the page.
#pragma once

#include "base/text_sink.h"
#include "pages/page.h"
#include "pages/server_dialect.h"

#include <cstdint>

inline constexpr int kExtentsPerAllocationPage = 32;
inline constexpr int kPagesPerExtent = 8;
inline constexpr int kExtentTableOffset = 48;
inline constexpr int kExtentRecordSize = 16;

struct cExtent {
    int32_t spare1 = 0;
    int32_t spare2 = 0;
    int32_t objid = 0;
    uint8_t alloc = 0;
    uint8_t dealloc = 0;
    uint8_t indid = 0;
    uint8_t status = 0;

    // objid not 0 and status bit 0x04 clear.
    bool InUse() const { return objid != 0 && !(status & 0x04); }
};

// An allocation page in its own buffer, apart from the current page.
class cAllocationPage : public cPage {
public:
    const uint8_t* Extents() const { return Buffer() + kExtentTableOffset; }
};

// Extent i of an allocation page, 0 <= i <= 31 (other i give an empty extent), from a
// page of the byte order given.
cExtent GetExtent(const cAllocationPage& page, int i, bool bigEndian = BigEndianPages());

// The body of allocation page n into out (the text pane's body unless another sink is
// given): "page: %ld \n", then one "EXTID: ..." line per extent. read 1 reads the page
// into a private view first (a failed or cancelled read writes nothing and is returned);
// read 0 takes the current page's bytes. The result of the read (1 without one).
int ShowAllocationPage(int32_t n, int read, cTextSink& out = DocumentBody());
