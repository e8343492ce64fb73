/*
 * Writes column values as text. FormatValue checks its arguments, sends character and binary types
 * to Text and Hex, and the rest to NumberText, which picks a writer by type. The writers that take
 * only a position put characters there and return the end, without a terminator or a check of
 * room, so the caller provides both. Dates pass through SplitDateTime or DateOfDay into
 * DateTimeParts, which Date lays out. A null end or kNotOwn means that the value is not formatted
 * here and the caller needs another way.
 */
#include "server/value_format.h"

#include "server/column.h"
#include "server/decimal_digits.h"
#include "server/float_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace value_format {
namespace {

using namespace dbtype;

constexpr std::size_t kLongestText = kNumberTextRoom;

// The largest precision whose values all fit a magnitude of 32 bytes: 10^77 - 1 is below 2^256,
// 10^78 - 1 is not.
constexpr int kMaxPrecision = 77;
// The bytes a decimal or numeric value of each precision takes: its sign byte and the
// fewest bytes that hold 10^precision - 1.
constexpr std::array<uint8_t, kMaxPrecision + 1> kBytesPerPrecision = {
    1,  2,  2,  3,  3,  4,  4,  4,  5,  5,  6,  6,  6,  7,  7,  8,  8,  9,  9,  9,  10, 10, 11, 11, 11, 12,
    12, 13, 13, 14, 14, 14, 15, 15, 16, 16, 16, 17, 17, 18, 18, 19, 19, 19, 20, 20, 21, 21, 21, 22, 22, 23,
    23, 24, 24, 24, 25, 25, 26, 26, 26, 27, 27, 28, 28, 28, 29, 29, 30, 30, 31, 31, 31, 32, 32, 33, 33, 33,
};

// datetime days are counted from 1900-01-01; the servers hold 1753-01-01 .. 9999-12-31.
constexpr int32_t kFirstDay = -53690;
constexpr int32_t kLastDay = 2958463;
constexpr uint32_t kTicksPerSecond = 300;

constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The two hexadecimal digits of every byte.
constexpr std::array<char, 512> kHexPairs = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (std::size_t b = 0; b < 256; ++b) {
        pairs[2 * b] = digits[b >> 4];
        pairs[2 * b + 1] = digits[b & 0x0f];
    }
    return pairs;
}();

// Copies the bytes instead of casting the pointer, because a column's bytes need not be aligned
// for T. They are read in the machine's own byte order.
template <typename T>
T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

using decimal_digits::Digits;
using decimal_digits::kDigitPairs;

char* Signed(char* p, int64_t v)
{
    if (v < 0) {
        *p++ = '-';
        // Negated as unsigned, because the smallest int64_t has no positive counterpart: it comes
        // out as 9223372036854775808 without signed overflow.
        return Digits(p, 0 - static_cast<uint64_t>(v));
    }
    return Digits(p, static_cast<uint64_t>(v));
}

// Two digits of v (below 100), the first a blank when it would be 0 (%e, %l) or '0'
// (%M, %S).
char* TwoDigits(char* p, unsigned v, char lead)
{
    std::memcpy(p, &kDigitPairs[2 * v], 2);
    if (v < 10)
        p[0] = lead;
    return p + 2;
}

// The Gregorian date of a day counted from 1900-01-01.
void DateOfDay(int32_t day, DateTimeParts& parts)
{
    // Days from 0000-03-01, in 400-year eras of 146097 days; the day in range is positive.
    const int64_t z = int64_t{day} + 693901;
    const int64_t era = z / 146097;
    const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
    // Years start in March here, so a leap day is the last day of its year. The three divisions
    // take out the leap days passed so far, leaving 365 days a year. Day 0 has z 693901, era 4 and
    // dayOfEra 109513, which gives (109513 - 75 + 2 - 0) / 365 = 299.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, month lengths repeat in groups of five months with 153 days, which this
    // division inverts. Day 0 has dayOfYear 306, so shiftedMonth is 1532 / 153 = 10 and the day of
    // the month 306 - 306 + 1 = 1.
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 = March
    const unsigned dayOfMonth = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year: day 0 has 4 * 400 + 299 = 1899 and month 1, which makes 1900.
    parts.year = static_cast<int>(era * 400 + yearOfEra) + (month <= 2 ? 1 : 0);
    parts.month = month;
    parts.day = dayOfMonth;
}

