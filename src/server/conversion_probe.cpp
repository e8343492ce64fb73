#include "server/conversion_probe.h"

#include "server/column.h"
#include "server/date_probe_set.h"
#include "server/value_format.h"
#include "base/profile.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace {

using namespace dbtype;

// The probed datatypes with the names the route text gives them.
struct ProbedType {
    int code;
    const char* name;
};
constexpr std::array<ProbedType, 16> kProbedTypes = {{
    {kTinyInt, "tinyint"}, {kBit, "bit"}, {kSmallInt, "smallint"}, {kInt, "int"},
    {kMoney, "money"}, {kSmallMoney, "smallmoney"}, {kDateTime, "datetime"}, {kSmallDateTime, "smalldatetime"},
    {kDecimalN, "decimal"}, {kNumericN, "numeric"}, {kFloat, "float"}, {kReal, "real"},
    {kChar, "char"}, {kVarChar, "varchar"}, {kBinary, "binary"}, {kVarBinary, "varbinary"},
}};

bool IsDecimalOrNumeric(int type)
{
    return type == kDecimalN || type == kNumericN;
}

// The library's conversion of a value as the renderers call it.
dblib::DBINT LibraryConversion(int type, const uint8_t* source, dblib::DBINT sourceLength, int targetLength,
                               const dblib::TypeInfo* typeInfo, char* target)
{
    auto* bytes = reinterpret_cast<dblib::BYTE*>(target);
    if (typeInfo)
        return ConvertWithPrecision(nullptr, type, source, sourceLength, kChar, bytes, targetLength, typeInfo);
    return dblib::dbconvert(nullptr, type, source, sourceLength, kChar, bytes, targetLength);
}

// The probe's conversions report their failures to no one: a value the library refuses
// must not show a message box in the middle of a pass.
int QuietErrorHandler(DBPROCESS*, int, int, int, char*, char*)
{
    return dblib::kIntCancel;
}

// The probes of one datatype. Each value is converted by the library and by the formatter
// into targets filled with the same byte; one difference in the result or anywhere in the
// target sends the type to the library.
class TypeProbe {
public:
    explicit TypeProbe(int type) : type_(type) {}

    bool Matches() const { return matches_; }

    // The value's bytes (at most kSourceSize), the rest of the source zero.
    void operator()(const void* value, std::size_t size, dblib::DBINT sourceLength, int targetLength = -1)
    {
        if (!matches_)
            return;
        source_.fill(0);
        std::memcpy(source_.data(), value, std::min(size, source_.size()));
        own_.fill(kFill);
        const int r = value_format::FormatValue(type_, source_.data(), sourceLength, targetLength, own_.data(),
                                                own_.size());
        if (r == value_format::kNotOwn)
            return;  // the library's at the renderers too
        library_.fill(kFill);
        const dblib::TypeInfo info{source_[0], source_[1]};
        const dblib::DBINT l = LibraryConversion(type_, source_.data(), sourceLength, targetLength,
                                                 IsDecimalOrNumeric(type_) ? &info : nullptr, library_.data());
        matches_ = l == r && library_ == own_;
    }

    template <typename T>
    void Value(T v, dblib::DBINT sourceLength = sizeof(T))
    {
        (*this)(&v, sizeof v, sourceLength);
    }

private:
    static constexpr std::size_t kSourceSize = 320;
    static constexpr char kFill = static_cast<char>(0xA5);

    int type_;
    bool matches_ = true;
    std::array<uint8_t, kSourceSize> source_{};
    std::array<char, 1024> own_{};
    std::array<char, 1024> library_{};
};

// Minimum, maximum, zero, 1, -1 and the powers of ten (and one less) of an integer type.
template <typename T>
std::vector<T> IntegerValues()
{
    std::vector<T> values = {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), 0, 1, -1};
    for (T power = 10;; power = static_cast<T>(power * 10)) {
        for (T v : {power, static_cast<T>(power - 1)}) {
            values.push_back(v);
            values.push_back(static_cast<T>(-v));
        }
        if (power > std::numeric_limits<T>::max() / 10)
            break;
    }
    return values;
}

// A fixed-size number: every value with its own length, then the null value (length 0)
// and a length other than the type's (the library reads the type's size all the same).
template <typename T>
void ProbeNumbers(TypeProbe& probe, const std::vector<T>& values, dblib::DBINT otherLength)
{
    for (T v : values)
        probe.Value(v);
    probe.Value(values.back(), 0);
    probe.Value(values.back(), otherLength);
}

void ProbeTinyInt(TypeProbe& probe)
{
    for (unsigned v = 0; v < 256; ++v)
        probe.Value(static_cast<uint8_t>(v));
    probe.Value(uint8_t{200}, 0);
    probe.Value(uint8_t{200}, 4);
}

