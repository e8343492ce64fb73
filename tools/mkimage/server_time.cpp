/*
 * Converts between calendar dates and day numbers counted from 1900-01-01, and between such times
 * and text. Both directions go through days since 1970-01-01 and years that begin in March,
 * grouped in 400-year eras of 146097 days. Parsing uses the reverse conversion to check its own
 * result, and the formatters use it to get the date back.
 */
#include "server_time.h"

#include <cstdio>

namespace mkimage {

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count to the year before, which puts the leap day at the end of the
    // year, where it shifts no other month.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
const int64_t kEpoch1900 = DaysFromCivil(1900, 1, 1);
}  // namespace

// Rounds the day shift down, not toward zero, so ticks stays in 0 .. kTicksPerDay - 1: from tick
// 0, adding -1 gives the day before and tick 25919999.
void ServerTime::AddTicks(int64_t t) {
    int64_t total = static_cast<int64_t>(ticks) + t;
    int64_t dayShift = total >= 0 ? total / kTicksPerDay : -((-total + kTicksPerDay - 1) / kTicksPerDay);
    days += static_cast<int32_t>(dayShift);
    ticks = static_cast<int32_t>(total - dayShift * kTicksPerDay);
}

int32_t DayNumber(int year, int month, int day) {
    return static_cast<int32_t>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch1900);
}

void CivilFromDayNumber(int32_t days, int& year, int& month, int& day) {
    int64_t z = days + kEpoch1900 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

std::optional<ServerTime> ParseServerTime(const std::string& text) {
    int y, mo, d, h, mi, s = 0;
    char tail;
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
    // With five values read, s keeps its 0; a character after the seconds makes the count 7.
    if (n != 5 && n != 6) return std::nullopt;
    if (y < 1900 || y > 2078 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        s < 0 || s > 59)
        return std::nullopt;
    int cy, cm, cd;
    ServerTime t;
    // The range check passes day 31 in every month; 2023-02-30 comes back as 2023-03-02 and is
    // refused.
    t.days = DayNumber(y, mo, d);
    CivilFromDayNumber(t.days, cy, cm, cd);
    if (cy != y || cm != mo || cd != d) return std::nullopt;  // e.g. February 30th
    t.ticks = ((h * 60 + mi) * 60 + s) * 300;
    return t;
}

std::string FormatServerTime(const ServerTime& t) {
    int y, mo, d;
    CivilFromDayNumber(t.days, y, mo, d);
    int seconds = t.ticks / 300;
    // The last tick, 299, gives 2991 / 3 = 997, so rounding never carries into the seconds.
    int ms = ((t.ticks % 300) * 10 + 1) / 3;  // 1/300 s: .000, .003, .007, ...
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, seconds / 3600, seconds / 60 % 60,
                  seconds % 60, ms);
    return buf;
}

std::string FormatServerTimeSeconds(const ServerTime& t) {
    return FormatServerTime(t).substr(0, 19);
}

std::string FormatSmallDateTime(int32_t days, int32_t minutes) {
    int y, mo, d;
    CivilFromDayNumber(days, y, mo, d);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", y, mo, d, minutes / 60, minutes % 60);
    return buf;
}

}  // namespace mkimage
