/*
 * Renders the columns of a table row as JSON values. AppendJsonPageValues finds the row on a page;
 * AppendJsonValues locates its variable columns once, appends the value texts to one string and
 * records in ends where each stops. AppendJsonRow cuts that string at those ends and wraps each
 * piece in an object with the column's name and type. A column that cannot be located still gets
 * an error object, so the entries in ends stay in step with the columns.
 */
#include "rows/json_values.h"

#include "base/json_writer.h"
#include "pages/byte_order.h"
#include "pages/page.h"
#include "server/value_format.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace dbtype;

// A datetime counts its time in ticks of 1/300 second, 25,920,000 to the day.
constexpr int64_t kTicksPerDay = 300LL * 86400;
constexpr int64_t kMinutesPerDay = 1440;

const char* const kFixedFailure = "failed fixed_convert";

// A text without the line end the row decoder's texts carry.
std::string_view WithoutLineEnd(std::string_view text)
{
    while (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

std::string_view AsChars(RowBytes bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// An 8-byte integer of the page: two 4-byte halves, the high one first on a big-endian
// page (every byte reversed), the low one first on a little-endian page.
uint64_t GetUInt8(const uint8_t* p, bool big)
{
    const uint64_t first = GetUInt4(p, big), second = GetUInt4(p + 4, big);
    return big ? first << 32 | second : second << 32 | first;
}

// The days of the years 1 to 9999 from 1900-01-01 (a datetime holds 1753 to 9999).
constexpr int64_t kFirstDay = -693595;
constexpr int64_t kLastDay = 2958463;
// CivilDateTime returns this text for a day out of range, and AppendValue compares with it to
// write an error object instead.
constexpr const char kInvalidDate[] = "invalid";

bool DayInRange(int64_t days) { return days >= kFirstDay && days <= kLastDay; }

// Days and ticks with the ticks brought into one day.
void Normalize(int64_t& days, int64_t& part, int64_t perDay)
{
    // Division truncates toward zero, so a negative part leaves a negative remainder, which is
    // corrected below to floor division. Day 0 with part -1 at 1440 a day gives remainder -1, then
    // day -1 and part 1439.
    int64_t carry = part / perDay;
    part %= perDay;
    if (part < 0) {
        part += perDay;
        --carry;
    }
    days += carry;
}

int64_t TickMilliseconds(int64_t ticks)
{
    // Whole seconds are split off and the rest is rounded to the nearest millisecond. 299 ticks
    // give (299000 + 150) / 300 = 997, so rounding cannot carry into the next second. The ticks
    // must already be normalized, not negative.
    return ticks / 300 * 1000 + (ticks % 300 * 1000 + 150) / 300;
}

// The bytes a fixed column of this type is read from (the renderers' widths).
std::size_t FixedWidth(const cColumn& column)
{
    switch (column.type) {
    // For text and image only the four bytes that AppendValue writes as text_page are read.
    case kImage:
    case kText:
    case kInt:
    case kSmallMoney:
    case kReal: return 4;
    case kBit: return 1;
    // A length of 0 still reads one byte.
    case kTinyInt: return std::max<std::size_t>(column.length, 1);
    case kSmallInt: return 2;
    case kMoney:
    case kFloat: return 8;
    default: return column.length;
    }
}

bool IsIntegerType(uint8_t type)
{
    return type == kTinyInt || type == kSmallInt || type == kInt || type == kIntN;
}
bool IsFloatType(uint8_t type) { return type == kReal || type == kFloat || type == kFloatN; }
bool IsMoneyType(uint8_t type) { return type == kMoney || type == kSmallMoney || type == kMoneyN; }
bool IsDateType(uint8_t type) { return type == kDateTime || type == kSmallDateTime || type == kDateTimeN; }
bool IsNumericType(uint8_t type) { return type == kDecimalN || type == kNumericN; }

void AppendError(cJsonWriter& j, std::string_view text)
{
    j.BeginObject().Key("error").String(WithoutLineEnd(text)).EndObject();
}

// The bytes as "0x..." for a width the type has no typed form of.
void AppendUnreadable(cJsonWriter& j, RowBytes bytes)
{
    j.Hex(AsChars(bytes));
}

// A fixed char without its trailing blanks; its first byte always stays.
std::string_view TrimmedChar(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 1 && text[end - 1] == ' ')
        --end;
    return text.substr(0, end);
}

// The value of a column from its bytes (not empty: NULL is handled before). hex: the
// member that keeps the bytes of a string that is not UTF-8 goes after the value.
void AppendValue(cJsonWriter& j, const cColumn& column, RowBytes bytes, std::string_view& hex, bool big)
{
    const uint8_t type = column.type;
    const uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    // The byte count chooses the reading, since a type such as intn stands for several widths. A
    // single byte is unsigned: 0xFF gives 255.
    if (IsIntegerType(type)) {
        switch (n) {
        case 1: j.Int(p[0]); return;
        case 2: j.Int(GetInt2(p, big)); return;
        case 4: j.Int(GetInt4(p, big)); return;
        case 8: j.Int(static_cast<int64_t>(GetUInt8(p, big))); return;
        default: AppendUnreadable(j, bytes); return;
        }
    }
    if (IsFloatType(type)) {
        if (n == 4) {
            // The bits are brought into host order as an integer and then copied; reading the page
            // through a cast float pointer would be undefined behaviour.
            const uint32_t bits = GetUInt4(p, big);
            float value;
            std::memcpy(&value, &bits, sizeof value);
            j.Double(static_cast<double>(value));
        } else if (n == 8) {
            const uint64_t bits = GetUInt8(p, big);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            j.Double(value);
        } else {
            AppendUnreadable(j, bytes);
        }
        return;
    }
    // The eight-byte form has its high half first in both byte orders, and only the bytes within
    // each half follow big. GetUInt8 would swap the halves on a little-endian page. High half 1
    // and low half 0 give 4294967296.
    if (IsMoneyType(type)) {
        if (n == 4)
            j.String(MoneyText(GetInt4(p, big)));
        else if (n == 8)
            j.String(MoneyText(static_cast<int64_t>(static_cast<uint64_t>(GetUInt4(p, big)) << 32 | GetUInt4(p + 4, big))));
        else
            AppendUnreadable(j, bytes);
        return;
    }
    if (IsDateType(type)) {
        if (n == 8) {
            const std::string text = IsoDateTime(GetInt4(p, big), GetInt4(p + 4, big));
            if (text == kInvalidDate)
                AppendError(j, "datetime outside the years 1 to 9999");
            else
                j.String(text);
        } else if (n == 4) {
            // The four-byte form holds unsigned days and minutes. Even 65535 minutes carry only 45
            // days, so the day stays far inside the range and the result needs no test for
            // kInvalidDate.
            int64_t days = GetUInt2(p, big), minutes = GetUInt2(p + 2, big);
            Normalize(days, minutes, kMinutesPerDay);
            j.String(CivilDateTime(days, minutes * 60000));
        } else {
            AppendUnreadable(j, bytes);
        }
        return;
    }
    if (IsNumericType(type)) {
        j.String(NumericText(p, n, column.scale));
        return;
    }
    switch (type) {
    // Only a bit column marked variable gets here; AppendColumnValue unpacks the fixed ones
    // itself.
    case kBit: j.Int(p[0] != 0 ? 1 : 0); return;
    case kChar:
    case kVarChar: {
        // Blanks at the end of a variable column are part of the stored value, so only a fixed one
        // is trimmed.
        const std::string_view text = column.variable ? AsChars(bytes) : TrimmedChar(AsChars(bytes));
        if (!j.CheckedString(text))
            hex = text;
        return;
    }
    case kBinary:
    case kVarBinary: j.Hex(AsChars(bytes)); return;
    case kText:
    case kImage: {
        // A value shorter than four bytes is filled up with zeros instead of being read past its
        // end.
        std::array<uint8_t, 4> pointer{};
        std::copy_n(p, std::min<std::size_t>(n, 4), pointer.begin());
        j.BeginObject().Key("text_page").Int(GetInt4(pointer.data(), big)).EndObject();
        return;
    }
    default: AppendUnreadable(j, bytes); return;
    }
}

// The value text of one column of the row.
bool AppendColumnValue(std::string& out, const cColumn& column, RowBytes row, int n, const cVarEntries& entries,
                       bool undecodable, const std::string& errorText, int& bitCounter, bool big)
{
    cJsonWriter j(out);
    std::string_view hex;
    bool decoded = true;
    if (!column.variable) {
        const std::size_t width = FixedWidth(column);
        // The sign is tested before the cast: an offset of -1 would become the largest unsigned
        // value, and adding a width of 4 would wrap it to 3 and pass the length test.
        if (column.offset < 0 || static_cast<std::size_t>(column.offset) + width > row.size()) {
            AppendError(j, kFixedFailure);
            decoded = false;
        } else if (column.type == kBit) {
            // Bit columns share bytes. The counter runs through the whole row, so the first eight
            // take bits 0 to 7 and the ninth starts again at bit 0, which makes the order of the
            // columns matter.
            const int position = bitCounter++ % 8;
            j.Int((row[static_cast<std::size_t>(column.offset)] >> position) & 1);
        } else {
            AppendValue(j, column, row.subspan(static_cast<std::size_t>(column.offset), width), hex, big);
        }
    } else {
        // The offset of a variable column is its negated place among them, counted from 1: offset
        // -3 reads entries[2]. A place beyond n is not stored in this row and gives NULL, even
        // when the row is undecodable.
        const int k = -static_cast<int>(column.offset);
        if (k > n) {
            j.Null();
        } else if (undecodable) {
            // The failure concerns the row's variable part as a whole, so its stored columns share
            // one error text while fixed columns are still decoded.
            AppendError(j, errorText);
            decoded = false;
        } else if (const cVarEntry& entry = entries[k - 1]; entry.length <= 0) {
            // An entry without bytes counts as NULL, so AppendValue gets at least one byte from a
            // variable column.
            j.Null();
        } else {
            AppendValue(j, column, RowBytes(entry.start, static_cast<std::size_t>(entry.length)), hex, big);
        }
    }
    // The value text then holds a second member as well. That is valid JSON only because
    // AppendJsonColumnValue puts the text inside an object, right after the value key.
    if (!hex.empty())
        j.Key("hex").Hex(hex);
    return decoded;
}

}  // namespace

std::string_view JsonTypeName(const cColumn& column)
{
    switch (column.type) {
    case kImage: return "image";
    case kText: return "text";
    case kVarBinary: return "varbinary";
    case kIntN: return "intn";
    case kVarChar: return "varchar";
    // The types binary and char also describe variable columns, so the flag decides the name.
    case kBinary: return column.variable ? "varbinary" : "binary";
    case kChar: return column.variable ? "varchar" : "char";
    case kTinyInt: return "tinyint";
    case kBit: return "bit";
    case kSmallInt: return "smallint";
    case kInt: return "int";
    case kSmallDateTime: return "smalldatetime";
    case kReal: return "real";
    case kMoney: return "money";
    case kDateTime: return "datetime";
    case kFloat: return "float";
    case kDecimalN:
    case kDecimalMs: return "decimal";
    case kNumericN:
    case kNumericMs: return "numeric";
    case kFloatN: return "floatn";
    case kMoneyN: return "moneyn";
    case kDateTimeN: return "datetimn";
    case kSmallMoney: return "smallmoney";
    default: {
        // The names are built once and live until the program ends, because the returned view must
        // not point into a local string.
        static const std::array<std::string, 256> kCodes = [] {
            std::array<std::string, 256> names;
            for (std::size_t i = 0; i < names.size(); ++i)
                names[i] = "type " + std::to_string(i);
            return names;
        }();
        return kCodes[column.type];
    }
    }
}

// Returns 0 when some column failed, but still writes the remaining ones. The ends are positions
// in the whole of out, so a caller that cuts from 0 must pass an empty string.
int AppendJsonValues(int count, const cColumnArray& columns, int rowLengthOffset, RowBytes row, std::string& out,
                     std::vector<uint32_t>& ends, const ServerDialect& dialect)
{
    // The first byte of a row is its number of variable columns; an empty row counts as having
    // none.
    const int n = row.empty() ? 0 : row[0];
    cVarEntries entries;  // entries 0 to n are set by LocateVarColumns
    std::string errorText;
    const bool undecodable = n > 0 && LocateVarColumns(rowLengthOffset, row, entries, &errorText, dialect.bigEndian) == -1;

    int result = 1;
    int bitCounter = 0;
    // Keeps the index inside the loaded columns when count is negative or too large.
    const int columnCount = std::clamp(count, 0, static_cast<int>(columns.size()));
    for (int i = 0; i < columnCount; ++i) {
        if (!AppendColumnValue(out, columns[i], row, n, entries, undecodable, errorText, bitCounter, dialect.bigEndian))
            result = 0;
        ends.push_back(static_cast<uint32_t>(out.size()));
    }
    return result;
}

int AppendJsonPageValues(int count, const cColumnArray& columns, const cPage& page, int rowNumber,
                         int logRowLengthOffset, std::string& out, std::vector<uint32_t>& ends,
                         const ServerDialect& dialect)
{
    const uint8_t* row = page.RowData(rowNumber, dialect);
    if (!row) {
        AppendJsonErrorValues(count, columns, "no row in slot " + std::to_string(rowNumber), out, ends);
        return 0;
    }
    const bool big = dialect.bigEndian;
    // The minlen of a log page belongs to syslogs, not to the table whose row image the record
    // carries, so the caller supplies the length there.
    const int L = page.objid(big) == kSyslogsObjectId ? logRowLengthOffset : page.minlen(big);
    return AppendJsonValues(count, columns, L, RowBytesOf(page, row), out, ends, dialect);
}

// Gives each column the same error object and fills ends as AppendJsonValues does, so a caller can
// cut both results alike.
void AppendJsonErrorValues(int count, const cColumnArray& columns, std::string_view text, std::string& out,
                           std::vector<uint32_t>& ends)
{
    const int columnCount = std::clamp(count, 0, static_cast<int>(columns.size()));
    for (int i = 0; i < columnCount; ++i) {
        cJsonWriter j(out);
        AppendError(j, text);
        ends.push_back(static_cast<uint32_t>(out.size()));
    }
}

// Leaves the object open after the value key; the caller must add the value text and the closing
// brace.
std::string JsonValuePrefix(const cColumn& column)
{
    std::string out;
    cJsonWriter j(out);
    j.BeginObject().StringField("name", column.name).Key("type").String(JsonTypeName(column)).Key("value");
    return out;
}

void AppendJsonColumnValue(std::string& out, const cColumn& column, std::string_view valueText)
{
    out += JsonValuePrefix(column);
    out += valueText;
    out += '}';
}

int AppendJsonRow(int count, const cColumnArray& columns, int rowLengthOffset, RowBytes row, std::string& out,
                  const ServerDialect& dialect)
{
    // A separate string makes the ends count from 0. Ends of 3 and 8 cut it into bytes 0 to 2 and
    // 3 to 7.
    std::string values;
    std::vector<uint32_t> ends;
    const int result = AppendJsonValues(count, columns, rowLengthOffset, row, values, ends, dialect);
    out += '[';
    uint32_t start = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendJsonColumnValue(out, columns[i], std::string_view(values).substr(start, ends[i] - start));
        start = ends[i];
    }
    out += ']';
    return result;
}

