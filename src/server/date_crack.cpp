/*
 * Turns a datetime's day and tick counts into the fields of a DateRecord. SplitDateTime refuses
 * days out of range before anything is written, then gives the calendar date and the time;
 * std::chrono adds only the day of the year and the weekday.
 */
#include "server/date_crack.h"

#include "server/value_format.h"

#include <chrono>

bool OwnCrackDate(const dblib::DateTime& datetime, DateRecord& record)
{
    value_format::DateTimeParts parts;
    if (!value_format::SplitDateTime(datetime.days, static_cast<uint32_t>(datetime.ticks), parts))
        return false;
    using namespace std::chrono;
    const sys_days date = sys_days{1900y / January / 1} + days{datetime.days};
    record.year = parts.year;
    record.month = static_cast<int32_t>(parts.month) - 1;
    record.day = static_cast<int32_t>(parts.day);
    // Counted from January 1 of the same year, plus one: day 0 (1900-01-01) gives 1.
    record.dayOfYear = static_cast<int32_t>((date - sys_days{year{parts.year} / January / 1}).count()) + 1;
    record.weekday = static_cast<int32_t>(weekday{date}.c_encoding());
    record.hour = static_cast<int32_t>(parts.hour);
    record.minute = static_cast<int32_t>(parts.minute);
    record.second = static_cast<int32_t>(parts.second);
    record.millisecond = static_cast<int32_t>(parts.millisecond);
    record.timeZone = 0;
    return true;
}
