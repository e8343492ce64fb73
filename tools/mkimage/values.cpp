/*
 * Draws random column values, encodes them as stored bytes and renders them as text. DrawValue
 * fills the field of Value that suits the column's rendered type, and EncodeValue and
 * ReadableValue read that same field, so a change to one case has to be made in all three. Nearly
 * all choices come from the caller's Rng, which makes the order of draws part of the result: an
 * added or dropped draw changes every value after it.
 */
#include "values.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace mkimage {

namespace {
const char* const kWords[] = {"alpha", "bravo", "cedar", "delta", "ember", "fjord", "gale", "harbor", "iris", "jade",
                              "kelp", "lumen", "maple", "north", "onyx", "pine", "quartz", "river", "stone", "tundra",
                              "umber", "vale", "willow", "xenon", "yarrow", "zephyr"};
const char* const kCompanies[] = {"Acme", "Globex", "Initech", "Umbrella", "Stark", "Wayne", "Tyrell", "Cyberdyne",
                                  "Soylent", "Hooli", "Vandelay", "Wonka", "Gringotts", "Oceanic", "Pied Piper"};
const char* const kCompanySuffix[] = {"Industries", "Trading", "Supply", "Foods", "Systems", "Partners", "Outfitters"};
const char* const kFirst[] = {"Ann", "Ben", "Cara", "Dan", "Eve", "Finn", "Gus", "Hana", "Ivan", "Jo"};
const char* const kLast[] = {"Abbott", "Baker", "Chen", "Diaz", "Evans", "Fox", "Garcia", "Hill", "Ito", "Jones"};
const char* const kCities[] = {"Springfield", "Riverton", "Lakeside", "Fairview", "Greenville", "Franklin",
                               "Madison", "Clinton", "Georgetown", "Salem", "Ashland", "Dover"};
const char* const kStates[] = {"CA", "NY", "TX", "WA", "OR", "IL", "MA", "CO", "GA", "OH"};
const char* const kAdjectives[] = {"Steel", "Copper", "Walnut", "Compact", "Deluxe", "Classic", "Cordless", "Heavy"};
const char* const kNouns[] = {"Hammer", "Lamp", "Kettle", "Drill", "Chair", "Ladder", "Toolbox", "Fan", "Shelf"};
const char* const kCategories[] = {"tools", "lighting", "kitchen", "garden", "furniture", "hardware"};
const char* const kStatuses[] = {"new", "paid", "shipped", "delivered", "cancelled"};

template <size_t N> const char* PickOf(Rng& rng, const char* const (&a)[N]) { return a[rng.Below(N)]; }

// Word text to cut values from: the words in a fixed scrambled order, long enough for the
// longest text value.
const std::string& Corpus() {
    // Built once from a fixed start value with its own small generator, so it is the same in every
    // run and takes nothing from the caller's Rng.
    static const std::string corpus = [] {
        std::string s;
        uint32_t x = 12345;
        while (s.size() < 16384) {
            x = x * 1103515245u + 12345u;
            s += kWords[(x >> 16) % (sizeof kWords / sizeof kWords[0])];
            s += ' ';
        }
        return s;
    }();
    return corpus;
}

// Cuts a piece at a random position, often in the middle of a word. The length must be at least 1
// and below the corpus size; the largest one asked for by DrawValue itself is 4000 for text,
// against at least 16384 characters.
std::string Words(Rng& rng, size_t length) {
    const std::string& corpus = Corpus();
    std::string s = corpus.substr(rng.Below(corpus.size() - length), length);
    if (s.front() == ' ') s.front() = 'a';
    if (s.back() == ' ') s.back() = 'x';  // stored values keep their last character
    return s;
}

// An empty result means the hint does not call for text, and DrawText then goes on to random
// words.
std::string HintText(const ColumnDef& c, Rng& rng) {
    switch (c.hint) {
    case ValueHint::Person: return std::string(PickOf(rng, kFirst)) + " " + PickOf(rng, kLast);
    case ValueHint::Company: return std::string(PickOf(rng, kCompanies)) + " " + PickOf(rng, kCompanySuffix);
    case ValueHint::City: return PickOf(rng, kCities);
    case ValueHint::State: return PickOf(rng, kStates);
    case ValueHint::Phone: {
        char buf[24];
        std::snprintf(buf, sizeof buf, "555-%04d", static_cast<int>(rng.Below(10000)));
        return buf;
    }
    case ValueHint::Product: return std::string(PickOf(rng, kAdjectives)) + " " + PickOf(rng, kNouns);
    case ValueHint::Category: return PickOf(rng, kCategories);
    case ValueHint::Status: return PickOf(rng, kStatuses);
    case ValueHint::Word: return PickOf(rng, kWords);
    default: return {};
    }
}

// Tries the column's own texts first, then its hint, then random words, and cuts the first two to
// the column length. Only a fixed column can come out empty from the random part, since its blanks
// are added by EncodeValue.
std::string DrawText(const ColumnDef& c, Rng& rng, bool fixed) {
    if (!c.texts.empty() && rng.Chance(c.textChance)) {
        std::string t = c.texts[rng.Below(c.texts.size())];
        if (t.size() > static_cast<size_t>(c.length)) t.resize(static_cast<size_t>(c.length));
        if (t.back() == ' ') t.back() = 'x';  // stored values keep their last character
        return t;
    }
    std::string s = HintText(c, rng);
    if (!s.empty()) {
        if (s.size() > static_cast<size_t>(c.length)) s.resize(static_cast<size_t>(c.length));
        return s;
    }
    if (fixed && rng.Chance(0.04)) return {};  // stored as blanks only
    size_t max = static_cast<size_t>(c.length);
    // Three in ten values may use the whole column length; the others stay within 20 characters,
    // so long columns hold mostly short values.
    size_t len = rng.Chance(0.3) ? static_cast<size_t>(rng.Range(1, static_cast<int64_t>(max)))
                                 : static_cast<size_t>(rng.Range(1, static_cast<int64_t>(max < 20 ? max : 20)));
    return Words(rng, len);
}

std::string RandomBytes(Rng& rng, size_t n) {
    std::string s(n, '\0');
    uint64_t bits = 0;
    for (size_t i = 0; i < n; ++i) {
        // One 64-bit draw serves eight bytes, lowest byte first, so 10 bytes take two draws.
        if (i % 8 == 0) bits = rng.Next();
        s[i] = static_cast<char>(bits >> (8 * (i % 8)));
    }
    return s;
}

// Works up to n = 38, the largest power of ten that fits in 128 bits.
unsigned __int128 Pow10(int n) {
    unsigned __int128 r = 1;
    while (n-- > 0) r *= 10;
    return r;
}

// One-byte integers are unsigned, the wider ones signed. Small numbers are favoured, with a share
// drawn from the full range to reach the extremes.
int64_t DrawInt(Rng& rng, int bytes) {
    if (bytes == 1) return static_cast<int64_t>(rng.Below(256));
    if (bytes == 2) return rng.Chance(0.8) ? rng.Range(-1000, 1000) : rng.Range(-32768, 32767);
    return rng.Chance(0.7) ? rng.Range(-100000, 100000) : rng.Range(INT32_MIN, INT32_MAX);
}
}  // namespace