void ProbeBit(TypeProbe& probe)
{
    ProbeNumbers<uint8_t>(probe, {0, 1, 2, 0x80, 0xff}, 4);
}

// Money: the high 4 bytes (signed), then the low 4 (unsigned), each in machine order.
void ProbeMoney(TypeProbe& probe)
{
    std::vector<int64_t> values = IntegerValues<int64_t>();
    for (int64_t v : {int64_t{0x80000000}, int64_t{0xffffffff}, -int64_t{0x100000000}, int64_t{-0x80000000LL}})
        values.push_back(v);
    for (int64_t v : values) {
        const std::array<uint32_t, 2> words = {static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32),
                                               static_cast<uint32_t>(v)};
        probe(words.data(), sizeof words, 8);
    }
    probe.Value(int64_t{-1}, 0);
    probe.Value(int64_t{-1}, 4);  // a moneyn value of 4 bytes is converted as money
}

template <typename T>
std::vector<T> FloatingValues()
{
    using limits = std::numeric_limits<T>;
    std::vector<T> values = {T(0), -T(0), T(1), T(-1), T(0.1), T(1) / T(3), T(2) / T(3), T(123456789.125),
                             limits::max(), -limits::max(), limits::min(), limits::denorm_min(),
                             limits::epsilon(), limits::quiet_NaN(), -limits::quiet_NaN(),
                             limits::infinity(), -limits::infinity(), T(9007199254740993.0)};
    for (int e = limits::min_exponent10; e <= limits::max_exponent10; e += e < -20 || e > 20 ? 17 : 1) {
        values.push_back(std::pow(T(10), T(e)));
        values.push_back(-std::pow(T(10), T(e)) / T(3));
    }
    // A NaN with a payload.
    using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
    Bits bits;
    T nan = limits::quiet_NaN();
    std::memcpy(&bits, &nan, sizeof bits);
    bits |= 1;
    std::memcpy(&nan, &bits, sizeof bits);
    values.push_back(nan);
    return values;
}

void ProbeDateTime(TypeProbe& probe)
{
    for (const DateTimeProbe& p : DateTimeProbeSet())
        probe(&p.value, sizeof p.value, p.sourceLength);
}

void ProbeSmallDateTime(TypeProbe& probe)
{
    auto probeDate = [&](uint16_t day, uint16_t minutes, dblib::DBINT length = 4) {
        const std::array<uint16_t, 2> value = {day, minutes};
        probe(value.data(), sizeof value, length);
    };
    std::vector<int32_t> days = MonthDays({1900, 1901, 1904, 1999, 2000, 2078});
    days.insert(days.end(), {0, 1, DayOf(2079, 6, 6), 65535});
    for (std::size_t i = 0; i < days.size(); ++i)
        probeDate(static_cast<uint16_t>(days[i]), static_cast<uint16_t>(i * 97 % 1440));
    // Every hour, noon and midnight, and minutes past one day (not carried into the date).
    for (uint16_t hour = 0; hour < 24; ++hour)
        probeDate(30000, static_cast<uint16_t>(hour * 60));
    for (uint16_t minutes : {59, 719, 721, 1439, 1440, 1441, 1500, 2879, 65535})
        probeDate(30001, minutes);
    probeDate(30000, 0, 0);
    probeDate(30000, 90, 8);
}

// A decimal or numeric magnitude, big-endian, of the bytes the value field holds.
using Magnitude = std::array<uint8_t, 34>;

Magnitude PowerOfTen(int exponent)
{
    Magnitude m{};
    m.back() = 1;
    for (int e = 0; e < exponent; ++e) {
        unsigned carry = 0;
        for (std::size_t i = m.size(); i-- > 0;) {
            const unsigned v = m[i] * 10u + carry;
            m[i] = static_cast<uint8_t>(v);
            carry = v >> 8;
        }
    }
    return m;
}

Magnitude MinusOne(Magnitude m)
{
    for (std::size_t i = m.size(); i-- > 0;) {
        if (m[i]-- != 0)
            break;
    }
    return m;
}

// Precision, scale, sign byte and the value field of the precision's bytes (the
// magnitude's lowest bytes). The renderers' source length is the column's length: the
// value field, or any other from a damaged catalog.
void ProbeNumericValue(TypeProbe& probe, unsigned precision, unsigned scale, uint8_t sign, const Magnitude& m,
                       std::size_t fieldBytes, dblib::DBINT sourceLength = -1)
{
    std::array<uint8_t, 2 + 1 + 34> value{};
    value[0] = static_cast<uint8_t>(precision);
    value[1] = static_cast<uint8_t>(scale);
    value[2] = sign;
    std::copy(m.end() - static_cast<std::ptrdiff_t>(fieldBytes), m.end(), value.begin() + 3);
    probe(value.data(), 3 + fieldBytes, sourceLength >= 0 ? sourceLength : static_cast<dblib::DBINT>(1 + fieldBytes));
}

