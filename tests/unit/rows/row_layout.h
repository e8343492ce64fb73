// Byte layouts of data rows written by the tests themselves: values encoded in a chosen
// byte order, and a writer that lays a row out as the servers do (fixed columns at their
// offsets, the row length at the row-length offset, the variable values after it, the
// column offset table backwards from the last byte).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rows_test {

using Bytes = std::vector<uint8_t>;

// Values as a server of the given byte order stores them. Big-endian servers store every
// integer most significant byte first; a datetime is two 4-byte integers (days,
// 1/300-second ticks), a smalldatetime two 2-byte ones (days, minutes), money the high
// and then the low 32 bits of its 64-bit count of 1/10000 units.
class Layout {
public:
    explicit Layout(bool bigEndian) : big_(bigEndian) {}

    Bytes Int(uint64_t v, int width) const
    {
        Bytes b(static_cast<std::size_t>(width));
        for (int i = 0; i < width; ++i)
            b[static_cast<std::size_t>(big_ ? width - 1 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    }
    Bytes Int1(uint8_t v) const { return {v}; }
    Bytes Int2(int16_t v) const { return Int(static_cast<uint16_t>(v), 2); }
    Bytes Int4(int32_t v) const { return Int(static_cast<uint32_t>(v), 4); }
    Bytes DateTime(int32_t days, int32_t ticks) const { return Cat(Int4(days), Int4(ticks)); }
    Bytes SmallDateTime(uint16_t days, uint16_t minutes) const
    {
        return Cat(Int(days, 2), Int(minutes, 2));
    }
    Bytes Money(int64_t units) const
    {
        const auto u = static_cast<uint64_t>(units);
        return Cat(Int(u >> 32, 4), Int(u & 0xFFFFFFFFu, 4));
    }
    Bytes SmallMoney(int32_t units) const { return Int4(units); }
    Bytes Float(double v) const { return Int(std::bit_cast<uint64_t>(v), 8); }
    Bytes Real(float v) const { return Int(std::bit_cast<uint32_t>(v), 4); }
    // A text or image column: the 16-byte text pointer, whose first 4 bytes hold the
    // number of the first text page.
    Bytes TextPointer(int32_t page) const { return Cat(Int4(page), Bytes(12, 0)); }

    static Bytes Cat(Bytes a, const Bytes& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

private:
    bool big_;
};

// The same in either byte order: a sign byte (1 negative) and the magnitude, most
// significant byte first, in `bytes` bytes in all.
inline Bytes NumericBytes(bool negative, uint64_t magnitude, int bytes)
{
    Bytes b(static_cast<std::size_t>(bytes), 0);
    b[0] = negative ? 1 : 0;
    for (int i = bytes - 1; i >= 1 && magnitude; --i, magnitude >>= 8)
        b[static_cast<std::size_t>(i)] = static_cast<uint8_t>(magnitude);
    return b;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A data row with n variable columns.
class RowWriter {
public:
    RowWriter(bool bigEndian, int rowLengthOffset) : layout_(bigEndian), L_(rowLengthOffset) {}

    RowWriter& Fixed(int offset, const Bytes& bytes)
    {
        fixed_.push_back({offset, bytes});
        return *this;
    }
    // The next variable column; empty bytes are NULL.
    RowWriter& Var(const Bytes& bytes)
    {
        vars_.push_back(bytes);
        return *this;
    }

    // The row: byte 0 = n; fixed columns; when n > 0 the row length at L, the values from
    // L + 2 and the n + 1 low bytes of their starts (and of the end) backwards from the
    // last byte.
    Bytes Build() const
    {
        Bytes row(static_cast<std::size_t>(L_), 0);
        row[0] = static_cast<uint8_t>(vars_.size());
        for (const auto& [offset, bytes] : fixed_) {
            if (row.size() < offset + bytes.size())
                row.resize(offset + bytes.size(), 0);
            std::memcpy(row.data() + offset, bytes.data(), bytes.size());
        }
        if (vars_.empty())
            return row;
        row.resize(static_cast<std::size_t>(L_) + 2, 0);
        std::vector<int> starts;
        for (const Bytes& v : vars_) {
            starts.push_back(static_cast<int>(row.size()));
            row.insert(row.end(), v.begin(), v.end());
        }
        starts.push_back(static_cast<int>(row.size()));
        const int length = static_cast<int>(row.size() + starts.size());
        for (auto it = starts.rbegin(); it != starts.rend(); ++it)
            row.push_back(static_cast<uint8_t>(*it & 0xFF));
        const Bytes lengthBytes = layout_.Int2(static_cast<int16_t>(length));
        row[static_cast<std::size_t>(L_)] = lengthBytes[0];
        row[static_cast<std::size_t>(L_) + 1] = lengthBytes[1];
        return row;
    }

private:
    struct FixedColumn {
        std::size_t offset;
        Bytes bytes;
        FixedColumn(int o, Bytes b) : offset(static_cast<std::size_t>(o)), bytes(std::move(b)) {}
    };
    Layout layout_;
    int L_;
    std::vector<FixedColumn> fixed_;
    std::vector<Bytes> vars_;
};

}  // namespace rows_test
