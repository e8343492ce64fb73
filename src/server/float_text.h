// printf's "%.Pg" (C locale) of a float or real value, as std::to_chars(general, P)
// writes it, worked out in integers for the values that come in rows.
//
// A finite double is m * 2^e with m below 2^53. When e lies in -124 .. 74 its decimal
// expansion is exact in 128-bit integers: the integer part m >> -e (or m << e), then the
// fraction's digits one at a time (times ten, the bits above the binary point are the
// next digit). The first P + 1 significant digits and whether anything follows decide
// the rounding (to nearest, a tie to the even digit), as the library rounds the exact
// value. Everything else (zero aside: NaN, infinities, subnormals, magnitudes above
// 2^127 or below about 2^-71) goes to std::to_chars.
#pragma once

namespace value_format {

// The text of v at p with P (1 - 17) significant digits; p has room for 32 bytes. The
// end of the text (no terminator).
char* GeneralFloatText(char* p, double v, int precision);

}  // namespace value_format