// The milliseconds must lie within one day, 0 to 86399999, since nothing is carried into the date
// here.
std::string CivilDateTime(int64_t days, int64_t milliseconds)
{
    using namespace std::chrono;
    if (!DayInRange(days))
        return kInvalidDate;
    // Day 0 is 1900-01-01; day 59 is 1900-03-01, as 1900 was no leap year.
    const year_month_day date{sys_days{year{1900} / January / 1} + std::chrono::days{days}};
    const int64_t seconds = milliseconds / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                  static_cast<int>(milliseconds % 1000));
    return text;
}

std::string IsoDateTime(int32_t days, int32_t ticks)
{
    // Widened to 64 bits first, so that days carried over from the ticks cannot overflow the
    // largest 32-bit day.
    int64_t d = days, t = ticks;
    Normalize(d, t, kTicksPerDay);
    return CivilDateTime(d, TickMilliseconds(t));
}

// Counts from 1900-01-01, negative before it, with no check of the range. Day 1 and 300 ticks give
// 86401000.
int64_t DateTimeMilliseconds(int32_t days, int32_t ticks)
{
    int64_t d = days, t = ticks;
    Normalize(d, t, kTicksPerDay);
    return d * 86400000 + TickMilliseconds(t);
}

std::string MoneyText(int64_t amount)
{
    char text[32];
    // The length that MoneyDigits returns bounds the string, not a terminator.
    return std::string(text, value_format::MoneyDigits(text, amount));
}

