// The allocation map of the current database, the model behind its picture: every
// allocation unit (256 pages, its allocation page first) as its 32 extents of 8 pages,
// each with the object and index that own it and the pages of it in use, as the unit's
// allocation page says (inspect/allocation_page.h). Read page by page through the page
// source into a page of its own: the current page is never touched.
#pragma once

#include "base/result.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct cMapExtent {
    int32_t firstPage = 0;  // allocation page + 8i
    int32_t objid = 0;      // owner; 0 none
    uint8_t indid = 0;      // 0 data, 1 clustered index, 2 .. 254 other indexes, 255 text/image
    uint8_t alloc = 0;      // bit k: page k of the extent in use
    uint8_t status = 0;     // 0x04: the extent is not in use

    // An owner and status bit 0x04 clear.
    bool InUse() const { return objid != 0 && !(status & 0x04); }
    // The pages in use (bits of alloc) of an extent in use; 0 for a free one.
    int PagesUsed() const;
};

// An object that owns extents, with its name from the catalog.
struct cMapObject {
    int32_t objid = 0;
    std::string owner;  // empty when the catalog does not hold the object
    std::string name;   // "object N" then
    long extents = 0;
    long pagesUsed = 0;

    std::string ShownName() const { return owner.empty() ? name : owner + "." + name; }
};

class cAllocationMap {
public:
    static constexpr int kExtentsPerUnit = 32;

    std::string database;               // the database it was read from
    int32_t databasePages = 0;          // the database's size (0: not known)
    std::vector<cMapExtent> extents;    // unit after unit, 32 each
    std::vector<int32_t> unreadUnits;   // allocation pages that could not be read (their extents free)
    std::vector<cMapObject> objects;    // every owner of an extent in use, ascending object id

    int Units() const { return static_cast<int>(extents.size()) / kExtentsPerUnit; }
    // The extent that holds the page, or null beyond the units read.
    const cMapExtent* ExtentOfPage(int32_t page) const;
    // The owner's entry, or null.
    const cMapObject* Object(int32_t objid) const;
    // Pages in use in the object's extents (indid -1: every index of it).
    long PagesUsed(int32_t objid, int indid = -1) const;
    long PagesUsed() const;  // in the whole database

    // "Extent 520 (pages 520-527): dbo.orders, clustered index, 5 of 8 pages in use";
    // "Extent 520 (pages 520-527): free".
    std::string Describe(const cMapExtent& extent) const;
};

// "data", "clustered index", "index N", "text/image".
std::string IndexText(int indid);

// Reads every allocation page of the current database: 0, 256, ... below the
// database's size, or, when the size is not known, along the allocation pages' own
// links (nextpage) until one gives none or cannot be read. A unit whose page cannot be
// read is listed as unread, with free extents. Object names come from the catalog.
// 1 read, 3 stopped (the map holds the units read so far).
Result ReadAllocationMap(cAllocationMap& map);
