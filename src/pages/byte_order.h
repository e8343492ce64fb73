// Byte-order accessors: the only way a multi-byte value of a page is read. Pages may
// come from a big-endian ("risc") server while the program runs little-endian; the
// caller says which (ServerDialect::bigEndian, pages/server_dialect.h).
#pragma once

#include "pages/server_dialect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

inline int32_t GetInt4(const uint8_t* p, bool bigEndian)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<int32_t>(bigEndian ? __builtin_bswap32(v) : v);
}

inline int16_t GetInt2(const uint8_t* p, bool bigEndian)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<int16_t>(bigEndian ? __builtin_bswap16(v) : v);
}

inline uint32_t GetUInt4(const uint8_t* p, bool bigEndian) { return static_cast<uint32_t>(GetInt4(p, bigEndian)); }
inline uint16_t GetUInt2(const uint8_t* p, bool bigEndian) { return static_cast<uint16_t>(GetInt2(p, bigEndian)); }

// In place, into the machine's order; each returns 1.
inline int SwapInt2(uint8_t* p, bool bigEndian)
{
    if (bigEndian)
        std::swap(p[0], p[1]);
    return 1;
}
inline int SwapInt4(uint8_t* p, bool bigEndian)
{
    if (bigEndian)
        std::reverse(p, p + 4);
    return 1;
}
// Each 2-byte half reversed (smalldatetime: days, minutes).
inline int SwapShortPair(uint8_t* p, bool bigEndian)
{
    if (bigEndian) {
        std::swap(p[0], p[1]);
        std::swap(p[2], p[3]);
    }
    return 1;
}
// Each 4-byte half reversed (datetime, money).
inline int SwapLongPair(uint8_t* p, bool bigEndian)
{
    if (bigEndian) {
        std::reverse(p, p + 4);
        std::reverse(p + 4, p + 8);
    }
    return 1;
}
// All 4 bytes reversed.
inline int ReverseReal(uint8_t* p, bool bigEndian) { return SwapInt4(p, bigEndian); }
// All 8 bytes reversed.
inline int ReverseFloat(uint8_t* p, bool bigEndian)
{
    if (bigEndian)
        std::reverse(p, p + 8);
    return 1;
}

// A copy of an 8-byte datetime with each 4-byte half reversed when pages are big-endian.
inline void SwapDateTimeCopy(const uint8_t* src, uint8_t* dst, bool bigEndian)
{
    uint8_t copy[8];
    std::memcpy(copy, src, 8);
    SwapLongPair(copy, bigEndian);
    std::memcpy(dst, copy, 8);
}
