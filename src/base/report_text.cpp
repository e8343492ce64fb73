#include "base/report_text.h"

#include "base/text_scan.h"

#include <array>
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

// Non-zero when one of the word's bytes may need an escape (zero when none does).
std::uint64_t MayNeedEscape(std::uint64_t word)
{
    using namespace text_scan;
    return BytesBelow(word, 0x20) | BytesEqual(word, 0x7f) | BytesEqual(word, '\\');
}

std::string_view::const_iterator FindEscaped(std::string_view text)
{
    return text_scan::FindSpecial(text, MayNeedEscape, NeedsEscape);
}

// The escape of a byte that needs one, at out (room for 4 bytes); its end.
char* WriteEscape(char* out, char c)
{
    constexpr char kHex[] = "0123456789abcdef";
    *out++ = '\\';
    switch (c) {
    case '\\': *out++ = '\\'; break;
    case '\t': *out++ = 't'; break;
    case '\r': *out++ = 'r'; break;
    case '\n': *out++ = 'n'; break;
    default: {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = 'x';
        *out++ = kHex[byte >> 4];
        *out++ = kHex[byte & 0x0f];
    }
    }
    return out;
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
    // Most values need no escape: they are copied as they are scanned, a short one byte by
    // byte, a longer one eight bytes at a time (its last, partial word as the last eight
    // bytes, overlapping the one before: room enough, as the bound is 4 bytes a byte).
    // Only from a word that may need an escape on is the text written again.
    const std::size_t n = text.size();
    const char* const p = text.data();
    std::size_t plain = 0;
    if (n < 8) {
        bool escaped = false;
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = p[i];
            escaped |= NeedsEscape(p[i]);
        }
        if (!escaped)
            return out + n;
    } else {
        std::uint64_t word;
        for (; plain + 8 <= n; plain += 8) {
            std::memcpy(&word, p + plain, sizeof word);
            if (MayNeedEscape(word))
                break;
            std::memcpy(out + plain, &word, sizeof word);
        }
        if (plain + 8 > n) {
            std::memcpy(&word, p + n - 8, sizeof word);
            if (!MayNeedEscape(word)) {
                std::memcpy(out + n - 8, &word, sizeof word);
                return out + n;
            }
        }
    }
    out += plain;
    text.remove_prefix(plain);
    while (!text.empty()) {
        const auto at = FindEscaped(text);
        const auto run = static_cast<std::size_t>(at - text.begin());
        std::memcpy(out, text.data(), run);
        out += run;
        if (at == text.end())
            break;
        out = WriteEscape(out, *at);
        text.remove_prefix(run + 1);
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