Value DrawValue(const ColumnDef& c, Rng& rng, const ValueContext& ctx) {
    using namespace dtype;
    Value v;
    // Only columns marked variable can be null. The check for text columns below is separate, but
    // at most one of the two draws from the Rng.
    if (c.variable && !c.IsText() && rng.Chance(c.nullChance)) {
        v.null = true;
        return v;
    }
    if (c.IsText() && c.variable && rng.Chance(c.nullChance)) {
        v.null = true;
        return v;
    }
    int rendered = RenderedType(c.type, c.length);
    switch (rendered) {
    case kChar: v.bytes = DrawText(c, rng, !c.variable); break;
    case kBinary: v.bytes = RandomBytes(rng, static_cast<size_t>(rng.Range(1, c.length))); break;
    case kTinyInt: case kSmallInt: case kInt:
        // Serial and line numbers come from the context and use no draw. A key range of 0 or less
        // counts as 1, so that the range is never empty.
        if (c.hint == ValueHint::Serial) v.i = ctx.serial;
        else if (c.hint == ValueHint::Quantity) v.i = rng.Range(1, ctx.keyRange > 0 ? ctx.keyRange : 1);
        else if (c.hint == ValueHint::Count) v.i = rng.Range(1, 20);
        else if (c.hint == ValueHint::LineNumber) v.i = ctx.lineNumber;
        else v.i = DrawInt(rng, c.length);
        break;
    case kBit: v.i = static_cast<int64_t>(rng.Below(2)); break;
    case kReal:
    case kFloat:
        if (c.specialChance > 0 && rng.Chance(c.specialChance)) {
            static const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity()};
            v.f = kSpecial[rng.Below(3)];
            break;
        }
        if (rendered == kReal) {
            // Sixteenths up to 250000 in size are exact in a float, as 4000000 fits in its 24-bit
            // significand. The value therefore survives the trip through 4 bytes unchanged.
            v.f = static_cast<float>(rng.Range(-4000000, 4000000)) / 16.0f;
            break;
        }
        // Half of the values are multiples of 1/1024, exact in a double; the rest spread over
        // about -5e11 to 5e11.
        v.f = rng.Chance(0.5) ? static_cast<double>(rng.Range(-1000000000, 1000000000)) / 1024.0
                              : (rng.Unit() - 0.5) * 1e12;
        break;
    case kMoney:
        // Amounts count ten-thousandths, so a price is whole units * 10000 plus cents * 100: 25
        // and 99 give 259900, shown as 25.9900.
        if (c.hint == ValueHint::Price) v.i = rng.Range(1, 9999) * 10000 + rng.Range(0, 99) * 100;
        else v.i = rng.Chance(0.7) ? rng.Range(-100000000, 100000000) : rng.Range(-922337203685477000LL, 922337203685477000LL);
        break;
    case kSmallMoney:
        if (c.hint == ValueHint::Price) v.i = rng.Range(1, 999) * 10000 + rng.Range(0, 99) * 100;
        else v.i = rng.Range(INT32_MIN, INT32_MAX);
        break;
    case kDateTime:
        if (c.hint == ValueHint::Now) {
            v.time = ctx.now;
        } else if (c.hint == ValueHint::RecentDate) {
            v.time = ctx.now;
            v.time.AddTicks(-rng.Range(0, 90LL * kTicksPerDay));
        } else {
            v.time.days = static_cast<int32_t>(rng.Range(DayNumber(1950, 1, 1), DayNumber(2030, 12, 31)));
            v.time.ticks = static_cast<int32_t>(rng.Below(kTicksPerDay));
        }
        break;
    case kSmallDateTime:
        // The day must fit in an unsigned 16-bit field. The minute of the day goes into v.i, not
        // into time.ticks.
        v.time.days = static_cast<int32_t>(rng.Range(0, 65535));
        v.i = rng.Range(0, 1439);
        break;
    case kNumericN: case kDecimalN: {
        // Drawing the number of digits first gives short and long numbers alike; drawing from the
        // full range would make nearly all of them long.
        int digits = static_cast<int>(rng.Range(1, c.prec));
        unsigned __int128 limit = Pow10(digits);
        unsigned __int128 m = 0;
        for (int d = 0; d < digits; ++d) m = m * 10 + rng.Below(10);
        v.magnitude = m % limit;
        // Keeps only the digits after the point, so the value is below 1: with scale 2, 1234
        // becomes 34, which reads 0.34. Fractions are never negative, and neither is zero, so no
        // "-0" appears.
        if (c.hint == ValueHint::Fraction) v.magnitude %= Pow10(c.scale);
        v.negative = c.hint != ValueHint::Fraction && v.magnitude != 0 && rng.Chance(0.3);
        break;
    }
    case kText: {
        // One value in ten has 1800 bytes or more, so that some values need a chain of several
        // text pages.
        size_t len = static_cast<size_t>(rng.Chance(0.1) ? rng.Range(1800, 4000) : rng.Range(1, 500));
        v.bytes = Words(rng, len);
        break;
    }
    case kImage: v.bytes = RandomBytes(rng, static_cast<size_t>(rng.Chance(0.1) ? rng.Range(1800, 3000) : rng.Range(1, 400))); break;
    default: break;
    }
    return v;
}

