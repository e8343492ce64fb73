#include "base/report_text.h"

#include "base/text_scan.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[static_cast<std::size_t>(c)] = true;
    table['\\'] = table[0x7f] = true;
    return table;
}();

bool NeedsEscape(char c)
{
    return kEscaped[static_cast<unsigned char>(c)];
}

}  // namespace

void AppendReportText(std::string& out, std::string_view text)
{
    while (!text.empty()) {
        const auto at = text_scan::FindSpecial(
            text,
            [](std::uint64_t word) {
                using namespace text_scan;
                return BytesBelow(word, 0x20) | BytesEqual(word, 0x7f) | BytesEqual(word, '\\');
            },
            NeedsEscape);
        out.append(text.begin(), at);
        if (at == text.end())
            break;
        switch (*at) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(*at));
            out += hex;
        }
        }
        text.remove_prefix(static_cast<std::size_t>(at - text.begin()) + 1);
    }
}

std::string ReportText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendReportText(out, text);
    return out;
}
