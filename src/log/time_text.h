// The time texts of report criteria. The client library decides what a date text
// means, but some libraries (FreeTDS among them) also accept texts that name no real
// date or time ("3/32/1998", "13/1/1998", "3/16/1998 25:00") and turn them into some
// other date, or read a part of a text and drop the rest ("3/16/1998 9" is midnight).
// A report bound that silently moved would give a report that looks clean and is not,
// so a text is a valid time only when this reading knows its whole form, the library
// converts it, and the date and time the text names are the ones the library made of
// it:
//   M/D/Y [TIME]     Y-M-D [TIME]     MON D Y [TIME]     (MON a month's name or its
//   first three letters)
//   TIME: H:MM[:SS[(:|.)FFF]] [AM|PM]   or   H AM|PM
// A text in another form is refused.
#pragma once

#include "server/binding.h"

#include <string>

// The text is not empty, converts (shorter than 45 characters) and names the datetime
// it converts to.
bool IsReportTime(const std::string& text);

// The text is in one of the forms above, whole, and the date and time it names are
// those of the value (within the 1/300 s that the value holds). A year of two digits is
// taken in the value's century.
bool TimeTextAgrees(const std::string& text, const dblib::DateTime& value);
