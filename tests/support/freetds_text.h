// FreeTDS's own conversions to char of values in host byte order: the texts the client
// libraries make (FreeTDS's libsybdb.so.5, and the image server, which converts through
// it), and its date crack. Tests compare what the program shows with these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// dbconvert of the bytes to char (47) with target length -1; nullopt when it fails. A
// char value's text is as long as the conversion's result says, a NUL in it kept.
std::optional<std::string> FreeTdsText(int type, const std::vector<uint8_t>& native);
// The same for a numeric or decimal value given as precision, scale and the value bytes
// (sign, magnitude), copied into a zeroed DBNUMERIC record.
std::optional<std::string> FreeTdsNumericText(int type, uint8_t precision, uint8_t scale,
                                              const std::vector<uint8_t>& value);
// dbwillconvert.
bool FreeTdsWillConvert(int sourceType, int targetType);
// dbconvert of length bytes of source to char (47) with the target length into target,
// which must hold what FreeTDS writes; its result. Conversion errors are reported to no
// one (FreeTDS would end the process without a handler).
int32_t FreeTdsConvert(int type, const uint8_t* source, int32_t length, int targetLength, char* target);
// dbconvert of a text to datetime (61): the 8 bytes in host order (days, then 1/300 s
// ticks); nullopt when it fails.
std::optional<std::vector<uint8_t>> FreeTdsDateTime(const std::string& text);
// FreeTDS's date record (its DBDATEREC), field by field.
struct FreeTdsDateRecord {
    int32_t year;
    int32_t quarter;      // 0 - 3
    int32_t month;        // 0 - 11
    int32_t dayOfMonth;
    int32_t dayOfYear;
    int32_t week;         // left alone by FreeTDS: 0 here
    int32_t weekday;      // 0 - 6, 0 = Sunday
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
    int32_t timeZone;
};
// dbdatecrack of a datetime (days since 1900-01-01, 1/300-second ticks); nullopt when it
// does not succeed.
std::optional<FreeTdsDateRecord> FreeTdsDateCrack(int32_t days, int32_t ticks);
