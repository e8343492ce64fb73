#include "server/date_probe_set.h"

#include <cstddef>
#include <limits>

int32_t DayOf(int year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const int era = year / 400;  // years from 1753 on: never negative
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int32_t>(dayOfEra) - 693901;
}

std::vector<int32_t> MonthDays(std::initializer_list<int> years)
{
    std::vector<int32_t> days;
    for (int year : years) {
        for (unsigned month = 1; month <= 12; ++month) {
            days.push_back(DayOf(year, month, 1));
            days.push_back(month == 12 ? DayOf(year, 12, 31) : DayOf(year, month + 1, 1) - 1);
        }
    }
    return days;
}

std::vector<DateTimeProbe> DateTimeProbeSet()
{
    constexpr int32_t kTicksPerHour = 3600 * 300;
    constexpr int32_t kTicksPerDay = 24 * kTicksPerHour;
    std::vector<DateTimeProbe> set;
    auto add = [&](int32_t day, int32_t ticks, dblib::DBINT length = 8) {
        set.push_back({{day, ticks}, length});
    };
    // Every month at a time of day that goes round the clock.
    const std::vector<int32_t> days = MonthDays({1753, 1800, 1899, 1900, 1901, 1999, 2000, 2004, 2038, 2100, 9999});
    for (std::size_t i = 0; i < days.size(); ++i)
        add(days[i], static_cast<int32_t>((i * 7919 * 300 + i) % kTicksPerDay));
    // Every hour on the hour and at its last tick (midnight, noon and both sides of them).
    for (int32_t hour = 0; hour <= 24; ++hour) {
        add(36000, hour * kTicksPerHour);
        add(36001, hour * kTicksPerHour - 1);
    }
    // All 300 tick residues.
    for (int32_t residue = 0; residue < 300; ++residue)
        add(40000 + residue, (residue * 97 % 86400) * 300 + residue);
    // Ticks past one day (not carried into the date) and ticks read as unsigned.
    for (int32_t ticks : {kTicksPerDay, kTicksPerDay + 299, 2 * kTicksPerDay + 1, -1, -300,
                          std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        add(1000, ticks);
    // The first and last day of the servers' range, day 0, and days outside 1753-9999.
    for (int32_t day : {-53690, 2958463, 0, -1, -53691, 2958464, -700000, 3000000,
                        std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        add(day, 12 * kTicksPerHour);
    add(36000, 0, 0);
    add(36000, kTicksPerHour, 4);
    return set;
}
