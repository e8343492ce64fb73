// The own formatter against FreeTDS's dbconvert (libsybdb.so.5, the library behind the
// image server): every type on its boundaries, exhaustively where the domain is small
// (tinyint, bit, smallint, every datetime day of 1753-9999, every tick residue, every
// smalldatetime day and minute, every decimal precision and scale), and on random values.
// Each value goes to both with the same bytes into targets filled alike; the result and
// the whole target must be the same.
//
// TESSAROK_CONVERSION_VALUES sets the random values a type (default 20000). Millions:
//   TESSAROK_CONVERSION_VALUES=5000000 build/bin/unit-tests --gtest_filter='ValueFormat*'
// (TESSAROK_CONVERSION_SEED picks another random sequence.)
#include "server/value_format.h"
#include "support/freetds_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using value_format::FormatValue;
using value_format::kNotOwn;

constexpr int kTinyInt = 48, kBit = 50, kSmallInt = 52, kInt = 56, kMoney = 60, kSmallMoney = 122;
constexpr int kDateTime = 61, kSmallDateTime = 58, kDecimal = 106, kNumeric = 108, kFloat = 62, kReal = 59;
constexpr int kChar = 47, kVarChar = 39, kBinary = 45, kVarBinary = 37;

constexpr int32_t kFirstDay = -53690;   // 1753-01-01
constexpr int32_t kLastDay = 2958463;   // 9999-12-31
constexpr int32_t kTicksPerDay = 24 * 3600 * 300;

