/*
 * Page accessors that ask BigEndianPages() on each call; the in-place ones must run once per
 * value, since a second call swaps the bytes back.
 */
#include "pages/byte_order.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename T>
T Native(const uint8_t* p)
{
    T v;
    // Copied bytewise because p may be unaligned, where a cast pointer would be undefined.
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

int32_t GetInt4(const uint8_t* p)
{
    uint32_t v = Native<uint32_t>(p);
    // Big-endian bytes 00 00 01 02 load as 0x02010000 and swap to 258.
    return static_cast<int32_t>(BigEndianPages() ? __builtin_bswap32(v) : v);
}

int16_t GetInt2(const uint8_t* p)
{
    uint16_t v = Native<uint16_t>(p);
    return static_cast<int16_t>(BigEndianPages() ? __builtin_bswap16(v) : v);
}

uint32_t GetUInt4(const uint8_t* p)
{
    return static_cast<uint32_t>(GetInt4(p));
}

uint16_t GetUInt2(const uint8_t* p)
{
    // The cast keeps the bits: -1 becomes 65535.
    return static_cast<uint16_t>(GetInt2(p));
}

int SwapInt2(uint8_t* p)
{
    if (BigEndianPages())
        std::swap(p[0], p[1]);
    return 1;
}

int SwapInt4(uint8_t* p)
{
    if (BigEndianPages())
        std::reverse(p, p + 4);
    return 1;
}

int SwapShortPair(uint8_t* p)
{
    if (BigEndianPages()) {
        std::swap(p[0], p[1]);
        std::swap(p[2], p[3]);
    }
    return 1;
}

int SwapLongPair(uint8_t* p)
{
    if (BigEndianPages()) {
        // Bytes 0..7 end as 3 2 1 0 7 6 5 4, so the halves keep their places.
        std::reverse(p, p + 4);
        std::reverse(p + 4, p + 8);
    }
    return 1;
}

int ReverseReal(uint8_t* p)
{
    if (BigEndianPages())
        std::reverse(p, p + 4);
    return 1;
}

int ReverseFloat(uint8_t* p)
{
    if (BigEndianPages())
        std::reverse(p, p + 8);
    return 1;
}

void SwapDateTimeCopy(const uint8_t* src, uint8_t* dst)
{
    // The local copy lets src and dst overlap.
    uint8_t copy[8];
    std::memcpy(copy, src, 8);
    SwapLongPair(copy);
    std::memcpy(dst, copy, 8);
}