// "%b %e %Y %l:%M:%S:%z%p". The hour counts on past 23 (no carry into the date): %l
// shows it on a 12-hour dial, %p says PM for any hour past 11.
char* Date(char* p, const DateTimeParts& parts)
{
    std::memcpy(p, kMonths[parts.month - 1], 3);
    p += 3;
    *p++ = ' ';
    p = TwoDigits(p, parts.day, ' ');
    *p++ = ' ';
    if (parts.year >= 1000 && parts.year <= 9999) {
        // Every year of the servers' dates: two pairs of digits.
        const auto year = static_cast<unsigned>(parts.year);
        std::memcpy(p, &kDigitPairs[2 * (year / 100)], 2);
        std::memcpy(p + 2, &kDigitPairs[2 * (year % 100)], 2);
        p += 4;
    } else {
        p = Digits(p, static_cast<uint64_t>(parts.year));
    }
    *p++ = ' ';
    // Maps the hour to 1 - 12: 0 gives 12, 12 gives 12, 13 gives 1.
    p = TwoDigits(p, (parts.hour + 11) % 12 + 1, ' ');
    *p++ = ':';
    p = TwoDigits(p, parts.minute, '0');
    *p++ = ':';
    p = TwoDigits(p, parts.second, '0');
    *p++ = ':';
    *p++ = static_cast<char>('0' + parts.millisecond / 100);
    p = TwoDigits(p, parts.millisecond % 100, '0');
    *p++ = parts.hour > 11 ? 'P' : 'A';
    *p++ = 'M';
    return p;
}

// The decimal digits of a big-endian magnitude of at most 32 bytes.
char* Magnitude(char* p, const uint8_t* bytes, std::size_t count)
{
    // Dropping leading zero bytes lets small values of a high precision take the 64-bit path. A
    // magnitude of zeros ends with count 0 and is written as "0".
    while (count > 0 && *bytes == 0) {
        ++bytes;
        --count;
    }
    if (count <= 8) {
        uint64_t v = 0;
        for (std::size_t i = 0; i < count; ++i)
            v = v << 8 | bytes[i];
        return Digits(p, v);
    }
    // 32-bit words, the most significant first, divided down by 10^9.
    constexpr uint32_t kChunk = 1000000000;
    std::array<uint32_t, 8> words{};
    const std::size_t wordCount = (count + 3) / 4;
    std::size_t at = 0;
    for (std::size_t w = 0; w < wordCount; ++w) {
        // The first word takes the bytes left over from groups of four: 9 bytes make three words,
        // of 1, 4 and 4 bytes.
        const std::size_t take = w == 0 ? count - 4 * (wordCount - 1) : 4;
        uint32_t word = 0;
        for (std::size_t i = 0; i < take; ++i)
            word = word << 8 | bytes[at++];
        words[w] = word;
    }
    std::array<uint32_t, 9> chunks{};  // 2^256 has 78 digits
    std::size_t chunkCount = 0;
    std::size_t first = 0;
    // Long division: each pass divides the whole number by 10^9 and keeps the remainder as the
    // next nine digits, lowest first. 2^64 gives the chunks 709551616, 446744073 and 18.
    while (first < wordCount) {
        uint64_t remainder = 0;
        for (std::size_t w = first; w < wordCount; ++w) {
            // The remainder is below 10^9, so current fits 64 bits and its quotient fits the
            // 32-bit word it is stored in.
            const uint64_t current = remainder << 32 | words[w];
            words[w] = static_cast<uint32_t>(current / kChunk);
            remainder = current % kChunk;
        }
        chunks[chunkCount++] = static_cast<uint32_t>(remainder);
        // Words that have become zero leave the division; the loop ends when none is left.
        while (first < wordCount && words[first] == 0)
            ++first;
    }
    p = Digits(p, chunks[chunkCount - 1]);
    // Chunks below the top one keep their leading zeros: a chunk of 5 must be written as
    // 000000005, or the digits above it would lose their place.
    for (std::size_t c = chunkCount - 1; c-- > 0;) {
        uint32_t v = chunks[c];
        for (int i = 8; i >= 0; --i) {
            p[i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        p += 9;
    }
    return p;
}

// decimal and numeric: precision, scale, sign byte, magnitude. A precision the library
// refuses (0, above 77) or a scale above the precision is left to it.
char* Numeric(char* p, const uint8_t* source)
{
    const unsigned precision = source[0];
    const unsigned scale = source[1];
    if (precision < 1 || precision > kMaxPrecision || scale > precision)
        return nullptr;
    // Only a sign byte of 1 means negative.
    if (source[2] == 1)
        *p++ = '-';
    // Room for the 78 digits that a 32-byte magnitude can reach, even when they exceed the
    // declared precision.
    char digits[80];
    const auto count = static_cast<std::size_t>(
        Magnitude(digits, source + 3, kBytesPerPrecision[precision] - 1u) - digits);
    if (scale == 0) {
        std::memcpy(p, digits, count);
        return p + count;
    }
    // Digits 12345 with scale 2 give "123.45". With no more digits than the scale, the code below
    // writes "0." and pads with zeros: 5 with scale 3 gives "0.005".
    if (count > scale) {
        const std::size_t whole = count - scale;
        std::memcpy(p, digits, whole);
        p += whole;
        *p++ = '.';
        std::memcpy(p, digits + whole, scale);
        return p + scale;
    }
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', scale - count);
    p += scale - count;
    std::memcpy(p, digits, count);
    return p + count;
}

// char and varchar: the bytes as they are; -1 drops trailing blanks.
int Text(const uint8_t* source, std::size_t length, int targetLength, char* target, std::size_t capacity)
{
    if (targetLength == -1) {
        while (length > 0 && source[length - 1] == ' ')
            --length;
    }
    // Checked after the blanks are dropped, so only the text that remains has to fit; an equal
    // length is refused because the terminator needs a byte too.
    if (length >= capacity)
        return kNotOwn;
    std::memcpy(target, source, length);
    target[length] = 0;
    return static_cast<int>(length);
}

int Hex(const uint8_t* source, std::size_t length, char* target, std::size_t capacity)
{
    if (2 * length + 1 > capacity)  // 2 characters a byte and the terminator
        return kNotOwn;
    *HexText(source, length, target) = 0;
    return static_cast<int>(2 * length);
}

}  // namespace

char* IntegerText(char* p, int64_t v)
{
    return Signed(p, v);
}

char* MoneyText(char* p, int32_t high, uint32_t low)
{
    // The high half carries the sign and the low half is plain bits, joined as unsigned: high -1
    // with low 4294957296 is -10000, written "-1.0000".
    return MoneyDigits(p, static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low));
}

