// Datatype conversion and date cracking, done by FreeTDS's DB-Library: its libsybdb.so.5
// is opened privately (RTLD_LOCAL) and called with no connection. This file maps what
// differs: the Microsoft type codes 55 (decimal) and 63 (numeric) become FreeTDS's 106 and
// 108, numeric and decimal targets always go through FreeTDS's dbconvert_ps (its dbconvert
// without a connection crashes on them), and the date records are laid out per flavour.
//
// FreeTDS's sql_variant (98), which FreeTDS reads as an in-memory record with a pointer,
// is refused as an unknown datatype (error 20060), in dbconvert and dbwillconvert alike.
//
// Conversion errors reach the error handler of the library (severity 4, FreeTDS's error
// numbers and texts), with the connection the caller passed.
#pragma once

#include "dblib_types.h"

#include <optional>

namespace imageserver {

// Sybase's date record: ten integers.
struct SybaseDateRecord {
    DBINT year;
    DBINT month;        // 0 - 11
    DBINT dayOfMonth;   // 1 - 31
    DBINT dayOfYear;    // 1 - 366
    DBINT weekday;      // 0 - 6, 0 = Sunday
    DBINT hour;
    DBINT minute;
    DBINT second;
    DBINT millisecond;
    DBINT timeZone;
};

// Microsoft's date record: eleven integers.
struct MicrosoftDateRecord {
    DBINT year;
    DBINT quarter;      // 1 - 4
    DBINT month;        // 1 - 12
    DBINT dayOfYear;    // 1 - 366
    DBINT dayOfMonth;   // 1 - 31
    DBINT week;         // 1 - 54: week 1 holds January 1st, weeks start on Sunday
    DBINT weekday;      // 1 - 7, 1 = Sunday
    DBINT hour;
    DBINT minute;
    DBINT second;
    DBINT millisecond;
};

// The numeric precision and scale a conversion to numeric or decimal uses.
struct Precision {
    int precision;
    int scale;
};

// 55 -> 106, 63 -> 108; every other code as it is.
int FreeTdsType(int type);
bool IsNumericType(int type);  // 55, 63, 106, 108

// dbconvert / dbconvert_ps. A numeric or decimal target takes `precision` when given,
// else the source's precision and scale bytes when the source is numeric or decimal,
// else precision 18 and scale 0.
DBINT Convert(DBPROCESS* connection, int sourceType, const BYTE* source, DBINT sourceLength, int targetType,
              BYTE* target, DBINT targetLength, std::optional<Precision> precision);

DBBOOL WillConvert(int sourceType, int targetType);

RETCODE CrackDate(DBPROCESS* connection, SybaseDateRecord* record, const DBDATETIME* datetime);
RETCODE CrackDate(DBPROCESS* connection, MicrosoftDateRecord* record, const DBDATETIME* datetime);

}  // namespace imageserver
