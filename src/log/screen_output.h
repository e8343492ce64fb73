// Report text on the screen: appends to the text pane and, when the pane is full, the
// question whether to clear it and go on. Nothing is lost when the pane fills up: the
// text it could not take is kept as the document's carry-over text and goes into the
// cleared pane first.
#pragma once

#include "base/result.h"
#include <string_view>

inline constexpr const char kScreenFullQuestion[] =
    "Report requested is too large to display.\nPress OK to clear screen and process more of the log.\n"
    "Press Cancel to stop processing and see data to this point.";

// Appends to the text pane (in pieces the formatting buffer holds). Once the pane is
// full, the rest of the text and everything appended after it until the next
// ScreenFullCheck goes to the carry-over text.
void ScreenAppend(std::string_view text);

// When the pane has filled up (the overflow flag): clears the flag, shows the pane and
// asks kScreenFullQuestion. Cancel: 3, the pane keeps what it shows. OK: the pane is
// cleared and the carry-over text goes in first (asking again when that fills it too).
// 1 when the report goes on.
Result ScreenFullCheck();

// Empties the carry-over text and clears the overflow flag: the start of a report on
// the screen, after ClearText.
void ScreenReset();
