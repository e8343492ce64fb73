// The dialect of the server whose database is open: every fact that the formats on its
// pages and in its log depend on. It is taken once for an operation (CurrentDialect) and
// passed as a value to the parsers, the row access of a page, the renderers and the
// listings, which read no program-wide flag for it.
#pragma once

#include "pages/log_format.h"

#include <cstdint>

struct ServerDialect {
    int32_t version = 0;      // the server's "Upgrade version" (600 when it has none)
    bool microsoft = false;   // a Microsoft server: its @@version text holds "icrosoft"
    bool bigEndian = true;    // the byte order of every page
    int nameAdjustment = 0;   // bytes of a transaction name's length rule (NameAdjustmentFor)

    // Where the row image of a row change of the record type begins in its record.
    int RowImageOffset(uint8_t recordType = logtype::kInsert) const
    {
        const bool moved = version >= kRowImageMovesAtVersion;
        if (recordType == logtype::kInoop)
            return moved ? kInoopImageOffset1100 : kInoopImageOffset;
        return moved ? kRowImageOffset1100 : kRowImageOffset;
    }
};

// The dialect of the database open now: the shared block's version, the connection's
// vendor and name adjustment, and the byte order that the first log page showed.
ServerDialect CurrentDialect();

// The byte order of the pages: big-endian until the connection has read the first log
// page (Connect), which decides it.
bool BigEndianPages();
void SetBigEndianPages(bool big);
