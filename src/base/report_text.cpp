#include "base/report_text.h"

#include "base/text_scan.h"

#include <array>
#include <cstdio>
#include <cstring>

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

// Non-zero when a byte of the word may need an escape.
std::uint64_t MayNeedEscape(std::uint64_t word)
{
    using namespace text_scan;
    return BytesBelow(word, 0x20) | BytesEqual(word, 0x7f) | BytesEqual(word, '\\');
}

std::string_view::const_iterator FindEscaped(std::string_view text)
{
    // The tests as lambdas, so that the scan takes them in (not calls through pointers).
    return text_scan::FindSpecial(
        text, [](std::uint64_t word) { return MayNeedEscape(word); }, [](char c) { return NeedsEscape(c); });
}

// The escape of a byte that needs one, at out (room for 4 bytes); its end.
char* WriteEscape(char* out, char c)
{
    const auto two = [&](char second) {
        out[0] = '\\';
        out[1] = second;
        return out + 2;
    };
    switch (c) {
    case '\\': return two('\\');
    case '\t': return two('t');
    case '\r': return two('r');
    case '\n': return two('n');
    default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
        std::memcpy(out, hex, 4);
        return out + 4;
    }
    }
}

}  // namespace

void AppendReportText(std::string& out, std::string_view text)
{
    while (!text.empty()) {
        const auto at = FindEscaped(text);
        out.append(text.begin(), at);
        if (at == text.end())
            break;
        char escape[4];
        out.append(escape, WriteEscape(escape, *at));
        text.remove_prefix(static_cast<std::size_t>(at - text.begin()) + 1);
    }
}

char* WriteReportText(char* out, std::string_view text)
{
    const std::size_t n = text.size();
    if (n < 16) {
        // A short value (most are): its bytes copied as they are while their escapes are
        // looked up; only one that holds any is written again.
        bool escaped = false;
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = text[i];
            escaped |= NeedsEscape(text[i]);
        }
        if (!escaped)
            return out + n;
    } else {
        // A longer one: eight bytes at a time copied as they are, up to the first word
        // that may hold a byte to escape.
        std::size_t plain = 0;
        for (; n - plain >= 8; plain += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + plain, sizeof word);
            if (MayNeedEscape(word))
                break;
            std::memcpy(out + plain, &word, sizeof word);
        }
        if (n - plain < 8) {
            // Fewer than eight bytes left: the text's last eight (some copied already, as
            // they are) at once when none needs an escape.
            std::uint64_t word;
            std::memcpy(&word, text.data() + n - 8, sizeof word);
            if (!MayNeedEscape(word)) {
                std::memcpy(out + n - 8, &word, sizeof word);
                return out + n;
            }
        }
        out += plain;
        text.remove_prefix(plain);
    }
    while (!text.empty()) {
        const auto at = FindEscaped(text);
        const auto plain = static_cast<std::size_t>(at - text.begin());
        std::memcpy(out, text.data(), plain);
        out += plain;
        if (at == text.end())
            break;
        out = WriteEscape(out, *at);
        text.remove_prefix(plain + 1);
    }
    return out;
}

std::string ReportText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendReportText(out, text);
    return out;
}
