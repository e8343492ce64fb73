// The data row as the servers store it, on a data page and as the row image inside a log
// record:
//
//   offset          width   contents
//   0               1       n: number of variable columns stored in this row
//   1               1       the row's slot number on its page
//   2 ..            ...     fixed columns at their syscolumns offsets (bit columns share
//                           one byte per eight)
//   minlen          2       row length R, page byte order (only when n > 0)
//   minlen + 2      ...     the variable values of columns 1 .. n, one after the other
//   R - 1 - n .. R - 1      column offset table, stored backwards: byte R - 1 - k holds the
//                           low 8 bits of the start offset of variable column k + 1, and
//                           byte R - 1 - n the low 8 bits of the end of the last one
//
// A NULL variable value has length 0; trailing NULL variable columns are not stored at
// all (n stops at the last non-null one), so n is often smaller than the table's number of
// variable columns. A row whose variable columns are all NULL has n = 0 and is minlen bytes
// long. Readers rebuild the high bits of the offsets from the 256-byte block in which the
// variable data begins, stepping into the next block whenever an offset goes down, so no
// variable value may be 256 bytes or longer.
#pragma once

#include "byte_order.h"
#include "schema.h"
#include "values.h"

#include <cstdint>
#include <vector>

namespace mkimage {

// The row bytes of `values` (one per column, in column order) for slot `slot`.
std::vector<uint8_t> EncodeRow(const TableDef& table, const std::vector<Value>& values, int slot, ByteOrder order);

}  // namespace mkimage
