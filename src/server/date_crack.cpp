#include "server/date_crack.h"

#include "server/value_format.h"

#include <array>

namespace {

// Days of the year before the first of each month in a common year.
constexpr std::array<int32_t, 12> kDaysBeforeMonth = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool LeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

bool OwnCrackDate(const dblib::DateTime& datetime, DateRecord& record)
{
    value_format::DateTimeParts parts;
    if (!value_format::SplitDateTime(datetime.days, static_cast<uint32_t>(datetime.ticks), parts))
        return false;
    const auto month = static_cast<int32_t>(parts.month) - 1;
    const auto day = static_cast<int32_t>(parts.day);
    record.year = parts.year;
    record.month = month;
    record.day = day;
    record.dayOfYear = kDaysBeforeMonth[static_cast<std::size_t>(month)] + day +
                       (month >= 2 && LeapYear(parts.year) ? 1 : 0);
    // 1900-01-01 was a Monday; the days before it count down from there.
    record.weekday = ((datetime.days + 1) % 7 + 7) % 7;
    record.hour = static_cast<int32_t>(parts.hour);
    record.minute = static_cast<int32_t>(parts.minute);
    record.second = static_cast<int32_t>(parts.second);
    record.millisecond = static_cast<int32_t>(parts.millisecond);
    record.timeZone = 0;
    return true;
}