long Setting(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

long RandomValues()
{
    return Setting("TESSAROK_CONVERSION_VALUES", 20000);
}

// Compares the two on values of one type and keeps the first differences for the report.
class Comparison {
public:
    explicit Comparison(int type)
        : type_(type), random_(static_cast<uint64_t>(Setting("TESSAROK_CONVERSION_SEED", 17)))
    {
    }

    // The value's bytes; the source is zero after them, so that a fixed-size read of a short
    // value reads the same in both.
    void operator()(const void* value, std::size_t size, int32_t length, int targetLength = -1)
    {
        std::memset(source_.data(), 0, std::min(source_.size(), size + 40));
        std::memcpy(source_.data(), value, size);
        own_.fill('\xA5');
        const int r = FormatValue(type_, source_.data(), length, targetLength, own_.data(), own_.size());
        if (r == kNotOwn) {
            ++declined_;
            return;
        }
        ++compared_;
        library_.fill('\xA5');
        const int32_t l = FreeTdsConvert(type_, source_.data(), length, targetLength, library_.data());
        if (l == r && own_ == library_)
            return;
        if (++differences_ <= 5) {
            std::ostringstream s;
            s << "type " << type_ << " length " << length << " target " << targetLength << " bytes";
            for (std::size_t i = 0; i < std::min<std::size_t>(size, 24); ++i)
                s << ' ' << std::hex << int(source_[i]) << std::dec;
            s << ": FreeTDS " << l << " \"" << (l >= 0 ? Printable(library_.data(), l) : "") << "\", own " << r
              << " \"" << Printable(own_.data(), r) << "\"\n";
            report_ += s.str();
        }
    }

    template <typename T>
    void Value(T v, int32_t length = sizeof(T), int targetLength = -1)
    {
        (*this)(&v, sizeof v, length, targetLength);
    }

    // Random bytes of the type's size.
    template <typename T>
    T RandomBits()
    {
        T v;
        uint64_t bits = random_();
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    std::mt19937_64& Random() { return random_; }
    long Compared() const { return compared_; }
    long Declined() const { return declined_; }
    long Differences() const { return differences_; }
    const std::string& Report() const { return report_; }

private:
    static std::string Printable(const char* text, int n)
    {
        std::string out;
        for (int i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 32 && c < 127) {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
        return out;
    }

    int type_;
    std::mt19937_64 random_;
    std::array<uint8_t, 320> source_{};
    std::array<char, 1100> own_{};
    std::array<char, 1100> library_{};
    long compared_ = 0;
    long declined_ = 0;
    long differences_ = 0;
    std::string report_;
};

#define EXPECT_SAME_TEXTS(c)                                  \
    do {                                                      \
        EXPECT_EQ((c).Differences(), 0) << (c).Report();      \
        EXPECT_GT((c).Compared(), 0);                         \
    } while (0)

// Minimum, maximum, zero, 1, -1, the powers of ten and one less.
template <typename T>
std::vector<T> Boundaries()
{
    std::vector<T> values = {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), 0, 1, T(-1)};
    for (long double p = 10; p <= static_cast<long double>(std::numeric_limits<T>::max()); p *= 10) {
        values.push_back(static_cast<T>(p));
        values.push_back(static_cast<T>(p - 1));
        if (std::numeric_limits<T>::is_signed) {
            values.push_back(static_cast<T>(-p));
            values.push_back(static_cast<T>(1 - p));
        }
    }
    return values;
}

TEST(ValueFormat, TinyIntBitAndSmallIntEveryValue)
{
    for (int type : {kTinyInt, kBit}) {
        Comparison c(type);
        for (unsigned v = 0; v < 256; ++v)
            for (int target : {-1, -2})
                c.Value(static_cast<uint8_t>(v), 1, target);
        EXPECT_SAME_TEXTS(c);
        EXPECT_EQ(c.Declined(), 0);
    }
    Comparison c(kSmallInt);
    for (int v = -32768; v <= 32767; ++v)
        c.Value(static_cast<int16_t>(v), 2, v & 1 ? -1 : -2);
    EXPECT_SAME_TEXTS(c);
    EXPECT_EQ(c.Declined(), 0);
}

// A value of a fixed-size type is read whole whatever the source length says; a length of
// 0 is the null value. A negative length is left to the library.
TEST(ValueFormat, SourceLengthsOfFixedSizeTypes)
{
    const std::array<uint8_t, 8> bytes = {0x39, 0x30, 0x00, 0x00, 0x44, 0x33, 0x22, 0x91};
    for (int type : {kTinyInt, kBit, kSmallInt, kInt, kMoney, kSmallMoney, kDateTime, kSmallDateTime, kFloat, kReal}) {
        SCOPED_TRACE(type);
        Comparison c(type);
        for (int32_t length = 0; length <= 17; ++length)
            for (int target : {-1, -2})
                c(bytes.data(), bytes.size(), length, target);
        EXPECT_SAME_TEXTS(c);
        EXPECT_EQ(c.Declined(), 0);
        std::array<char, 64> target{};
        EXPECT_EQ(FormatValue(type, bytes.data(), -1, -1, target.data(), target.size()), kNotOwn);
    }
}

TEST(ValueFormat, IntegersAndMoneyBoundariesAndRandomValues)
{
    const long n = RandomValues();
    {
        Comparison c(kInt);
        for (int32_t v : Boundaries<int32_t>())
            c.Value(v);
        for (long i = 0; i < n; ++i)
            c.Value(c.RandomBits<int32_t>() >> (i % 32));  // short and long numbers alike
        EXPECT_SAME_TEXTS(c);
    }
    {
        Comparison c(kSmallMoney);
        for (int32_t v : Boundaries<int32_t>())
            c.Value(v);
        for (long i = 0; i < n; ++i)
            c.Value(c.RandomBits<int32_t>() >> (i % 32));
        EXPECT_SAME_TEXTS(c);
    }
    {
        // Money: the high 4 bytes (signed) first, then the low 4 (unsigned).
        Comparison c(kMoney);
        auto money = [&](int64_t v) {
            const std::array<uint32_t, 2> words = {static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32),
                                                   static_cast<uint32_t>(v)};
            c(words.data(), sizeof words, 8);
        };
        for (int64_t v : Boundaries<int64_t>())
            money(v);
        for (int64_t v : {int64_t{0x80000000}, int64_t{0xffffffff}, -int64_t{0x80000000}, -int64_t{0x100000000}})
            money(v);
        for (long i = 0; i < n; ++i)
            money(c.RandomBits<int64_t>() >> (i % 64));
        EXPECT_SAME_TEXTS(c);
        EXPECT_EQ(c.Declined(), 0);
    }
}

TEST(ValueFormat, FloatAndRealBoundariesAndRandomValues)
{
    const long n = RandomValues();
    {
        using limits = std::numeric_limits<double>;
        Comparison c(kFloat);
        for (double v : {0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3, limits::max(), limits::lowest(), limits::min(),
                         limits::denorm_min(), limits::epsilon(), limits::infinity(), -limits::infinity(),
                         limits::quiet_NaN(), -limits::quiet_NaN(), limits::signaling_NaN(), 9007199254740993.0,
                         1e15, 1e16, 1e17, 123456789012345678.0, 0.0001, 0.00001})
            c.Value(v);
        for (int e = -324; e <= 308; ++e)
            c.Value(std::pow(10.0, e));
        for (long i = 0; i < n; ++i) {
            c.Value(c.RandomBits<double>());  // every exponent, NaNs with payloads
            c.Value(static_cast<double>(static_cast<int64_t>(c.Random()() >> (i % 64))) / 100.0);
        }
        EXPECT_SAME_TEXTS(c);
    }
    {
        using limits = std::numeric_limits<float>;
        Comparison c(kReal);
        for (float v : {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 1.0f / 3, limits::max(), limits::lowest(), limits::min(),
                        limits::denorm_min(), limits::infinity(), -limits::infinity(), limits::quiet_NaN(),
                        -limits::quiet_NaN(), 16777217.0f, 1e9f, 1e10f})
            c.Value(v);
        for (int e = -45; e <= 38; ++e)
            c.Value(std::pow(10.0f, static_cast<float>(e)));
        for (long i = 0; i < n; ++i) {
            c.Value(c.RandomBits<float>());
            c.Value(static_cast<float>(static_cast<int32_t>(c.Random()() >> (32 + i % 32))) / 100.0f);
        }
        EXPECT_SAME_TEXTS(c);
    }
}

// Every day the servers hold, each at another time of day: FreeTDS's calendar and the
// own are the same over the whole range.
TEST(ValueFormat, DatetimeEveryDayOf1753To9999)
{
    Comparison c(kDateTime);
    uint32_t ticks = 0;
    for (int32_t day = kFirstDay; day <= kLastDay; ++day) {
        ticks = (ticks + 7919 * 300 + 1) % kTicksPerDay;
        const std::array<int32_t, 2> value = {day, static_cast<int32_t>(ticks)};
        c(value.data(), sizeof value, 8);
    }
    EXPECT_SAME_TEXTS(c);
    EXPECT_EQ(c.Declined(), 0);
}

// Milliseconds are (ticks % 300 * 1000 + 150) / 300; the hour past 23 is not carried into
// the date but shown on the 12-hour dial; ticks are read as unsigned.
TEST(ValueFormat, DatetimeEveryTickResidueHourAndTicksPastADay)
{
    Comparison c(kDateTime);
    auto probe = [&](int32_t day, int64_t ticks) {
        const std::array<int32_t, 2> value = {day, static_cast<int32_t>(static_cast<uint32_t>(ticks))};
        c(value.data(), sizeof value, 8);
    };
    for (int32_t residue = 0; residue < 300; ++residue)
        for (int64_t second : {0, 1, 59, 43199, 43200, 86399})
            probe(36000, second * 300 + residue);
    for (int64_t hour = 0; hour <= 25; ++hour)
        for (int64_t tick : {0, -1, 1})
            probe(40000, hour * 3600 * 300 + tick);
    for (int64_t ticks : {int64_t{kTicksPerDay}, int64_t{kTicksPerDay} + 299, int64_t{0xffffffff},
                          int64_t{0x80000000}, int64_t{0x7fffffff}})
        probe(1000, ticks);
    const long n = RandomValues();
    for (long i = 0; i < n; ++i)
        probe(kFirstDay + static_cast<int32_t>(c.Random()() % (kLastDay - kFirstDay + 1)),
              static_cast<int64_t>(c.Random()() & 0xffffffff));
    EXPECT_SAME_TEXTS(c);
    EXPECT_EQ(c.Declined(), 0);
}

// Days outside 1753-9999 are left to the library (its day arithmetic overflows further
// out); just inside they are the own.
TEST(ValueFormat, DatetimeDaysOutsideTheServersRangeAreTheLibrarys)
{
    std::array<char, 64> target{};
    for (int32_t day : {kFirstDay - 1, kLastDay + 1, -700000, 3000000, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max()}) {
        const std::array<int32_t, 2> value = {day, 0};
        EXPECT_EQ(FormatValue(kDateTime, reinterpret_cast<const uint8_t*>(value.data()), 8, -1, target.data(),
                              target.size()),
                  kNotOwn)
            << day;
    }
    for (int32_t day : {kFirstDay, kLastDay}) {
        const std::array<int32_t, 2> value = {day, 12 * 3600 * 300};
        EXPECT_EQ(FormatValue(kDateTime, reinterpret_cast<const uint8_t*>(value.data()), 8, -1, target.data(),
                              target.size()),
                  26);
        EXPECT_STREQ(target.data(), day == kFirstDay ? "Jan  1 1753 12:00:00:000PM" : "Dec 31 9999 12:00:00:000PM");
    }
}

// Every day at a minute that goes round the clock, then every minute (past one day too)
// at a day that goes round the calendar.
TEST(ValueFormat, SmallDateTimeEveryDayAndEveryMinute)
{
    Comparison c(kSmallDateTime);
    for (unsigned day = 0; day < 65536; ++day) {
        const std::array<uint16_t, 2> value = {static_cast<uint16_t>(day), static_cast<uint16_t>(day * 37 % 1440)};
        c(value.data(), sizeof value, 4);
    }
    for (unsigned minutes = 0; minutes < 65536; ++minutes) {
        const std::array<uint16_t, 2> value = {static_cast<uint16_t>(minutes * 7 % 65536),
                                               static_cast<uint16_t>(minutes)};
        c(value.data(), sizeof value, 4);
    }
    EXPECT_SAME_TEXTS(c);
    EXPECT_EQ(c.Declined(), 0);
}

// Every precision 1-77 with every scale, signs 0, 1 and 2, zero, one, the largest value of
// the precision, magnitudes beyond it and random ones; bytes past the precision's field are
// not read. Precisions the library refuses and scales above the precision are left to it.
TEST(ValueFormat, DecimalAndNumericEveryPrecisionAndScale)
{
    const long perScale = std::max(1L, RandomValues() / 3000);
    for (int type : {kDecimal, kNumeric}) {
        Comparison c(type);
        long expectedDeclines = 0;
        std::array<uint8_t, 64> value{};
        auto probe = [&](unsigned precision, unsigned scale, uint8_t sign, auto fill, int32_t length) {
            value[0] = static_cast<uint8_t>(precision);
            value[1] = static_cast<uint8_t>(scale);
            value[2] = sign;
            for (std::size_t i = 3; i < value.size(); ++i)
                value[i] = fill(i);
            c(value.data(), value.size(), length);
        };
        for (unsigned precision = 0; precision <= 80; ++precision) {
            for (unsigned scale = 0; scale <= precision + 1; ++scale) {
                const bool refused = precision < 1 || precision > 77 || scale > precision;
                // Zero of each sign ("-0.00" for sign 1 only), a magnitude of all ones.
                for (uint8_t sign : {0, 1, 2})
                    probe(precision, scale, sign, [](std::size_t) { return uint8_t{0}; }, 17);
                probe(precision, scale, 1, [](std::size_t) { return uint8_t{0xff}; }, 17);
                // One byte set at each place, up to past the longest value field: the
                // precision's field is read, nothing after it.
                for (std::size_t at = 3; at <= 40; ++at)
                    probe(precision, scale, 0, [at](std::size_t i) { return uint8_t(i == at ? 0x81 : 0); }, 17);
                expectedDeclines += refused ? 4 + 38 : 0;
                for (long k = 0; k < perScale; ++k) {
                    const uint64_t seed = c.Random()();
                    probe(precision, scale, 1, [&](std::size_t i) { return uint8_t(seed >> (i * 7 % 57)); },
                          static_cast<int32_t>(seed % 40));
                    // the null value (length 0) is the library's too
                    expectedDeclines += refused && seed % 40 != 0 ? 1 : 0;
                }
            }
        }
        for (unsigned precision : {99u, 128u, 255u})
            probe(precision, 0, 0, [](std::size_t) { return uint8_t{1}; }, 17);
        expectedDeclines += 3;
        EXPECT_SAME_TEXTS(c);
        EXPECT_EQ(c.Declined(), expectedDeclines);
    }
}

// What FreeTDS does with the values the formatter leaves it: it fails them.
TEST(ValueFormat, RefusedPrecisionsAndScalesFailInTheLibrary)
{
    std::array<char, 128> target{};
    for (std::array<uint8_t, 2> ps : {std::array<uint8_t, 2>{0, 0}, {78, 2}, {255, 0}, {10, 11}, {1, 2}}) {
        std::array<uint8_t, 40> value{};
        value[0] = ps[0];
        value[1] = ps[1];
        value[5] = 7;
        EXPECT_EQ(FormatValue(kNumeric, value.data(), 17, -1, target.data(), target.size()), kNotOwn);
        EXPECT_EQ(FreeTdsConvert(kNumeric, value.data(), 17, -1, target.data()), -1);
    }
}

// Char and varchar: trailing blanks go with -1 only, other white space stays, NUL bytes
// are copied (the renderers' text ends at the first); binary is lower-case hexadecimal.
TEST(ValueFormat, TextsAndBinariesOfEveryLength)
{
    const long n = RandomValues();
    for (int type : {kChar, kVarChar, kBinary, kVarBinary}) {
        SCOPED_TRACE(type);
        Comparison c(type);
        std::vector<uint8_t> text(256);
        for (long i = 0; i < n; ++i) {
            const auto length = static_cast<std::size_t>(c.Random()() % 257);
            for (std::size_t k = 0; k < length; ++k) {
                const uint64_t r = c.Random()();
                text[k] = r % 4 == 0 ? ' ' : r % 11 == 0 ? 0 : r % 13 == 0 ? '\t' : static_cast<uint8_t>(r >> 8);
            }
            c(text.data(), length, static_cast<int32_t>(length), i % 2 ? -1 : -2);
        }
        for (const std::string& s : {std::string(), std::string("ab  "), std::string(256, ' '),
                                     std::string("a\0 ", 3), std::string(" \t\r\n")})
            for (int target : {-1, -2})
                c(s.data(), s.size(), static_cast<int32_t>(s.size()), target);
        EXPECT_SAME_TEXTS(c);
        EXPECT_EQ(c.Declined(), 0);
    }
}

// The formatter writes nothing it cannot hold and takes no target length, type or source
// it is not proven on.
TEST(ValueFormat, LeavesToTheLibraryWhatItIsNotProvenOn)
{
    const std::array<uint8_t, 8> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    std::array<char, 64> target;
    struct Case {
        int type;
        int32_t length;
        int targetLength;
        std::size_t capacity;
    };
    const Case cases[] = {
        {kInt, 4, 0, 64},      {kInt, 4, 12, 64},    {kInt, 4, -3, 64},     {kInt, -1, -1, 64},
        {38, 4, -1, 64},       {110, 8, -1, 64},     {111, 8, -1, 64},      {109, 8, -1, 64},
        {55, 8, -1, 64},       {63, 8, -1, 64},      {34, 4, -1, 64},       {35, 4, -1, 64},
        {kInt, 4, -1, 8},      {kSmallDateTime, 4, -1, 26}, {kChar, 8, -2, 8}, {kBinary, 8, -1, 16},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.type << " " << k.length << " " << k.targetLength << " " << k.capacity);
        target.fill('#');
        EXPECT_EQ(FormatValue(k.type, bytes.data(), k.length, k.targetLength, target.data(), k.capacity), kNotOwn);
        EXPECT_EQ(std::string(target.data(), target.size()), std::string(64, '#'));
    }
    // Just fits: the text and its terminator.
    EXPECT_EQ(FormatValue(kBinary, bytes.data(), 8, -1, target.data(), 17), 16);
    EXPECT_STREQ(target.data(), "0102030405060708");
    EXPECT_EQ(FormatValue(kInt, bytes.data(), 4, -1, target.data(), 10), 8);
    EXPECT_STREQ(target.data(), "67305985");
}

}  // namespace