// Returns the number of bytes written to out, which must have room for them. Nulls are not looked
// at here, so callers have to handle them first. For fixed columns the value may not be longer
// than c.length, as the whole value is copied over the padding.
size_t EncodeValue(const ColumnDef& c, const Value& v, ByteOrder order, uint8_t* out) {
    using namespace dtype;
    int rendered = RenderedType(c.type, c.length);
    switch (rendered) {
    case kChar: {
        if (c.variable) {
            std::memcpy(out, v.bytes.data(), v.bytes.size());
            return v.bytes.size();
        }
        std::memset(out, ' ', static_cast<size_t>(c.length));
        std::memcpy(out, v.bytes.data(), v.bytes.size());
        return static_cast<size_t>(c.length);
    }
    case kBinary: {
        if (c.variable) {
            std::memcpy(out, v.bytes.data(), v.bytes.size());
            return v.bytes.size();
        }
        std::memset(out, 0, static_cast<size_t>(c.length));
        std::memcpy(out, v.bytes.data(), v.bytes.size());
        return static_cast<size_t>(c.length);
    }
    case kTinyInt: case kBit: Put8(out, static_cast<uint32_t>(v.i)); return 1;
    case kSmallInt: Put16(out, static_cast<uint32_t>(v.i), order); return 2;
    case kInt: Put32(out, static_cast<uint32_t>(v.i), order); return 4;
    case kReal: PutFloat32(out, static_cast<float>(v.f), order); return 4;
    case kFloat: PutFloat64(out, v.f, order); return 8;
    case kMoney:
        // The high half comes first in both byte orders; only the bytes within each half follow
        // the order. In little-endian, 259900 (hex 3f73c) becomes 00 00 00 00 3c f7 03 00.
        Put32(out, static_cast<uint32_t>(static_cast<uint64_t>(v.i) >> 32), order);
        Put32(out + 4, static_cast<uint32_t>(v.i), order);
        return 8;
    case kSmallMoney: Put32(out, static_cast<uint32_t>(v.i), order); return 4;
    case kDateTime:
        Put32(out, static_cast<uint32_t>(v.time.days), order);
        Put32(out + 4, static_cast<uint32_t>(v.time.ticks), order);
        return 8;
    case kSmallDateTime:
        // Two 2-byte fields: the day, then the minute held in v.i.
        Put16(out, static_cast<uint32_t>(v.time.days), order);
        Put16(out + 2, static_cast<uint32_t>(v.i), order);
        return 4;
    case kNumericN: case kDecimalN: {
        size_t len = static_cast<size_t>(NumericBytes(c.prec));
        out[0] = v.negative ? 1 : 0;
        unsigned __int128 m = v.magnitude;
        // The sign byte is followed by the magnitude with its highest byte first, whatever the
        // byte order. With a len of 3, -1234 becomes 01 04 d2.
        for (size_t k = len - 1; k >= 1; --k) {
            out[k] = static_cast<uint8_t>(m & 0xFF);
            m >>= 8;
        }
        return len;
    }
    case kText: case kImage:
        // The pointer has the first page in bytes 0-3 and that page's timestamp in bytes 8-13,
        // high part first. Clearing all 16 bytes first leaves the gaps at 4-7 and 14-15 zero.
        std::memset(out, 0, 16);
        Put32(out, static_cast<uint32_t>(v.i), order);
        Put16(out + 8, static_cast<uint32_t>(v.textTimestamp >> 32), order);
        Put32(out + 10, static_cast<uint32_t>(v.textTimestamp), order);
        return 16;
    default: return 0;
    }
}

