#include "server/float_text.h"

#include "server/decimal_digits.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace value_format {
namespace {

using Wide = unsigned __int128;

// The binary exponents done here: below, ten times a fraction of -e bits would leave 128
// bits; above, m << e would.
constexpr int kLowestExponent = -124;
constexpr int kHighestExponent = 74;
// Up to 39 digits of an integer part, or P + 1 significant digits.
constexpr int kDigitRoom = 48;

// The decimal digits of v at p, none for 0; their count.
int IntegerDigits(char* p, Wide v)
{
    if (v == 0)
        return 0;
    if (static_cast<uint64_t>(v >> 64) == 0)
        return static_cast<int>(decimal_digits::Digits(p, static_cast<uint64_t>(v)) - p);
    // v is below 2^127, so v / 10^19 stays below 2^64.
    constexpr uint64_t kTen19 = 10000000000000000000ULL;
    char* end = decimal_digits::Digits(p, static_cast<uint64_t>(v / kTen19));
    auto low = static_cast<uint64_t>(v % kTen19);
    for (int i = 18; i >= 0; --i) {
        end[i] = static_cast<char>('0' + low % 10);
        low /= 10;
    }
    return static_cast<int>(end + 19 - p);
}

// The digits of the fraction f / 2^k appended to digits until want significant ones are
// there: a zero before the first significant digit lowers exp10 instead. Whether any of
// the fraction is left after them. U holds ten times any fraction of k bits.
template <class U>
bool FractionDigits(U f, int k, char* digits, int& count, int want, int& exp10)
{
    const U mask = (U{1} << k) - 1;
    while (f != 0 && count < want) {
        f *= 10;
        const auto digit = static_cast<char>(f >> k);
        f &= mask;
        if (count == 0 && digit == 0) {
            --exp10;
            continue;
        }
        digits[count++] = static_cast<char>('0' + digit);
    }
    return f != 0;
}

char* Copy(char* p, const char* from, int n)
{
    std::memcpy(p, from, static_cast<std::size_t>(n));
    return p + n;
}

char* Zeros(char* p, int n)
{
    std::memset(p, '0', static_cast<std::size_t>(n));
    return p + n;
}

}  // namespace

char* GeneralFloatText(char* p, double v, int precision)
{
    const auto bits = std::bit_cast<uint64_t>(v);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>(bits >> 52 & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (biased == 0 && fraction == 0) {
        if (negative)
            *p++ = '-';
        *p++ = '0';
        return p;
    }
    int e = biased - 1075;
    if (biased == 0 || biased == 0x7ff || e < kLowestExponent || e > kHighestExponent || precision < 1 ||
        precision > 17)
        return std::to_chars(p, p + 32, v, std::chars_format::general, precision).ptr;
    uint64_t m = fraction | uint64_t{1} << 52;
    if (e < 0) {
        // Fewer bits of fraction to carry (a real's value has 29 zero bits at the end).
        const int shift = std::min(std::countr_zero(m), -e);
        m >>= shift;
        e += shift;
    }

    // The significant digits, the exponent of the first, and whether more follows them.
    char digits[kDigitRoom];
    int count = 0;
    int exp10 = 0;
    bool rest = false;
    const int want = precision + 1;
    if (e >= 0) {
        count = IntegerDigits(digits, Wide{m} << e);
        exp10 = count - 1;
    } else {
        const int k = -e;
        count = IntegerDigits(digits, k < 64 ? m >> k : 0);
        exp10 = count > 0 ? count - 1 : -1;
        if (k <= 60)
            rest = FractionDigits<uint64_t>(m & ((uint64_t{1} << k) - 1), k, digits, count, want, exp10);
        else
            rest = FractionDigits<Wide>(Wide{m}, k, digits, count, want, exp10);
    }

    // To nearest, a tie to the even digit.
    if (count > precision) {
        const char guard = digits[precision];
        for (int i = precision + 1; i < count && !rest; ++i)
            rest = digits[i] != '0';
        const bool odd = ((digits[precision - 1] - '0') & 1) != 0;
        count = precision;
        if (guard > '5' || (guard == '5' && (rest || odd))) {
            int i = count - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits[0] = '1';
                ++exp10;
            }
        }
    }
    while (count > 1 && digits[count - 1] == '0')
        --count;

    if (negative)
        *p++ = '-';
    if (exp10 < -4 || exp10 >= precision) {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            p = Copy(p, digits + 1, count - 1);
        }
        *p++ = 'e';
        *p++ = exp10 < 0 ? '-' : '+';
        const int x = exp10 < 0 ? -exp10 : exp10;
        if (x < 10)
            *p++ = '0';
        return std::to_chars(p, p + 4, x).ptr;
    }
    if (exp10 < 0) {
        *p++ = '0';
        *p++ = '.';
        p = Zeros(p, -exp10 - 1);
        return Copy(p, digits, count);
    }
    const int whole = exp10 + 1;
    if (count <= whole)
        return Zeros(Copy(p, digits, count), whole - count);
    p = Copy(p, digits, whole);
    *p++ = '.';
    return Copy(p, digits + whole, count - whole);
}

}  // namespace value_format
