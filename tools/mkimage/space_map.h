// Space of a database: allocation units of 256 pages, each starting with its allocation
// page, and 32 extents of 8 pages per unit, each owned by one object (and one index id of
// it). Pages are handed out extent by extent, in increasing page order.
//
// Allocation page body (after the 32-byte page header):
//   offset     width  contents
//   32         16     zero
//   48 + 16i   16     extent record i (i = 0 .. 31), covering pages unit + 8i .. unit + 8i + 7
// Extent record:
//   0   4  first page of the owner's next extent (0: none), page byte order
//   4   4  first page of the owner's previous extent (0: none)
//   8   4  objid of the owner (0: free)
//   12  1  alloc: bit k set = page k of the extent is in use
//   13  1  dealloc: zero
//   14  1  indid of the owner (0 data, 1 clustered index, 2.. indexes, 255 text/image)
//   15  1  status: zero for an extent in use (0x04 would mark it unused)
// The allocation page is page 0 of extent 0 of its unit; that extent's owner uses pages 1-7
// and bit 0 of its alloc byte is set for the allocation page itself.
#pragma once

#include "page_image.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace mkimage {

constexpr int kUnitPages = 256;
constexpr int kExtentPages = 8;

struct ExtentRecord {
    int32_t next = 0;
    int32_t prev = 0;
    int32_t objid = 0;
    uint8_t alloc = 0;
    uint8_t dealloc = 0;
    uint8_t indid = 0;
    uint8_t status = 0;
};

class SpaceMap {
public:
    // The next unused page of (objid, indid), taking a new extent when its current one is full.
    int32_t NewPage(int32_t objid, int indid);
    int Units() const { return static_cast<int>(extents_.size() / 32); }
    int32_t DatabasePages() const { return Units() * kUnitPages; }
    const ExtentRecord& Extent(int32_t firstPage) const { return extents_[static_cast<size_t>(firstPage / kExtentPages)]; }
    PageImage AllocationPage(int unit, ByteOrder order, uint64_t timestamp) const;
    // (allocation page, pages in use) of every unit holding extents of (objid, indid).
    std::vector<std::pair<int32_t, int>> UsageByUnit(int32_t objid, int indid) const;

private:
    struct Cursor {
        int32_t extent = -1;  // extent index
        int used = kExtentPages;
    };
    int32_t NewExtent(int32_t objid, int indid);
    std::vector<ExtentRecord> extents_;
    int32_t nextExtent_ = 0;
    std::map<std::pair<int32_t, int>, Cursor> cursors_;
};

}  // namespace mkimage
