// Writes page bytes in a chosen byte order, independently of the program's accessors,
// so that tests state the layout they expect.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// Fills a zeroed 2048-byte page at explicit offsets, with the byte order fixed at construction.
// The named setters go through the Put methods, which return the builder so that calls can be
// chained. Offsets are not checked, so a caller must keep each write inside the page.
class PageBuilder {
public:
    explicit PageBuilder(bool bigEndian) : big_(bigEndian) { bytes.fill(0); }

    PageBuilder& Put4(int offset, uint32_t v)
    {
        // Byte i counts from the lowest: 0x01020304 is stored as 04 03 02 01, or as 01 02 03 04
        // when big_ is set.
        for (int i = 0; i < 4; ++i)
            bytes[offset + (big_ ? 3 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    PageBuilder& Put2(int offset, uint16_t v)
    {
        for (int i = 0; i < 2; ++i)
            bytes[offset + (big_ ? 1 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    PageBuilder& Put1(int offset, uint8_t v)
    {
        bytes[offset] = v;
        return *this;
    }
    // Copies the bytes as they stand, whatever the page's byte order.
    PageBuilder& PutBytes(int offset, const void* data, std::size_t n)
    {
        std::memcpy(bytes.data() + offset, data, n);
        return *this;
    }

    // Header fields at their offsets.
    PageBuilder& Header(int32_t thispage, int32_t nextpage, int32_t prevpage, int32_t objid)
    {
        Put4(0, static_cast<uint32_t>(thispage));
        Put4(4, static_cast<uint32_t>(nextpage));
        Put4(8, static_cast<uint32_t>(prevpage));
        return Put4(12, static_cast<uint32_t>(objid));
    }
    // The two halves are not adjacent: the low part is at 16 and the high part at 24, with the
    // Rows field between them.
    PageBuilder& Timestamp(uint16_t high, uint32_t low)
    {
        Put2(24, high);
        return Put4(16, low);
    }
    PageBuilder& Rows(int16_t nextrno) { return Put2(20, static_cast<uint16_t>(nextrno)); }
    PageBuilder& Status(uint16_t status) { return Put2(28, status); }
    PageBuilder& IndexId(uint8_t indid) { return Put1(23, indid); }
    // The slot table grows down from the page's end: slot 0 is at 2046, slot 1 at 2044.
    PageBuilder& Slot(int n, uint16_t offset) { return Put2(2046 - 2 * n, offset); }

    std::array<uint8_t, 2048> bytes;

private:
    bool big_;
};