char* DateTimeText(char* p, int32_t day, uint32_t ticks)
{
    DateTimeParts parts;
    if (!SplitDateTime(day, ticks, parts))
        return nullptr;
    return Date(p, parts);
}

char* SmallDateTimeText(char* p, uint16_t day, uint16_t minutes)
{
    // Seconds and milliseconds stay zero from the braces. No range check is needed, since 16 bits
    // of days reach only into 2079.
    DateTimeParts parts{};
    DateOfDay(day, parts);
    parts.hour = minutes / 60u;
    parts.minute = minutes % 60u;
    return Date(p, parts);
}

bool SplitDateTime(int32_t day, uint32_t ticks, DateTimeParts& parts)
{
    // Tested before parts is written, so a refused day leaves it as it was.
    if (day < kFirstDay || day > kLastDay)
        return false;
    DateOfDay(day, parts);
    const uint32_t seconds = ticks / kTicksPerSecond;
    parts.hour = seconds / 3600;
    parts.minute = seconds / 60 % 60;
    parts.second = seconds % 60;
    // Adding 150, half of 300, rounds to the nearest millisecond: 1 tick gives 3. The largest
    // remainder, 299, gives 997, so nothing carries into the seconds.
    parts.millisecond = (ticks % kTicksPerSecond * 1000 + 150) / kTicksPerSecond;
    return true;
}

// Keep this list in step with the switches in FormatValue and NumberText: a type missing here is
// refused before they see it.
bool Formats(int type)
{
    switch (type) {
    case kTinyInt:
    case kBit:
    case kSmallInt:
    case kInt:
    case kMoney:
    case kSmallMoney:
    case kDateTime:
    case kSmallDateTime:
    case kDecimalN:
    case kNumericN:
    case kFloat:
    case kReal:
    case kChar:
    case kVarChar:
    case kBinary:
    case kVarBinary:
        return true;
    default:
        return false;
    }
}

std::size_t FixedSourceSize(int type, const uint8_t* source)
{
    switch (type) {
    case kTinyInt:
    case kBit:
        return 1;
    case kSmallInt:
        return 2;
    case kInt:
    case kSmallMoney:
    case kReal:
    case kSmallDateTime:
        return 4;
    case kMoney:
    case kFloat:
    case kDateTime:
        return 8;
    case kDecimalN:
    case kNumericN:
        // Precision and scale, then the sign byte and magnitude from the table: precision 18 takes
        // 2 + 9 = 11 bytes. An invalid precision counts 2, the bytes Numeric reads before refusing
        // it. The precision comes from the value itself, so source must be readable even to ask
        // for its size.
        return source[0] >= 1 && source[0] <= kMaxPrecision ? 2u + kBytesPerPrecision[source[0]] : 2u;
    default:
        return 0;
    }
}