std::string Hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s(2 * n, '0');
    for (size_t i = 0; i < n; ++i) {
        s[2 * i] = digits[p[i] >> 4];
        s[2 * i + 1] = digits[p[i] & 15];
    }
    return s;
}

// Uses little-endian throughout, whatever byte order the pages have, so the result does not depend
// on it. A null gives an empty string.
std::string NativeHex(const ColumnDef& c, const Value& v) {
    if (v.null) return {};
    uint8_t buf[300];
    int rendered = RenderedType(c.type, c.length);
    if (rendered == dtype::kText || rendered == dtype::kImage) {
        // Only the page number is given, not the full 16-byte pointer that the row stores.
        Put32(buf, static_cast<uint32_t>(v.i), ByteOrder::Little);
        return Hex(buf, 4);
    }
    if (rendered == dtype::kNumericN || rendered == dtype::kDecimalN) {
        // Precision and scale go in front, because the encoded bytes alone do not tell where the
        // decimal point is: precision 10 and scale 2 add 0a02.
        buf[0] = static_cast<uint8_t>(c.prec);
        buf[1] = static_cast<uint8_t>(c.scale);
        size_t n = EncodeValue(c, v, ByteOrder::Little, buf + 2);
        return Hex(buf, n + 2);
    }
    size_t n = EncodeValue(c, v, ByteOrder::Little, buf);
    return Hex(buf, n);
}

