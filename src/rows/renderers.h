// The column renderers: a column's bytes to its value text. The bytes are copied into the
// row's scratch buffer, put into the machine's byte order when pages are big-endian, and
// converted to char (47) as the client library's dbconvert without a connection converts
// them (server/conversion_probe.h: by the library, or by the program where the library
// is proven to give the same texts).
//
// Texts of their own: "*" a conversion that failed, "BAD" a fixed date column that failed,
// "<NUM>" a numeric type the library cannot convert, " :text ptr" and " :image ptr"
// after a text or image column's page pointer, "1" and "0" for bits.
#pragma once

#include "server/column.h"
#include "rows/row_decoder.h"

#include <cstddef>
#include <string>

inline constexpr std::size_t kScratchSize = 256;

// A fixed column: its bytes start at the column's offset in the row. The bit counter
// counts the bit columns of the row met so far. Non-zero on success; a column whose
// bytes would leave the page fails without being read.
int RenderFixed(cColumn& column, int& bitCounter, cScratch& scratch, RowBytes row,
                const ServerDialect& dialect = CurrentDialect());

// A variable column: value holds its bytes in the row (empty: NULL). Non-zero on success.
int RenderVariable(cColumn& column, RowBytes value, cScratch& scratch, const ServerDialect& dialect = CurrentDialect());

// Copies count bytes of source into the scratch buffer; a count above 256 shows
// "Column too long (allign overrun)" and copies the first 256. Returns the count copied.
std::size_t CopyColumnBytes(cScratch& scratch, const uint8_t* source, std::size_t count);

// The client library's numeric layout in the scratch buffer: the column's precision byte,
// its scale byte, then the column's length in bytes of the value (sign byte and
// magnitude), taken from source (at most available bytes of it; the rest zero).
void NumericImage(cScratch& scratch, const uint8_t* source, std::size_t available, const cColumn& column);
// The same for a precision, scale and length given as they are.
void NumericImage(cScratch& scratch, const uint8_t* source, std::size_t available, uint8_t prec, uint8_t scale,
                  std::size_t length);

// Removes every ',' from the text.
void StripCommas(std::string& text);