// Takes no length: source must hold the bytes FixedSourceSize gives for the type, and start must
// have room for the longest text. Null comes back for a type without a case here and for a date or
// decimal its writer refuses.
char* NumberText(int type, const uint8_t* source, char* start)
{
    switch (type) {
    case kTinyInt:
        return Digits(start, source[0]);
    case kBit:
        *start = source[0] != 0 ? '1' : '0';
        return start + 1;
    case kSmallInt:
        return IntegerText(start, Load<int16_t>(source));
    case kInt:
        return IntegerText(start, Load<int32_t>(source));
    case kMoney:
        return MoneyText(start, Load<int32_t>(source), Load<uint32_t>(source + 4));
    case kSmallMoney:
        return MoneyDigits(start, Load<int32_t>(source));
    case kFloat:
        return GeneralFloatText(start, Load<double>(source), 17);  // at most "-1.7976931348623157e+308"
    case kReal:
        // Widening a float to double is exact, and nine significant digits are enough to tell any
        // two floats apart.
        return GeneralFloatText(start, Load<float>(source), 9);
    case kDateTime:
        // Days, then 1/300-second ticks (read as unsigned, as FreeTDS does).
        return DateTimeText(start, Load<int32_t>(source), Load<uint32_t>(source + 4));
    case kSmallDateTime:
        // Unsigned days and minutes, 2 bytes each.
        return SmallDateTimeText(start, Load<uint16_t>(source), Load<uint16_t>(source + 2));
    case kDecimalN:
    case kNumericN:
        return Numeric(start, source);
    default:
        return nullptr;
    }
}

int FormatValue(int type, const uint8_t* source, int32_t sourceLength, int targetLength, char* target,
                std::size_t capacity)
{
    if ((targetLength != -1 && targetLength != -2) || sourceLength < 0 || !source || !target || capacity == 0 ||
        !Formats(type))
        return kNotOwn;
    // Returns 1 although the text is empty, which sets null apart from a char value of blanks
    // only: with -1 that one returns 0.
    if (sourceLength == 0) {  // the null value
        target[0] = 0;
        return 1;
    }
    const auto length = static_cast<std::size_t>(sourceLength);
    switch (type) {
    case kChar:
    case kVarChar:
        return Text(source, length, targetLength, target, capacity);
    case kBinary:
    case kVarBinary:
        return Hex(source, length, target, capacity);
    default:
        break;
    }

    // A number or a date: no trailing blanks for -1 to drop.
    char local[kLongestText];
    // Writes straight into target when it has room for the longest text; otherwise the text is
    // built in local and copied only once its length is known to fit.
    char* const start = capacity >= kLongestText ? target : local;
    char* const end = NumberText(type, source, start);
    if (!end)
        return kNotOwn;
    const auto n = static_cast<std::size_t>(end - start);
    start[n] = 0;
    if (start == local) {
        // n leaves out the terminator, so a text of exactly capacity characters does not fit.
        if (n >= capacity)
            return kNotOwn;
        std::memcpy(target, local, n + 1);
    }
    return static_cast<int>(n);
}

char* HexText(const uint8_t* source, std::size_t length, char* target)
{
    for (std::size_t i = 0; i < length; ++i) {
        std::memcpy(target, &kHexPairs[2u * source[i]], 2);
        target += 2;
    }
    return target;
}

// Money and smallmoney hold ten-thousandths.
char* MoneyDigits(char* p, int64_t v)
{
    uint64_t n = static_cast<uint64_t>(v);
    if (v < 0) {
        *p++ = '-';
        // As in Signed, the unsigned negation also holds for the smallest value.
        n = 0 - n;
    }
    p = Digits(p, n / 10000);
    *p++ = '.';
    // Four digits, zeros included, as two pairs: -12345 gives "-1", then 2345 as "23" and "45", so
    // "-1.2345"; 5 gives "0.0005".
    const unsigned fraction = static_cast<unsigned>(n % 10000);
    p = TwoDigits(p, fraction / 100, '0');
    return TwoDigits(p, fraction % 100, '0');
}

}  // namespace value_format
