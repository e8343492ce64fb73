/*
 * Builds the stored bytes of one row from a table that LayOut has already processed. Fixed values
 * go straight to their offsets while the last non-null variable column is found; the variable part
 * is then appended and its length and offset table filled in once the sizes are known.
 */
#include "row_format.h"

#include <stdexcept>

namespace mkimage {

std::vector<uint8_t> EncodeRow(const TableDef& t, const std::vector<Value>& values, int slot, ByteOrder order) {
    std::vector<uint8_t> row;
    row.reserve(static_cast<size_t>(t.maxRowLength));
    row.resize(static_cast<size_t>(t.minlen), 0);
    row[1] = static_cast<uint8_t>(slot);
    int n = 0;  // last non-null variable column
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const ColumnDef& c = t.columns[i];
        if (c.variable) {
            if (!values[i].null) n = -c.offset;
        } else if (c.type == dtype::kBit) {
            if (values[i].i) row[static_cast<size_t>(c.offset)] |= static_cast<uint8_t>(1u << (c.bitIndex % 8));
        } else {
            EncodeValue(c, values[i], order, row.data() + c.offset);
        }
    }
    row[0] = static_cast<uint8_t>(n);
    if (n == 0) return row;

    // Variable values in their order (-offset), then the offset table.
    row.resize(row.size() + 2);
    size_t starts[256];
    uint8_t buf[300];
    for (int k = 0; k < n; ++k) {
        starts[k] = row.size();
        const size_t i = t.varColumns[static_cast<size_t>(k)];
        const Value& v = values[i];
        // A NULL before the last value adds no bytes, so its start equals the next one's; a real
        // value of length 0 would look the same and is refused.
        if (v.null) continue;
        size_t len = EncodeValue(t.columns[i], v, order, buf);
        if (len == 0 || len > 255) throw std::logic_error("variable value of length " + std::to_string(len));
        row.insert(row.end(), buf, buf + len);
    }
    size_t end = row.size();
    size_t total = end + static_cast<size_t>(n) + 1;
    row.resize(total);
    // With minlen 6 and the values "ab" and "xyz", the starts are 8 and 10, the end 13 and the
    // total 16: bytes 15, 14 and 13 hold 8, 10 and 13.
    for (int k = 0; k < n; ++k) row[total - 1 - static_cast<size_t>(k)] = static_cast<uint8_t>(starts[k]);
    row[total - 1 - static_cast<size_t>(n)] = static_cast<uint8_t>(end);
    Put16(row.data() + t.minlen, static_cast<uint32_t>(total), order);
    return row;
}

}  // namespace mkimage