// The first byte is the sign, nonzero for negative, and the rest is the magnitude, most
// significant byte first whatever the page's byte order. Bytes 01 30 39 with scale 2 hold 12345
// and give -123.45.
std::string NumericText(const uint8_t* bytes, std::size_t length, int scale)
{
    if (length == 0)
        return "0";
    // The magnitude as 32-bit words, the most significant first, divided down by 10^9:
    // nine digits a pass over the words.
    constexpr uint32_t kChunk = 1000000000;
    const std::size_t count = length - 1;
    std::vector<uint32_t> words((count + 3) / 4);
    for (std::size_t i = 0; i < count; ++i) {
        // Counting from the end leaves any unfilled bytes at the top of the first word: five bytes
        // make two words, the first holding a single byte.
        const std::size_t fromEnd = count - 1 - i;
        words[words.size() - 1 - fromEnd / 4] |= uint32_t{bytes[1 + i]} << (8 * (fromEnd % 4));
    }
    std::string digits;  // least significant first
    std::size_t first = 0;
    do {
        while (first < words.size() && words[first] == 0)
            ++first;
        uint64_t remainder = 0;
        for (std::size_t w = first; w < words.size(); ++w) {
            // The remainder is below 10^9, so the quotient fits in 32 bits and the cast loses
            // nothing.
            const uint64_t current = remainder << 32 | words[w];
            words[w] = static_cast<uint32_t>(current / kChunk);
            remainder = current % kChunk;
        }
        // All nine digits are written, zeros included, because they count once a higher group
        // follows. The surplus zeros at the top are removed after the loop.
        for (int d = 0; d < 9; ++d) {
            digits += static_cast<char>('0' + remainder % 10);
            remainder /= 10;
        }
        while (first < words.size() && words[first] == 0)
            ++first;
    } while (first < words.size());
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const std::size_t decimals = static_cast<std::size_t>(std::max(scale, 0));
    // Leaves at least one digit before the point: 5 with scale 2 becomes 0.05.
    while (digits.size() <= decimals)
        digits += '0';
    std::string text;
    // A zero magnitude gets no minus, even when the sign byte is set.
    const bool isZero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
    if (bytes[0] != 0 && !isZero)
        text += '-';
    for (std::size_t i = digits.size(); i-- > 0;) {
        text += digits[i];
        if (i == decimals && decimals > 0)
            text += '.';
    }
    return text;
}
