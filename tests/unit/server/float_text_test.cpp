// The integer "%.Pg" of float and real values against std::to_chars(general, P), the
// library path it stands in for: on the edges of the exponents it works out itself, on
// roundings that carry, on ties, and on random values of every exponent and precision
// (TESSAROK_CONVERSION_VALUES of each kind, default 20000).
#include "server/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace {

using value_format::GeneralFloatText;

std::string Own(double v, int precision)
{
    char text[40];
    return std::string(text, GeneralFloatText(text, v, precision));
}

std::string Library(double v, int precision)
{
    char text[40];
    return std::string(text, std::to_chars(text, text + sizeof text, v, std::chars_format::general, precision).ptr);
}

// m * 2^e
double Make(uint64_t m, int e)
{
    return std::ldexp(static_cast<double>(m), e);
}

long Differences(double v, std::string& report)
{
    long differences = 0;
    for (int precision = 1; precision <= 17; ++precision) {
        for (double value : {v, -v}) {
            const std::string own = Own(value, precision);
            const std::string library = Library(value, precision);
            if (own != library && ++differences <= 5)
                report += "%." + std::to_string(precision) + "g of " + library + " (bits " +
                          std::to_string(std::bit_cast<uint64_t>(value)) + "): own " + own + "\n";
        }
    }
    return differences;
}

TEST(FloatText, EdgesOfTheIntegerRangeAndOfTheLibrarys)
{
    constexpr uint64_t kTop = (uint64_t{1} << 53) - 1;  // every bit of the mantissa set
    constexpr uint64_t kOne = uint64_t{1} << 52;
    using limits = std::numeric_limits<double>;
    const double cases[] = {
        0.0, 1.0, 0.1, 0.5, 1.5, 2.5, 0.25, 0.125, 1.0 / 3, 2.0 / 3,
        // Ties at every precision: halves, quarters, eighths of small integers.
        0.15, 0.45, 12.5, 125.0, 1125.0, 99.5, 9.5, 0.95, 0.9999999999999999, 9999999999999999.0,
        // Carries through every digit: 9.99..95 and the powers of ten beside them.
        9.9999999999999995, 99999999999999995.0, 999999999.5, 99999.95, 1e16, 1e17, 1e18, 1e19, 1e20,
        1e-4, 1e-5, 0.00009999999999999999, 0.0001000000000000001, 123456789012345678.0,
        // The exponents where the integer part ends, where the fraction needs 128 bits,
        // and where the library takes over.
        Make(kTop, 0), Make(kTop, 11), Make(kTop, 12), Make(kTop, 74), Make(kTop, 75), Make(kOne, 74),
        Make(kOne, 75), Make(kTop, -1), Make(kTop, -52), Make(kTop, -53), Make(kTop, -60), Make(kTop, -61),
        Make(kTop, -63), Make(kTop, -64), Make(kTop, -124), Make(kTop, -125), Make(kOne, -124),
        Make(kOne, -125), Make(1, -124), Make(1, -125), Make(1, 74), Make(3, -60), Make(3, -61),
        std::ldexp(1.0, 64), std::ldexp(1.0, 64) - 2048, std::ldexp(1.0, 127), std::ldexp(1.0, 126),
        limits::max(), limits::min(), limits::denorm_min(), limits::epsilon(), limits::infinity(),
        limits::quiet_NaN(),
        // Reals as the rows hold them, widened.
        static_cast<double>(0.1f), static_cast<double>(16777217.0f), static_cast<double>(1e10f),
        static_cast<double>(std::numeric_limits<float>::max()), static_cast<double>(-166627.562f),
    };
    std::string report;
    long differences = 0;
    for (double v : cases)
        differences += Differences(v, report);
    EXPECT_EQ(differences, 0) << report;
    EXPECT_EQ(Own(-0.0, 17), "-0");
    EXPECT_EQ(Own(0.0, 9), "0");
    EXPECT_EQ(Own(0.1, 17), "0.10000000000000001");
    EXPECT_EQ(Own(1e17, 17), "1e+17");
    EXPECT_EQ(Own(0.00001, 17), "1.0000000000000001e-05");
    EXPECT_EQ(Own(2.5, 1), "2");
    EXPECT_EQ(Own(3.5, 1), "4");
}

TEST(FloatText, RandomValuesOfEveryExponent)
{
    std::mt19937_64 random(29);
    std::string report;
    long differences = 0;
    const char* setting = std::getenv("TESSAROK_CONVERSION_VALUES");
    const long n = setting && *setting ? std::strtol(setting, nullptr, 10) : 20000;
    for (long i = 0; i < n; ++i) {
        // Mostly the exponents worked out here, some on either side of them.
        const uint64_t m = random() >> (11 + random() % 53);
        const int e = static_cast<int>(random() % 220) - 140;
        differences += Differences(Make(m | 1, e), report);
        differences += Differences(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(random()))), report);
        // Decimal fractions of few digits, as generated rows hold them.
        differences += Differences(static_cast<double>(static_cast<int64_t>(random() >> (i % 64))) / 10000.0, report);
    }
    EXPECT_EQ(differences, 0) << report;
}

}  // namespace
