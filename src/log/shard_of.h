// The shard of a report pass split by transaction (report_shards.h) that the record in
// a slot of a log page falls to: by its xactid, read from the record's header as
// ParseLogRecord reads it. A slot without a record, or whose 16 bytes of header leave the
// page, has no transaction and falls to shard 0.
#pragma once

#include "pages/byte_order.h"
#include "pages/page.h"

#include <cstddef>
#include <cstdint>

// The shard of a record whose 16 bytes of header lie in the page.
inline int ShardOfHeader(const uint8_t* record, bool bigEndian, std::size_t shards)
{
    const uint64_t xactid = (static_cast<uint64_t>(static_cast<uint32_t>(GetInt4(record + 4, bigEndian))) << 16) |
                            static_cast<uint16_t>(GetInt2(record + 8, bigEndian));
    const uint64_t mixed = (xactid * 0x9E3779B97F4A7C15ull) >> 32;  // 32 well-mixed bits
    return static_cast<int>((mixed * shards) >> 32);
}

inline int ShardOfSlot(const cPage& page, int slot, bool bigEndian, std::size_t shards)
{
    const uint8_t* record = page.RowPointer(slot, bigEndian);
    if (!record || page.BytesLeft(record) < 16)
        return 0;
    return ShardOfHeader(record, bigEndian, shards);
}
