// Column values to char text: the one conversion call of the row renderers. A datatype
// goes through the program's own formatter (server/value_format.h) only where the loaded
// client library is proven to give the same texts; every other goes through the
// library's dbconvert (decimal and numeric through ConvertWithPrecision).
//
// The proof (the probe): before the loaded library's first conversion of a column value
// (or when the route text below is asked for), a fixed set of values of each datatype the
// formatter knows is converted by the library, with the calls the renderers make, and by
// the formatter, into targets filled alike: minimum, maximum, zero, -1 and powers of ten of
// the numbers; NaN and the infinities; the first and last day of every month of years
// from 1753 to 9999, every hour, noon and midnight, all 300 tick residues, ticks and
// minutes past one day, days outside 1753-9999; every decimal precision 1-38 with its
// scales and precisions up to 77, negative zero, magnitudes beyond the precision; char
// and varchar with target lengths -1 and -2, embedded NUL bytes, trailing blanks and
// other white space; binary of every byte value; source lengths 0 and others than the
// type's. A datatype takes the own path only when every probe of it gives the same result
// and the same bytes in the whole target; a value the formatter leaves to the library is
// the library's in the probe as at the renderers.
//
// The probe runs in the locale of the process: FreeTDS's month names and AM/PM follow
// LC_TIME and its decimal point LC_NUMERIC, so a program under another locale keeps the
// library's texts for the types they touch. The decision is per loaded library
// (ConversionRoutes in binding.h): loading or unloading a library forgets it.
//
// The library can be made to convert every value: ForceLibraryConversions (the report
// tool's --library-conversions) or the profile key DBMS/LibraryConversions set to 1.
#pragma once

#include "server/binding.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A value converted to char text.
struct CharText {
    int result = 0;          // the library's result: characters written, negative on failure
    std::size_t length = 0;  // the text: the characters before the first NUL byte (0 on failure)
};

// Converts a column value as dbconvert(no connection, sourceType, source, sourceLength,
// 47, target, targetLength) does (with typeInfo: ConvertWithPrecision with it), by the
// route of its datatype. target has capacity bytes (at least 2, room for what the library
// writes: 1024 for any value of a row); its last byte is always a terminator. source holds
// the whole value (value_format::FixedSourceSize, or sourceLength bytes).
CharText ConvertToCharText(int sourceType, const uint8_t* source, dblib::DBINT sourceLength, int targetLength,
                           const dblib::TypeInfo* typeInfo, char* target, std::size_t capacity);

// Every type through the library from the next library loaded on (and for the one
// loaded now, when its probe has not run yet).
void ForceLibraryConversions();
// ForceLibraryConversions was called, or the profile key is set.
bool LibraryConversionsForced();

// Runs the probe for the loaded library unless its routes are decided already; without a
// loaded library nothing is decided. The first conversion calls it; work that converts on
// several threads calls it first (the decision writes the binding state, and the library's
// own conversions are no safer on many threads than before).
void DecideConversionRoutes();
// Decides the routes and asks the library's dbwillconvert of every datatype now, so that
// conversions on several threads only read what the binding holds.
void PrepareConversionsForThreads();
// The type's values take the own path with the loaded library.
bool OwnConversion(int type);
// dbwillconvert(type, char) of the loaded library, asked once per type and library.
int WillConvertToChar(int type);

// While it lives, the library's errors are reported to no one: a value the library refuses
// during a probe must not show a message box in the middle of a pass. The handler it
// replaced comes back when it goes.
class QuietLibraryErrors {
public:
    QuietLibraryErrors();
    ~QuietLibraryErrors();
    QuietLibraryErrors(const QuietLibraryErrors&) = delete;
    QuietLibraryErrors& operator=(const QuietLibraryErrors&) = delete;

private:
    dblib::ErrorHandler previous_;
};

// Which types take the own path with the library in use, for a version text:
// "Own conversions: int, money; through the client library: datetime and every other type".
std::string ConversionRouteText();
