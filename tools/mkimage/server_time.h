// Server dates: a datetime is a day number counted from 1900-01-01 and the time of day in
// 1/300-second ticks; a smalldatetime is a day number and the minutes of the day.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mkimage {

constexpr int32_t kTicksPerDay = 300 * 86400;

struct ServerTime {
    int32_t days = 0;   // since 1900-01-01
    int32_t ticks = 0;  // 0 .. kTicksPerDay - 1

    void AddTicks(int64_t t);
    bool operator<(const ServerTime& o) const { return days < o.days || (days == o.days && ticks < o.ticks); }
    bool operator==(const ServerTime&) const = default;
};

int32_t DayNumber(int year, int month, int day);
void CivilFromDayNumber(int32_t days, int& year, int& month, int& day);

// "YYYY-MM-DD hh:mm:ss" (seconds optional); nothing on a malformed text.
std::optional<ServerTime> ParseServerTime(const std::string& text);
// "YYYY-MM-DD hh:mm:ss.mmm", milliseconds rounded from the ticks as the servers do.
std::string FormatServerTime(const ServerTime& t);
// "YYYY-MM-DD hh:mm:ss" (no fraction), the form of the image's server.now.
std::string FormatServerTimeSeconds(const ServerTime& t);
// "YYYY-MM-DD hh:mm" for a smalldatetime.
std::string FormatSmallDateTime(int32_t days, int32_t minutes);

}  // namespace mkimage
