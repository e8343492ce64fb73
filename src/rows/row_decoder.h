// The row decoder: splits a data row (on a data page, or the row image inside a log
// record) into its columns and has each column rendered into its value text.
//
// Data row layout. Offsets from the first byte of the row; multi-byte values through the
// byte-order accessors:
//
//   OFFSET               SIZE    CONTENT
//   0                    1       n: number of variable-length columns stored in the row
//   1                    1       not interpreted
//   column offset        length  each fixed column at its syscolumns offset (positive)
//   L                    2       R: total row length, signed; present when n > 0
//   L + 2                ...     the variable column values, one after the other
//   R - 1 - n .. R - 1   n + 1   column offset table, stored backwards from the last
//                                byte: byte k (at R - 1 - k) holds the low 8 bits of
//                                the start of variable column k + 1; byte n the low 8
//                                bits of the offset just after the last one
//
// L, the row-length offset, ends the fixed part: the page's minlen on a data page, the
// table's minimum row length (from the catalog) for a row image in a log record.
//
// The high bits of the starts are rebuilt while reading: the starts begin in the
// 256-byte block of L + 2 and step into the next block whenever a start is lower than
// the one before it. A variable column's length is the next start minus its own; 0 is
// NULL. Variable column k has the syscolumns offset -k; a row with fewer than k
// variable columns holds none for it (NULL).
//
// Nothing on the page is trusted. The row is given as the bytes from its first byte to
// the end of the page, and no byte outside them is read:
//   - a fixed column whose bytes would leave the page fails that column ("failed
//     fixed_convert\n"), the other columns are still rendered;
//   - a row whose length field lies outside the page, whose length is outside 0 .. 1968,
//     runs past the end of the page or is too short to hold its own offset table, or
//     whose variable data would end past its length, is undecodable: each of its
//     variable columns shows the invalid-row text and the row counts as failed; its
//     fixed columns are still rendered.
#pragma once

#include "pages/server_dialect.h"
#include "server/column.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

class cPage;

inline constexpr int kMaxRowLength = 1968;  // the limit of R, not the page's 2016 bytes

// One variable column of a row: entry k describes variable column k + 1; entry n only
// marks the end of the last one. LocateVarColumns sets entries 0 to n and nothing reads
// the others, so a row's table is left unzeroed (value-initialise one where that matters).
struct cVarEntry {
    int32_t length;
    const uint8_t* start;  // inside the row
};
using cVarEntries = std::array<cVarEntry, 256>;

// The 256-byte scratch buffer that the renderers of one row share.
using cScratch = std::array<uint8_t, 256>;

// The bytes of a row: from its first byte to the end of the page that holds it.
using RowBytes = std::span<const uint8_t>;

// The bytes from a row of the page to the end of the page; empty for a null row or one
// outside the page.
RowBytes RowBytesOf(const cPage& page, const uint8_t* row);

// Fills entries 0 .. n. Returns n (0 when byte 0 of the row is 0, without reading a row
// length), or -1 for an undecodable row, with "error: Invalid row length (%d) found\n"
// (or, when the length field itself lies outside the page, "error: Row length offset
// (%d) outside the page\n") in errorText when one is given.
int LocateVarColumns(int rowLengthOffset, RowBytes row, cVarEntries& entries, std::string* errorText,
                     bool bigEndian = BigEndianPages());

// Renders the first count columns of the array (at most its size) from the row into
// their value texts, in the server's dialect. 1 when every column converted, else 0.
int DecodeRow(int count, cColumnArray& columns, int rowLengthOffset, RowBytes row,
              const ServerDialect& dialect = CurrentDialect());

// How many of the row's first bytes a decode of its first count columns reads (DecodeRow,
// and the JSON values of json_values.h): byte 0, every fixed column, and for a row with
// variable columns its row-length field and the row length it gives; at most the bytes
// there are. A copy of that much of the row decodes as the row does.
std::size_t RowExtent(int count, const cColumnArray& columns, int rowLengthOffset, RowBytes row, bool bigEndian);
// The part of it that the columns alone decide (byte 0 and every fixed column: at least
// 1), and the extent of a row from that part: for the rows of one table, whose columns
// are looked at once.
std::size_t FixedExtent(int count, const cColumnArray& columns);
std::size_t RowExtent(std::size_t fixedExtent, int rowLengthOffset, RowBytes row, bool bigEndian);

// Decodes row rowNumber of the page (its data, RowData: on a log page the row image
// after the record header). The row-length offset is the page's minlen, except on a log
// page (objid 8), where the caller's is used. 0 when there is no such row.
int DecodePageRow(int count, cColumnArray& columns, const cPage& page, int rowNumber,
                  int logRowLengthOffset, const ServerDialect& dialect = CurrentDialect());
// The bytes DecodePageRow decodes (empty when there is no such row), and the row-length
// offset it decodes them with.
RowBytes PageRowBytes(const cPage& page, int rowNumber, int logRowLengthOffset, int& rowLengthOffset,
                      const ServerDialect& dialect);
