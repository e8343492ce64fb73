/*
 * Decodes an allocation page's extent table and prints it, one line per extent. ShowAllocationPage
 * fills a local view, either by a fresh read or from the current page, and has GetExtent decode
 * each record in the server's byte order, so the page on display is left alone.
 */
#include "inspect/allocation_page.h"

#include "pages/byte_order.h"
#include "server/binding.h"
#include "server/connection.h"
#include "base/shared_block.h"

cExtent GetExtent(const cAllocationPage& page, int i, bool bigEndian)
{
    cExtent extent;
    if (i < 0 || i >= kExtentsPerAllocationPage)
        return extent;
    const uint8_t* e = page.Extents() + kExtentRecordSize * i;
    extent.spare1 = GetInt4(e + 0, bigEndian);
    extent.spare2 = GetInt4(e + 4, bigEndian);
    extent.objid = GetInt4(e + 8, bigEndian);
    extent.alloc = e[12];
    extent.dealloc = e[13];
    extent.indid = e[14];
    extent.status = e[15];
    return extent;
}

int ShowAllocationPage(int32_t n, int read, cTextSink& out)
{
    DBPROCESS* connection = Connection();
    const char* database = SharedBlock().database.c_str();
    if (connection)
        dblib::dbuse(connection, database);

    cAllocationPage view;
    int result = 1;
    if (read == 1) {
        result = view.ReadPage(connection, database, n);
        if (result != 1)
            return result;
    } else {
        // Only the cPage part is assigned, which is complete because cAllocationPage adds no data
        // of its own.
        static_cast<cPage&>(view) = CurrentPage();
    }

    out.Print("page: %ld \n", static_cast<long>(n));
    const bool bigEndian = BigEndianPages();
    for (int i = 0; i < kExtentsPerAllocationPage; ++i) {
        const cExtent e = GetExtent(view, i, bigEndian);
        // EXTID is the extent's first page: for allocation page 256, extent 3 prints 256 + 8 * 3 =
        // 280.
        out.Print("EXTID: %ld\t objid: %ld\t indid: %d\t alloc: %02x\t dealloc: %02x\t status: %04x\n",
                  static_cast<long>(n) + kPagesPerExtent * i, static_cast<long>(e.objid), e.indid, e.alloc,
                  e.dealloc, e.status);
    }
    return result;
}
