// Decimal digits of an unsigned integer, for the own conversions: the digit count from
// the bit width, then the digits two at a time from a table of pairs, in 32-bit
// arithmetic once the rest of the value fits it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace decimal_digits {

// "00" .. "99".
inline constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The decimal digits of v at p (at most 20); their end.
inline char* Digits(char* p, uint64_t v)
{
    static constexpr uint64_t kPowers[20] = {1ULL,
                                             10ULL,
                                             100ULL,
                                             1000ULL,
                                             10000ULL,
                                             100000ULL,
                                             1000000ULL,
                                             10000000ULL,
                                             100000000ULL,
                                             1000000000ULL,
                                             10000000000ULL,
                                             100000000000ULL,
                                             1000000000000ULL,
                                             10000000000000ULL,
                                             100000000000000ULL,
                                             1000000000000000ULL,
                                             10000000000000000ULL,
                                             100000000000000000ULL,
                                             1000000000000000000ULL,
                                             10000000000000000000ULL};
    // The count is bit width * log10(2) rounded down, or one more (0 has one digit).
    const int guess = static_cast<int>((std::bit_width(v | 1) * 1233u) >> 12);
    const int n = std::max(1, guess + (v >= kPowers[guess] ? 1 : 0));
    char* at = p + n;
    while (v >= (uint64_t{1} << 32)) {
        std::memcpy(at -= 2, &kDigitPairs[2 * (v % 100)], 2);
        v /= 100;
    }
    auto small = static_cast<uint32_t>(v);
    while (small >= 100) {
        std::memcpy(at -= 2, &kDigitPairs[2 * (small % 100)], 2);
        small /= 100;
    }
    if (small >= 10)
        std::memcpy(at - 2, &kDigitPairs[2 * small], 2);
    else
        at[-1] = static_cast<char>('0' + small);
    return p + n;
}

}  // namespace decimal_digits
