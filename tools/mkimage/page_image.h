// One 2048-byte page as the generator builds it.
//
//   offset  width  field
//   0       4      thispage
//   4       4      nextpage   (0: last page of the chain)
//   8       4      prevpage   (0: first page of the chain)
//   12      4      objid      (8: syslogs, 99: allocation page)
//   16      4      ts_low     low 32 bits of the 48-bit page timestamp
//   20      2      nextrno    number of row slots
//   22      1      level      index level
//   23      1      indid      0 data, 255 text/image, other values index pages
//   24      2      ts_high    high 16 bits of the timestamp
//   26      2      freeoff    first free byte
//   28      2      status
//   30      2      minlen     the table's row-length offset (data pages)
//   32      ...    rows, log records, text or allocation extents
//   2046-2n 2      offset of row n (0: empty slot); the table grows down from the end
//
// Every field is written in the server's byte order.
#pragma once

#include "byte_order.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace mkimage {

constexpr int kPageSize = 2048;
constexpr int kHeaderSize = 32;
constexpr int32_t kLogObjectId = 8;
constexpr int32_t kAllocationObjectId = 99;

namespace pagestatus {
constexpr uint16_t kData = 0x0001;
constexpr uint16_t kNcLeaf = 0x0002;
constexpr uint16_t kText = 0x0020;
constexpr uint16_t kAllFixed = 0x0080;
constexpr uint16_t kFirstText = 0x4000;
constexpr uint16_t kOam = 0x8000;
}  // namespace pagestatus

class PageImage {
public:
    explicit PageImage(ByteOrder order = ByteOrder::Big) : order_(order) { bytes_.fill(0); }

    ByteOrder order() const { return order_; }
    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }

    void SetThisPage(int32_t v) { Put32(&bytes_[0], static_cast<uint32_t>(v), order_); }
    void SetNextPage(int32_t v) { Put32(&bytes_[4], static_cast<uint32_t>(v), order_); }
    void SetPrevPage(int32_t v) { Put32(&bytes_[8], static_cast<uint32_t>(v), order_); }
    void SetObjId(int32_t v) { Put32(&bytes_[12], static_cast<uint32_t>(v), order_); }
    void SetTimestamp(uint64_t ts) {
        Put32(&bytes_[16], static_cast<uint32_t>(ts), order_);
        Put16(&bytes_[24], static_cast<uint32_t>(ts >> 32), order_);
    }
    void SetNextRno(int v) { Put16(&bytes_[20], static_cast<uint32_t>(v), order_); }
    void SetLevel(int v) { bytes_[22] = static_cast<uint8_t>(v); }
    void SetIndid(int v) { bytes_[23] = static_cast<uint8_t>(v); }
    void SetFreeOff(int v) { Put16(&bytes_[26], static_cast<uint32_t>(v), order_); }
    void SetStatus(uint16_t v) { Put16(&bytes_[28], v, order_); }
    void SetMinlen(int v) { Put16(&bytes_[30], static_cast<uint32_t>(v), order_); }

    int32_t ThisPage() const { return static_cast<int32_t>(Get32(&bytes_[0], order_)); }
    int32_t NextPage() const { return static_cast<int32_t>(Get32(&bytes_[4], order_)); }
    int32_t PrevPage() const { return static_cast<int32_t>(Get32(&bytes_[8], order_)); }
    int32_t ObjId() const { return static_cast<int32_t>(Get32(&bytes_[12], order_)); }
    uint64_t Timestamp() const {
        return (uint64_t(Get16(&bytes_[24], order_)) << 32) | Get32(&bytes_[16], order_);
    }
    int NextRno() const { return static_cast<int>(Get16(&bytes_[20], order_)); }
    int FreeOff() const { return static_cast<int>(Get16(&bytes_[26], order_)); }
    int Indid() const { return bytes_[23]; }

    int Slot(int n) const { return static_cast<int>(Get16(&bytes_[static_cast<size_t>(2046 - 2 * n)], order_)); }
    void SetSlot(int n, int offset) { Put16(&bytes_[static_cast<size_t>(2046 - 2 * n)], static_cast<uint32_t>(offset), order_); }

    // Room for one more row of `length` bytes and its slot.
    bool Fits(int length) const { return FreeOff() + length <= kPageSize - 2 * (NextRno() + 1) && NextRno() < 256; }
    // Appends a row at freeoff, in a new slot; returns the slot number.
    int AppendRow(const uint8_t* row, int length) {
        int slot = NextRno();
        int off = FreeOff();
        std::memcpy(&bytes_[static_cast<size_t>(off)], row, static_cast<size_t>(length));
        SetSlot(slot, off);
        SetNextRno(slot + 1);
        SetFreeOff(off + length);
        return slot;
    }
    // A slot that holds no row (a rolled-back insert).
    int AppendEmptySlot() {
        int slot = NextRno();
        SetSlot(slot, 0);
        SetNextRno(slot + 1);
        return slot;
    }

private:
    ByteOrder order_;
    std::array<uint8_t, kPageSize> bytes_;
};

}  // namespace mkimage
