// The reader of one log record's fields: each field is checked against the end of the
// page before it is read (through the byte-order accessors), so that no byte outside the
// page is read whatever the record's bytes say.
#pragma once

#include "pages/byte_order.h"
#include "server/binding.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reads fields of one record, each checked against the end of the page. A field that
// would leave the page reads as 0 and marks the reader failed.
class RecordFields {
public:
    RecordFields(const uint8_t* record, std::size_t left, bool bigEndian)
        : record_(record), left_(left), bigEndian_(bigEndian)
    {
    }

    bool Fits(int at, int width) const
    {
        return at >= 0 && width >= 0 && static_cast<std::size_t>(at) + static_cast<std::size_t>(width) <= left_;
    }
    uint8_t U1(int at)
    {
        return Check(at, 1) ? record_[at] : 0;
    }
    int16_t I2(int at)
    {
        return Check(at, 2) ? GetInt2(record_ + at, bigEndian_) : 0;
    }
    uint16_t U2(int at)
    {
        return Check(at, 2) ? GetUInt2(record_ + at, bigEndian_) : 0;
    }
    int32_t I4(int at)
    {
        return Check(at, 4) ? GetInt4(record_ + at, bigEndian_) : 0;
    }
    uint32_t U4(int at)
    {
        return Check(at, 4) ? GetUInt4(record_ + at, bigEndian_) : 0;
    }
    dblib::DateTime Date(int at)
    {
        dblib::DateTime value{};
        if (Check(at, 8)) {
            uint8_t copy[8];
            SwapDateTimeCopy(record_ + at, copy, bigEndian_);
            value.days = static_cast<int32_t>(uint32_t(copy[0]) | uint32_t(copy[1]) << 8 |
                                              uint32_t(copy[2]) << 16 | uint32_t(copy[3]) << 24);
            value.ticks = static_cast<int32_t>(uint32_t(copy[4]) | uint32_t(copy[5]) << 8 |
                                               uint32_t(copy[6]) << 16 | uint32_t(copy[7]) << 24);
        }
        return value;
    }
    std::string Bytes(int at, int count)
    {
        if (count <= 0 || !Check(at, count))
            return {};
        return std::string(reinterpret_cast<const char*>(record_ + at), static_cast<std::size_t>(count));
    }
    bool ok() const { return ok_; }

private:
    bool Check(int at, int width)
    {
        if (Fits(at, width))
            return true;
        ok_ = false;
        return false;
    }

    const uint8_t* record_;
    std::size_t left_;
    bool bigEndian_;
    bool ok_ = true;
};
