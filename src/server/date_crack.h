// The program's own crack of a datetime value into a DateRecord (binding.h): the record
// CrackDate gives with FreeTDS's dbdatecrack, from the formatter's day and tick arithmetic
// (value_format::SplitDateTime):
//   year; month 0 - 11; day of the month; day of the year 1 - 366; weekday 0 - 6, 0 =
//   Sunday; hour, counting on past 23 (ticks past one day are not carried into the date,
//   and the ticks are read as unsigned: -1 is hour 3976); minute; second; millisecond
//   (ticks % 300 * 1000 + 150) / 300; time zone 0.
// Whether the loaded library cracks the same is proven by the probe (server/log_dates.h).
#pragma once

#include "server/binding.h"

// Cracks the value into record. False, and the record left alone, for a day outside
// 1753-01-01 .. 9999-12-31: those are the library's.
bool OwnCrackDate(const dblib::DateTime& datetime, DateRecord& record);