void ProbeNumeric(TypeProbe& probe)
{
    Magnitude ones;
    ones.fill(0xff);
    Magnitude pattern;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(0x5a + 37 * i);
    const Magnitude zero{};
    const Magnitude one = PowerOfTen(0);
    for (unsigned precision = 1; precision <= 77; ++precision) {
        // The bytes of the value field after the sign byte.
        const auto precisionByte = static_cast<uint8_t>(precision);
        const std::size_t field = value_format::FixedSourceSize(kNumericN, &precisionByte) - 3;
        const Magnitude largest = MinusOne(PowerOfTen(static_cast<int>(precision)));
        const Magnitude leading = PowerOfTen(static_cast<int>(precision) - 1);
        std::vector<unsigned> scales = {0, 1, precision / 2, precision - 1, precision};
        if (precision <= 38) {
            for (unsigned scale = 0; scale <= precision; ++scale)
                ProbeNumericValue(probe, precision, scale, 1, largest, field);
        }
        for (unsigned scale : scales) {
            if (scale > precision)
                continue;
            // Only a sign byte of exactly 1 is negative: "-0.00" for sign 1, 2 is positive.
            for (uint8_t sign : {0, 1}) {
                ProbeNumericValue(probe, precision, scale, sign, zero, field);
                ProbeNumericValue(probe, precision, scale, static_cast<uint8_t>(sign + 1), one, field);
            }
            ProbeNumericValue(probe, precision, scale, 0, leading, field);
            ProbeNumericValue(probe, precision, scale, 0, largest, field);
            ProbeNumericValue(probe, precision, scale, 1, ones, field);  // beyond the precision
            ProbeNumericValue(probe, precision, scale, 0, pattern, field);
        }
        ProbeNumericValue(probe, precision, precision + 1, 0, one, field);  // scale above the precision
    }
    // Precisions the library refuses; the null value; another source length.
    for (unsigned precision : {0u, 78u, 99u, 255u})
        ProbeNumericValue(probe, precision, 0, 0, one, 33);
    ProbeNumericValue(probe, 10, 2, 1, one, 5, 0);
    ProbeNumericValue(probe, 10, 2, 1, pattern, 5, 1);
    ProbeNumericValue(probe, 38, 4, 0, pattern, 16, 9);
}

// Texts with trailing blanks, other white space, NUL bytes and every byte value, with
// target lengths -1 (trailing blanks dropped) and -2 (kept).
void ProbeText(TypeProbe& probe)
{
    std::vector<std::string> texts = {"", "a", "ab  ", "    ", " a", std::string("a\0b", 3), std::string("a\0 ", 3),
                                      std::string(1, '\0'), "a\t", "a\t ", "a\n ", " \r", std::string(256, ' '),
                                      std::string(256, 'x'), "\xff\x80 "};
    std::string every;
    for (unsigned c = 1; c < 256; ++c)
        every.push_back(static_cast<char>(c));
    texts.push_back(every);
    texts.emplace_back(every.rbegin(), every.rend());
    for (const std::string& text : texts) {
        for (int targetLength : {-1, -2})
            probe(text.data(), text.size(), static_cast<dblib::DBINT>(text.size()), targetLength);
    }
}

void ProbeBinary(TypeProbe& probe)
{
    std::string every;
    for (unsigned c = 0; c < 256; ++c)
        every.push_back(static_cast<char>(c));
    for (const std::string& bytes : {std::string(1, '\0'), std::string("\xff"), std::string("\x0a\xbc\x20", 3),
                                     std::string(), every}) {
        for (int targetLength : {-1, -2})
            probe(bytes.data(), bytes.size(), static_cast<dblib::DBINT>(bytes.size()), targetLength);
    }
}

bool ProbeType(int type)
{
    TypeProbe probe(type);
    switch (type) {
    case kTinyInt: ProbeTinyInt(probe); break;
    case kBit: ProbeBit(probe); break;
    case kSmallInt: ProbeNumbers(probe, IntegerValues<int16_t>(), 4); break;
    case kInt: ProbeNumbers(probe, IntegerValues<int32_t>(), 2); break;
    case kSmallMoney: ProbeNumbers(probe, IntegerValues<int32_t>(), 8); break;
    case kMoney: ProbeMoney(probe); break;
    case kFloat: ProbeNumbers(probe, FloatingValues<double>(), 4); break;
    case kReal: ProbeNumbers(probe, FloatingValues<float>(), 8); break;
    case kDateTime: ProbeDateTime(probe); break;
    case kSmallDateTime: ProbeSmallDateTime(probe); break;
    case kDecimalN:
    case kNumericN: ProbeNumeric(probe); break;
    case kChar:
    case kVarChar: ProbeText(probe); break;
    case kBinary:
    case kVarBinary: ProbeBinary(probe); break;
    default: return false;
    }
    return probe.Matches();
}