namespace {
std::string AmountText(int64_t units) {
    bool neg = units < 0;
    // Negating as unsigned also works for the smallest int64_t, whose positive value does not fit
    // in the signed type. The sign is printed separately, since -5 has a whole part of 0 and must
    // still read -0.0005.
    uint64_t u = neg ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", neg ? "-" : "", static_cast<unsigned long long>(u / 10000),
                  static_cast<unsigned long long>(u % 10000));
    return buf;
}

// Builds the digits by hand, as the standard library has no to_string for 128-bit integers. The do
// loop runs at least once, so zero gives "0".
std::string NumericText(unsigned __int128 m, bool negative, int scale) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (scale > 0) {
        while (digits.size() <= static_cast<size_t>(scale)) digits.insert(digits.begin(), '0');
        // The padding above leaves at least one digit before the point: 5 with scale 2 becomes 005
        // and then 0.05.
        digits.insert(digits.end() - scale, '.');
    }
    return (negative ? "-" : "") + digits;
}
}  // namespace

// Fixed character values come back without the blanks that EncodeValue adds, so this text can be
// shorter than the hex form suggests. Text and image columns show only their first page number.
std::string ReadableValue(const ColumnDef& c, const Value& v) {
    using namespace dtype;
    if (v.null) return {};
    char buf[64];
    switch (RenderedType(c.type, c.length)) {
    case kChar: return v.bytes;
    case kBinary: {
        std::string s = v.bytes;
        // Adds the same zero bytes as EncodeValue, so the text matches what the row stores.
        if (!c.variable) s.resize(static_cast<size_t>(c.length), '\0');
        return Hex(s);
    }
    case kTinyInt: case kSmallInt: case kInt: case kBit: return std::to_string(v.i);
    // Nine significant digits identify any float, and the 17 used below any double, so reading the
    // text back gives the same number.
    case kReal: std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(static_cast<float>(v.f))); return buf;
    case kFloat: std::snprintf(buf, sizeof buf, "%.17g", v.f); return buf;
    case kMoney: return AmountText(v.i);
    case kSmallMoney: return AmountText(static_cast<int32_t>(v.i));
    case kDateTime: return FormatServerTime(v.time);
    case kSmallDateTime: return FormatSmallDateTime(v.time.days, static_cast<int32_t>(v.i));
    case kNumericN: case kDecimalN: return NumericText(v.magnitude, v.negative, c.scale);
    case kText: case kImage: return std::to_string(v.i);
    default: return {};
    }
}

}  // namespace mkimage
