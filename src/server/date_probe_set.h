// The datetime values the probes try (server/conversion_probe.h for column values,
// server/log_dates.h for the log's dates), and the day arithmetic they are built with.
#pragma once

#include "server/binding.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// Days from 1900-01-01 of a Gregorian date from 1753 on.
int32_t DayOf(int year, unsigned month, unsigned day);

// The first and last day of every month of the years.
std::vector<int32_t> MonthDays(std::initializer_list<int> years);

// A datetime value of the probe set and the source length the probe passes with it.
struct DateTimeProbe {
    dblib::DateTime value;
    dblib::DBINT sourceLength = 8;
};

// Every month of years from 1753 to 9999 at a time of day that goes round the clock;
// every hour on the hour and at its last tick; all 300 tick residues; ticks past one day,
// negative and huge ticks (read as unsigned); the first and last day of the servers'
// range, day 0 and days beyond the ends; then the null value (length 0) and a source
// length of 4.
std::vector<DateTimeProbe> DateTimeProbeSet();
