// The extents of a generated image as its own pages say, read here from the image file
// without the program's readers, for the tests that check the allocation map.
#pragma once

#include "support/sqlite_rows.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The owner of an extent and its pages in use as the image stores them: every stored
// page but the allocation page itself carries its object id (offset 12, 4 bytes in the
// server's byte order) and index id (offset 23) in its header.
struct StoredExtent {
    int32_t objid = 0;
    int indid = 0;
    int pages = 0;
};

inline int32_t Int4(const std::vector<uint8_t>& page, std::size_t at, bool big)
{
    const uint32_t b0 = page[at], b1 = page[at + 1], b2 = page[at + 2], b3 = page[at + 3];
    return static_cast<int32_t>(big ? b0 << 24 | b1 << 16 | b2 << 8 | b3 : b3 << 24 | b2 << 16 | b1 << 8 | b0);
}

inline std::map<int32_t, StoredExtent> StoredExtents(const nlohmann::json& truth)
{
    const bool big = truth["server"]["byte_order"] == "big";
    std::map<int32_t, StoredExtent> extents;
    for (const auto& [pageno, data] : ReadImagePages(truth["database"]["file"].get<std::string>())) {
        StoredExtent& e = extents[pageno / 8 * 8];
        ++e.pages;
        if (pageno % 256 == 0)
            continue;  // the allocation page: its extent's owner is the owner of pages 1-7
        e.objid = Int4(data, 12, big);
        e.indid = data[23];
    }
    return extents;
}

// The pages in use in the extents that the log (object 8) owns: its pages, its OAM page
// and an allocation page whose first extent it owns.
inline long LogPagesInUse(const nlohmann::json& truth)
{
    long pages = 0;
    for (const auto& [first, e] : StoredExtents(truth))
        if (e.objid == 8)
            pages += e.pages;
    return pages;
}
