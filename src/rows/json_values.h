// Column values as typed JSON, for the machine-readable outputs. The text layouts show a
// value as the client library converts it; JSON gives the value itself, taken from the
// column's bytes in the row (through the byte-order accessors), so no library's text
// style (its number of decimals, its date style) changes what a consumer reads:
//
//   tinyint, smallint, int, intn, bit     a JSON number
//   money, smallmoney, moneyn             a string of the exact amount, four decimals
//   decimal, numeric                      a string of the exact value, scale decimals
//   real, float, floatn                   a JSON number that reads back to the same
//                                         double (a real widened to double); NaN and the
//                                         infinities as the strings "NaN", "Infinity",
//                                         "-Infinity"
//   datetime, smalldatetime, datetimn     "YYYY-MM-DDThh:mm:ss.mmm", no zone; the
//                                         milliseconds of the 1/300-second ticks as the
//                                         library cracks them: (ticks % 300 * 1000 + 150) / 300
//   char, varchar                         a string (a fixed char without its trailing
//                                         blanks, one blank kept of a blank value); with
//                                         "hex" beside it when its bytes are not UTF-8
//   binary, varbinary                     "0x" and the bytes in hexadecimal
//   text, image                           {"text_page": N}, the value's first text page
//   NULL                                  null
//   any other datatype code N             type "type N", the bytes as "0x..."
//
// A value that does not decode (a fixed column whose bytes would leave the page, a row
// whose variable part is damaged) is {"error": TEXT} with the row decoder's text; the
// row's other values are kept.
#pragma once

#include "pages/server_dialect.h"
#include "rows/row_decoder.h"
#include "server/column.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class cPage;

// The datatype name of a column in the JSON outputs (char and binary columns of the
// variable part are varchar and varbinary; a code without a name is "type N").
std::string_view JsonTypeName(const cColumn& column);

// The value texts of a row, one a column: each is the JSON of the value, followed by the
// members that go after it in the value's object (",\"hex\":\"0x...\"" beside a string
// that is not UTF-8). The first count columns of the row are appended to out, ends[i]
// receiving the end of value i in out. 1 when every value decoded, 0 when one did not.
int AppendJsonValues(int count, const cColumnArray& columns, int rowLengthOffset, RowBytes row, std::string& out,
                     std::vector<uint32_t>& ends, const ServerDialect& dialect = CurrentDialect());
// The same for row rowNumber of the page, as DecodePageRow finds it (RowData; the
// page's minlen, or on a log page the caller's row-length offset). 0, with every value
// an error, when the page has no such row.
int AppendJsonPageValues(int count, const cColumnArray& columns, const cPage& page, int rowNumber,
                         int logRowLengthOffset, std::string& out, std::vector<uint32_t>& ends,
                         const ServerDialect& dialect = CurrentDialect());
// Every value {"error": text}: a row that could not be read.
void AppendJsonErrorValues(int count, const cColumnArray& columns, std::string_view text, std::string& out,
                           std::vector<uint32_t>& ends);

// One value's object, {"name": NAME, "type": TYPE, "value": ...}, from its value text.
void AppendJsonColumnValue(std::string& out, const cColumn& column, std::string_view valueText);
// The object up to the value text: {"name": NAME, "type": TYPE, "value":
std::string JsonValuePrefix(const cColumn& column);

// A decoded row as the JSON array of its value objects, in column order. 1 when every
// value decoded, 0 when one did not.
int AppendJsonRow(int count, const cColumnArray& columns, int rowLengthOffset, RowBytes row, std::string& out,
                  const ServerDialect& dialect = CurrentDialect());

// A datetime (days since 1900-01-01, 1/300-second ticks) as "YYYY-MM-DDThh:mm:ss.mmm";
// "invalid" for a day outside the years 1 to 9999 (a damaged value).
std::string IsoDateTime(int32_t days, int32_t ticks);
// Days since 1900-01-01 and milliseconds into the day (0 to 86399999) as
// "YYYY-MM-DDThh:mm:ss.mmm"; "invalid" for a day outside the years 1 to 9999.
std::string CivilDateTime(int64_t days, int64_t milliseconds);
// The same instant in milliseconds since 1900-01-01, with the milliseconds IsoDateTime
// shows: the difference of two is the duration between the times a reader sees.
int64_t DateTimeMilliseconds(int32_t days, int32_t ticks);
// The exact decimal text of a money amount in 1/10000: "-12.3400".
std::string MoneyText(int64_t amount);
// The exact decimal text of a DB-Library numeric value: a sign byte (non-zero:
// negative) and the magnitude, big-endian, with scale decimals.
std::string NumericText(const uint8_t* bytes, std::size_t length, int scale);
