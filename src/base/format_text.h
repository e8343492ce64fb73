// printf-style formatting into a text, through a buffer of the program's formatting size:
// a result holds at most kFormatBuffer - 1 characters, up to its first zero byte, as
// every formatted append of the document has always been cut.
#pragma once

#include "base/errors.h"

#include <cstdarg>
#include <string>

inline constexpr std::size_t kFormatBuffer = 8192;  // one append adds at most 8191

std::string FormatText(const char* format, ...) TK_PRINTF(1, 2);
std::string FormatTextV(const char* format, va_list args);
