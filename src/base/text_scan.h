// Finding the first character of a text that needs more than itself (an escape, a
// doubled quote), eight bytes at a time: values are mostly plain, and the writers of
// reports and scripts look at every byte of every value.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace text_scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// The high bit of each byte of x that is below n (n at most 0x80); others may be set
// only above such a byte, so the result is zero exactly when no byte is below n.
constexpr std::uint64_t BytesBelow(std::uint64_t x, unsigned n) { return (x - kOnes * n) & ~x & kHighs; }

// Zero exactly when no byte of x equals c.
constexpr std::uint64_t BytesEqual(std::uint64_t x, unsigned char c) { return BytesBelow(x ^ (kOnes * c), 1); }

// The first character of text for which special(c) holds, or text.end(). mayHold(word)
// must be non-zero whenever one of the word's eight bytes is special (it may also be
// non-zero when none is: those bytes are then looked at one by one).
template <typename MayHold, typename Special>
std::string_view::const_iterator FindSpecial(std::string_view text, MayHold mayHold, Special special)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (mayHold(word)) {
            for (int i = 0; i < 8; ++i)
                if (special(p[i]))
                    return text.begin() + (p + i - text.data());
        }
        p += 8;
    }
    // The last bytes: the text's last eight (which overlap words already looked at) clear
    // them at once when none is special.
    if (p != end && text.size() >= 8) {
        std::uint64_t word;
        std::memcpy(&word, end - 8, sizeof word);
        if (!mayHold(word))
            return text.end();
    }
    for (; p != end; ++p)
        if (special(*p))
            break;
    return text.begin() + (p - text.data());
}

}  // namespace text_scan
