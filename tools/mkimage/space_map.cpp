/*
 * Hands out pages to objects one extent at a time, and turns the records into allocation pages and
 * page counts. NewPage fills the current extent of an object and index pair, and takes another
 * from NewExtent when it is full. An allocation page shows the records as they stand at the call,
 * so pages handed out later are missing from it.
 */
#include "space_map.h"

namespace mkimage {

int32_t SpaceMap::NewExtent(int32_t objid, int indid) {
    int32_t e = nextExtent_++;
    while (extents_.size() <= static_cast<size_t>(e)) extents_.resize(extents_.size() + 32);
    ExtentRecord& r = extents_[static_cast<size_t>(e)];
    r.objid = objid;
    r.indid = static_cast<uint8_t>(indid);
    // Page 0 of every 32nd extent holds the unit's allocation page, so its bit is set before any
    // object page is handed out.
    if (e % 32 == 0) r.alloc = 1;  // the allocation page
    return e;
}

int32_t SpaceMap::NewPage(int32_t objid, int indid) {
    Cursor& c = cursors_[{objid, indid}];
    if (c.used >= kExtentPages) {
        int32_t e = NewExtent(objid, indid);
        if (c.extent >= 0) {
            // The links hold the first page number of the neighbouring extent, not its extent
            // number.
            extents_[static_cast<size_t>(c.extent)].next = e * kExtentPages;
            extents_[static_cast<size_t>(e)].prev = c.extent * kExtentPages;
        }
        c.extent = e;
        c.used = e % 32 == 0 ? 1 : 0;
    }
    int32_t page = c.extent * kExtentPages + c.used;
    // One bit per page: the fourth page (used = 3) sets 0x08.
    extents_[static_cast<size_t>(c.extent)].alloc |= static_cast<uint8_t>(1u << c.used);
    ++c.used;
    return page;
}

PageImage SpaceMap::AllocationPage(int unit, ByteOrder order, uint64_t timestamp) const {
    PageImage p(order);
    int32_t first = unit * kUnitPages;
    p.SetThisPage(first);
    p.SetPrevPage(unit > 0 ? first - kUnitPages : 0);
    p.SetNextPage(unit + 1 < Units() ? first + kUnitPages : 0);
    p.SetObjId(kAllocationObjectId);
    p.SetTimestamp(timestamp);
    p.SetFreeOff(48 + 32 * 16);
    for (int i = 0; i < 32; ++i) {
        const ExtentRecord& r = extents_[static_cast<size_t>(unit * 32 + i)];
        uint8_t* x = p.data() + 48 + 16 * i;
        Put32(x, static_cast<uint32_t>(r.next), order);
        Put32(x + 4, static_cast<uint32_t>(r.prev), order);
        Put32(x + 8, static_cast<uint32_t>(r.objid), order);
        x[12] = r.alloc;
        x[13] = r.dealloc;
        x[14] = r.indid;
        x[15] = r.status;
    }
    return p;
}

std::vector<std::pair<int32_t, int>> SpaceMap::UsageByUnit(int32_t objid, int indid) const {
    std::vector<std::pair<int32_t, int>> usage;
    for (size_t e = 0; e < extents_.size(); ++e) {
        const ExtentRecord& r = extents_[e];
        if (r.objid != objid || r.indid != indid) continue;
        int32_t unit = static_cast<int32_t>(e / 32) * kUnitPages;
        // Leaves out the allocation page: in extent 32, alloc 0x07 counts as 2.
        int used = __builtin_popcount(r.alloc) - (e % 32 == 0 ? 1 : 0);
        // Extents are visited in ascending order, so a unit's extents come together and comparing
        // with the last entry is enough.
        if (usage.empty() || usage.back().first != unit) usage.emplace_back(unit, 0);
        usage.back().second += used;
    }
    return usage;
}

}  // namespace mkimage