// The library's conversion into the target as the renderers had it: for a target length
// of -1 the library writes a terminated text, so only the first byte is set beforehand;
// any other length may leave the text unterminated, and the whole target starts zeroed.
CharText LibraryText(int sourceType, const uint8_t* source, dblib::DBINT sourceLength, int targetLength,
                     const dblib::TypeInfo* typeInfo, char* target, std::size_t capacity)
{
    if (targetLength == -1)
        target[0] = 0;
    else
        std::memset(target, 0, capacity);
    const int r = LibraryConversion(sourceType, source, sourceLength, targetLength, typeInfo, target);
    target[capacity - 1] = 0;
    if (r < 0)
        return {r, 0};
    return {r, std::strlen(target)};
}

}  // namespace

QuietLibraryErrors::QuietLibraryErrors() : previous_(dblib::dberrhandle(QuietErrorHandler)) {}

QuietLibraryErrors::~QuietLibraryErrors()
{
    dblib::dberrhandle(previous_);
}

void ForceLibraryConversions()
{
    Binding().libraryConversions = true;
}

bool LibraryConversionsForced()
{
    return Binding().libraryConversions ||
           CurrentProfile().GetInt(profile_key::kDbms, profile_key::kLibraryConversions, 0) != 0;
}

void DecideConversionRoutes()
{
    BindingState& b = Binding();
    if (b.conversionRoutes.decided || !LibraryLoaded())
        return;
    ConversionRoutes routes;
    routes.decided = true;
    if (!LibraryConversionsForced()) {
        const QuietLibraryErrors quiet;
        for (const ProbedType& t : kProbedTypes)
            routes.own[static_cast<std::size_t>(t.code)] = ProbeType(t.code);
    }
    b.conversionRoutes = routes;
}

bool OwnConversion(int type)
{
    DecideConversionRoutes();
    return type >= 0 && type < 256 && Binding().conversionRoutes.own[static_cast<std::size_t>(type)];
}

void PrepareConversionsForThreads()
{
    DecideConversionRoutes();
    for (int type = 0; type < 256; ++type)
        WillConvertToChar(type);
}

int WillConvertToChar(int type)
{
    if (type < 0 || type >= 256)
        return dblib::dbwillconvert(type, kChar);
    int8_t& known = Binding().conversionRoutes.willConvertToChar[static_cast<std::size_t>(type)];
    if (known < 0)
        known = dblib::dbwillconvert(type, kChar) != 0 ? 1 : 0;
    return known;
}

CharText ConvertToCharText(int sourceType, const uint8_t* source, dblib::DBINT sourceLength, int targetLength,
                           const dblib::TypeInfo* typeInfo, char* target, std::size_t capacity)
{
    const ConversionRoutes& routes = Binding().conversionRoutes;
    if (!routes.decided)
        DecideConversionRoutes();
    // The calls the probe made: a decimal or numeric value with the precision and scale of
    // its own bytes (ConvertWithPrecision, as the renderers call it), any other without.
    const bool own = sourceType >= 0 && sourceType < 256 && routes.own[static_cast<std::size_t>(sourceType)] &&
                     (IsDecimalOrNumeric(sourceType)
                          ? typeInfo && source && typeInfo->precision == source[0] && typeInfo->scale == source[1]
                          : !typeInfo);
    if (own) {
        const int r = value_format::FormatValue(sourceType, source, sourceLength, targetLength, target, capacity - 1);
        if (r != value_format::kNotOwn) {
            target[capacity - 1] = 0;
            if (sourceLength == 0)
                return {r, 0};  // the null value: a lone terminator
            if (sourceType == kChar || sourceType == kVarChar)
                return {r, static_cast<std::size_t>(
                               static_cast<const char*>(std::memchr(target, 0, static_cast<std::size_t>(r) + 1)) -
                               target)};
            return {r, static_cast<std::size_t>(r)};
        }
    }
    return LibraryText(sourceType, source, sourceLength, targetLength, typeInfo, target, capacity);
}

std::string ConversionRouteText()
{
    DecideConversionRoutes();
    if (!LibraryLoaded())
        return "Conversions: no client library is loaded";
    std::string own;
    std::string library;
    for (const ProbedType& t : kProbedTypes) {
        std::string& list = OwnConversion(t.code) ? own : library;
        if (!list.empty())
            list += ", ";
        list += t.name;
    }
    if (own.empty())
        return LibraryConversionsForced() ? "Conversions: every type through the client library (library conversions)"
                                          : "Conversions: every type through the client library";
    return "Own conversions: " + own + "; through the client library: " + (library.empty() ? "" : library + " and ") +
           "every other type";
}
