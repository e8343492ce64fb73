// The program's own conversion of column values to char (47): the texts FreeTDS's
// dbconvert makes without a connection, byte for byte, for the arguments the renderers
// pass (a source in machine byte order, target length -1 or -2). Whether a loaded
// library gives these same texts is proven by the probe (server/conversion_probe.h);
// only then are they used in its place.
//
// The texts, as FreeTDS writes them:
//   tinyint, smallint, int        decimal digits ("-2147483648")
//   bit                           "1" for any byte but 0, "0"
//   money, smallmoney             4 decimals, '-' for a negative value ("-0.0001")
//   float, real                   printf's "%.17g" and "%.9g" in the C locale ("nan",
//                                 "-inf", "1e+17")
//   datetime, smalldatetime       "%b %e %Y %l:%M:%S:%z%p" with C-locale month names:
//                                 "Jan  2 1997 10:00:01:000AM"; milliseconds are
//                                 (ticks % 300 * 1000 + 150) / 300; ticks and minutes
//                                 past one day are not carried into the date (the hour
//                                 goes on counting: 25 hours show " 1...PM")
//   decimal, numeric              the digits of the magnitude (the bytes after the sign
//                                 byte that the precision takes), the scale's decimals,
//                                 '-' when the sign byte is exactly 1 (so "-0.00")
//   char, varchar                 the bytes as they are, NUL bytes included; target length
//                                 -1 drops trailing blanks (' ' only), -2 keeps them
//   binary, varbinary             two lower-case hexadecimal digits a byte
// Every text is terminated; the result is its length. A source length of 0 is FreeTDS's
// null value: a lone terminator and the result 1.
//
// Values the formatter is not proven on are left to the library (kNotOwn): another target
// length, a negative source length, a datetime day outside 1753-01-01 .. 9999-12-31
// (FreeTDS's day arithmetic overflows further out), a decimal precision outside 1-77 or
// a scale above it (the library fails them with its own error), a text that does not fit
// the target.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

namespace value_format {

// The formatter leaves the value to the library.
inline constexpr int kNotOwn = INT_MIN;

// The datatypes the formatter knows: 48 tinyint, 50 bit, 52 smallint, 56 int, 60 money,
// 122 smallmoney, 61 datetime, 58 smalldatetime, 106 decimal, 108 numeric, 62 float,
// 59 real, 47 char, 39 varchar, 45 binary, 37 varbinary.
bool Formats(int type);

// The bytes of source a value of the type takes whatever the source length says (FreeTDS
// reads a fixed-size value whole): 1 tinyint and bit, 2 smallint, 4 int, smallmoney, real
// and smalldatetime, 8 money, float and datetime; for decimal and numeric 2 (precision and
// scale) plus the bytes the precision takes (at most 35). Char and binary read exactly the
// source length (this returns 0 for them).
std::size_t FixedSourceSize(int type, const uint8_t* source);

// Formats a value as dbconvert(no connection, type, source, sourceLength, 47, target,
// targetLength) does with FreeTDS. Writes at most capacity bytes into target; source
// holds at least FixedSourceSize bytes (char and binary: sourceLength). Returns the
// library's result (the characters written before the terminator), or kNotOwn when the
// value is left to the library (nothing is written then).
int FormatValue(int type, const uint8_t* source, int32_t sourceLength, int targetLength, char* target,
                std::size_t capacity);

// Room for the longest text of a number or a date: a numeric of precision 77 has 78
// digits of magnitude; with its sign, "0." and a terminator it stays below this.
inline constexpr std::size_t kNumberTextRoom = 96;

// The text of a number or date (a type of Formats but char, varchar, binary and
// varbinary) at start, which has room for kNumberTextRoom bytes, without a terminator:
// what FormatValue writes for a source of a length above 0. Its end, or null when the
// value is left to the library (nothing is written then).
char* NumberText(int type, const uint8_t* source, char* start);

// Two lower-case hexadecimal digits for each byte of source at target, which has room for
// 2 * length bytes; the end (no terminator).
char* HexText(const uint8_t* source, std::size_t length, char* target);

// A datetime value taken apart as FreeTDS's text shows it.
struct DateTimeParts {
    int year;
    unsigned month;        // 1 - 12
    unsigned day;          // 1 - 31
    unsigned hour;         // counts on past 23: ticks past one day are not carried into the date
    unsigned minute;
    unsigned second;
    unsigned millisecond;  // (ticks % 300 * 1000 + 150) / 300: 0 - 997
};

// Takes apart a datetime of `day` days from 1900-01-01 and `ticks` 1/300-second ticks
// (the 4 bytes read as unsigned, as FreeTDS reads them). False, and nothing set, for a day
// outside 1753-01-01 .. 9999-12-31: those are left to the library.
bool SplitDateTime(int32_t day, uint32_t ticks, DateTimeParts& parts);

// A money amount (ten-thousandths) as "[-]UNITS.FFFF" at p, which has room for 22 bytes;
// the end of the text.
char* MoneyDigits(char* p, int64_t tenThousandths);

// The texts of NumberText for the values of one type each, taken from their bytes in
// machine order already, at p (room for kNumberTextRoom bytes); the end of the text.
// An integer (tinyint, smallint, int):
char* IntegerText(char* p, int64_t v);
// A money amount of its two 4-byte halves, the high one signed:
char* MoneyText(char* p, int32_t high, uint32_t low);
// A datetime of `day` days and `ticks` ticks; null for a day left to the library:
char* DateTimeText(char* p, int32_t day, uint32_t ticks);
// A smalldatetime of `day` days and `minutes` minutes:
char* SmallDateTimeText(char* p, uint16_t day, uint16_t minutes);

}  // namespace value_format
