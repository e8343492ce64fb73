/*
 * Escapes backslashes and control characters so that a text stays on one line and contains no raw
 * tab.
 */
#include "shell/report_text.h"

#include <cstdio>

std::string ReportText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default:
            // Tested unsigned, so bytes from 0x80 up pass unchanged even where char is signed;
            // 0x1b becomes \x1b.
            if (u < 0x20 || u == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", u);
                out += hex;
            } else {
                out += c;
            }
        }
    }
    return out;
}
