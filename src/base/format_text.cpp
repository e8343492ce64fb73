/*
 * Formats printf arguments through a fixed stack buffer, with no sign to the caller when a result
 * was cut.
 */
#include "base/format_text.h"

#include <cstdio>

// The caller keeps ownership of args: it must call va_end and not read from args again.
std::string FormatTextV(const char* format, va_list args)
{
    char buffer[kFormatBuffer];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(buffer, sizeof buffer, format, args);
#pragma GCC diagnostic pop
    buffer[kFormatBuffer - 1] = 0;
    return buffer;
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}
