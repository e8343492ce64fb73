/*
 * Reads the allocation pages of the current database into a flat list of extents and answers
 * questions about it. ReadAllocationMap goes from unit to unit, adds the same number of extents
 * for each, and then has Owners sum them up by object and look up the names. The lookups depend on
 * the order this leaves: ExtentOfPage computes an index from the page number, and Object searches
 * the owners by ascending id. Code that changes extents or objects has to keep both orders.
 */
#include "app/allocation_map.h"

#include "base/shared_block.h"
#include "inspect/allocation_page.h"
#include "server/catalog.h"
#include "server/connection.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>

namespace {


// The owners with their names from the catalog, their extents and pages counted.
std::vector<cMapObject> Owners(const std::vector<cMapExtent>& extents)
{
    // Keyed by object id so that the list comes out in ascending order, which the binary search in
    // cAllocationMap::Object needs.
    std::map<int32_t, cMapObject> owners;
    for (const cMapExtent& e : extents) {
        if (!e.InUse())
            continue;
        cMapObject& o = owners[e.objid];
        o.objid = e.objid;
        ++o.extents;
        o.pagesUsed += e.PagesUsed();
    }
    std::vector<cMapObject> list;
    list.reserve(owners.size());
    cDbObjectArray& catalog = DbObjects();
    const int cursor = catalog.cursor;  // a lookup moves it: the catalog's walk is not ours
    for (auto& [objid, o] : owners) {
        if (const cDbObject* entry = catalog.FindById(objid, -1)) {
            o.owner = entry->owner;
            o.name = entry->name;
        } else {
            // An owner missing from the catalog still gets an entry with its counts, under a name
            // made from its id.
            o.name = "object " + std::to_string(objid);
        }
        list.push_back(std::move(o));
    }
    catalog.cursor = cursor;
    return list;
}

}  // namespace

int cMapExtent::PagesUsed() const
{
    // alloc has one bit for each page in use, so 0x0F means four pages. An extent not in use
    // counts as 0 whatever its bits say.
    return InUse() ? std::popcount(static_cast<unsigned>(alloc)) : 0;
}

const cMapExtent* cAllocationMap::ExtentOfPage(int32_t page) const
{
    if (page < 0)
        return nullptr;
    // Works because extents start at page 0 and leave no gaps: with 8 pages to an extent, page 17
    // lies in extent 2. A page past the last extent read gives null.
    const std::size_t i = static_cast<std::size_t>(page / kPagesPerExtent);
    return i < extents.size() ? &extents[i] : nullptr;
}

const cMapObject* cAllocationMap::Object(int32_t objid) const
{
    auto it = std::lower_bound(objects.begin(), objects.end(), objid,
                               [](const cMapObject& o, int32_t id) { return o.objid < id; });
    // lower_bound stops at the first id not less than the one sought, which may be a larger one,
    // hence the second test.
    return it != objects.end() && it->objid == objid ? &*it : nullptr;
}

// A negative indid adds up all the indexes of the object, its data included.
long cAllocationMap::PagesUsed(int32_t objid, int indid) const
{
    long pages = 0;
    for (const cMapExtent& e : extents)
        if (e.objid == objid && (indid < 0 || e.indid == indid))
            pages += e.PagesUsed();
    return pages;
}

long cAllocationMap::PagesUsed() const
{
    long pages = 0;
    for (const cMapExtent& e : extents)
        pages += e.PagesUsed();
    return pages;
}

std::string IndexText(int indid)
{
    switch (indid) {
    case 0: return "data";
    case 1: return "clustered index";
    case kTextPageIndexId: return "text/image";
    default: return "index " + std::to_string(indid);
    }
}

std::string cAllocationMap::Describe(const cMapExtent& e) const
{
    char head[96];
    // The last page is inclusive: with 8 pages to an extent, the one starting at page 16 shows as
    // 16-23.
    std::snprintf(head, sizeof head, "Extent %ld (pages %ld-%ld): ", static_cast<long>(e.firstPage),
                  static_cast<long>(e.firstPage), static_cast<long>(e.firstPage) + kPagesPerExtent - 1);
    if (!e.InUse())
        return std::string(head) + "free";
    const cMapObject* owner = Object(e.objid);
    char tail[64];
    std::snprintf(tail, sizeof tail, ", %d of %d pages in use", e.PagesUsed(), kPagesPerExtent);
    return head + (owner ? owner->ShownName() : "object " + std::to_string(e.objid)) + ", " + IndexText(e.indid) +
           tail;
}

Result ReadAllocationMap(cAllocationMap& map)
{
    map = cAllocationMap{};
    map.database = SharedBlock().database.str();
    map.databasePages = DatabaseDescriptor().databasePages;
    // With a known size the loop visits every unit up to it. Without one it follows the links from
    // page to page and ends at the first page that cannot be used or does not link to the next
    // unit.
    const bool sized = map.databasePages > 0;
    cAllocationPage view;
    Result result = kDone;
    for (int32_t unit = 0; !sized || unit < map.databasePages; unit += kAllocationUnit) {
        const Result read = view.ReadPage(Connection(), SharedBlock().database.c_str(), unit);
        // A stop ends the loop but keeps the extents read so far; the owners are still counted
        // below, so the partial map agrees with itself.
        if (read == kStopped) {
            result = kStopped;
            break;
        }
        // The page must also bear the number asked for, or its extents would be entered under the
        // wrong pages.
        const bool ok = read == kDone && view.IsAllocationPage() && view.thispage() == unit;
        if (!ok) {
            if (!sized)
                break;  // the links end here
            // An unusable page does not end the reading when the size is known. Its extents are
            // still added below with nothing but their first page, so that the later ones keep the
            // index ExtentOfPage expects.
            map.unreadUnits.push_back(unit);
        }
        for (int i = 0; i < kExtentsPerAllocationPage; ++i) {
            cMapExtent e;
            e.firstPage = unit + kPagesPerExtent * i;
            if (ok) {
                const cExtent x = GetExtent(view, i);
                e.objid = x.objid;
                e.indid = x.indid;
                e.alloc = x.alloc;
                e.status = x.status;
            }
            map.extents.push_back(e);
        }
        // Only a link to the directly following unit is followed; one that leads anywhere else
        // ends the map, so the loop cannot run in circles.
        if (!sized && view.nextpage() != unit + kAllocationUnit)
            break;
    }
    map.objects = Owners(map.extents);
    return result;
}
