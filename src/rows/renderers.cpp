#include "rows/renderers.h"

#include "pages/byte_order.h"
#include "server/binding.h"
#include "base/errors.h"
#include "server/conversion_probe.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace dbtype;

// Target of one conversion: 256 bytes of binary as hexadecimal (512 characters and the
// terminator) with room to spare for any other text the library makes.
constexpr int kTargetSize = 1024;

// The text of one conversion into `text` (which keeps its storage: no allocation per
// value once it has grown), up to the text's first NUL byte; empty on failure. The
// characters written, negative on failure.
int ConvertOnce(std::string& text, int sourceType, const uint8_t* source, std::size_t sourceLength,
                int targetLength, const dblib::TypeInfo* typeInfo = nullptr)
{
    char target[kTargetSize];
    const CharText converted = ConvertToCharText(sourceType, source, static_cast<dblib::DBINT>(sourceLength),
                                                 targetLength, typeInfo, target, sizeof target);
    if (converted.result >= 0)
        text.assign(target, converted.length);
    else
        text.clear();
    return converted.result;
}

// A char value that holds a NUL byte, piece by piece: the text of a target length of -1
// or -2 is a C string, which would end the value at its first NUL (an undo statement
// would then name another row). Each piece before a NUL converts with its own length as
// the target length (its bytes as they are: nothing before a NUL is trimmed), the last
// with the caller's target length, so that the end of the value is treated as the
// library treats any value's end. The text is the pieces with the NUL bytes between
// them; the result is its length, negative when a piece fails.
int ConvertCharPieces(std::string& text, int sourceType, const uint8_t* source, std::size_t sourceLength,
                      int targetLength)
{
    text.clear();
    std::string piece;
    const uint8_t* const end = source + sourceLength;
    for (const uint8_t* at = source;;) {
        const auto* nul = static_cast<const uint8_t*>(std::memchr(at, 0, static_cast<std::size_t>(end - at)));
        const auto length = static_cast<std::size_t>((nul ? nul : end) - at);
        if (length > 0) {
            const int r = ConvertOnce(piece, sourceType, at, length, nul ? static_cast<int>(length) : targetLength);
            if (r < 0) {
                text.clear();
                return r;
            }
            text += piece;
        }
        if (!nul)
            break;
        text += '\0';
        at = nul + 1;
    }
    return static_cast<int>(text.size());
}

int ConvertToChar(std::string& text, int sourceType, const uint8_t* source, std::size_t sourceLength,
                  int targetLength = -1, const dblib::TypeInfo* typeInfo = nullptr)
{
    if ((sourceType == kChar || sourceType == kVarChar) && std::memchr(source, 0, sourceLength))
        return ConvertCharPieces(text, sourceType, source, sourceLength, targetLength);
    return ConvertOnce(text, sourceType, source, sourceLength, targetLength, typeInfo);
}

int ConvertNumeric(std::string& text, const cColumn& column, const cScratch& scratch)
{
    const dblib::TypeInfo info{column.prec, column.scale};
    return ConvertToChar(text, column.type, scratch.data(), column.length, -1, &info);
}

// The column's bytes in the fixed part of the row, or null when they would leave the page.
const uint8_t* FixedBytes(RowBytes row, const cColumn& column, std::size_t count)
{
    if (column.offset < 0 || static_cast<std::size_t>(column.offset) + count > row.size())
        return nullptr;
    return row.data() + column.offset;
}

// datetime: days and 1/300-second ticks, 4 bytes each; smalldatetime: days and minutes,
// 2 bytes each.
void SwapDate(cScratch& scratch, std::size_t length, bool bigEndian)
{
    if (length == 8)
        SwapLongPair(scratch.data(), bigEndian);
    else
        SwapShortPair(scratch.data(), bigEndian);
}

bool IsTrimmedSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Fixed char: trailing white space goes, the first character always stays.
void TrimCharValue(std::string& text, int r)
{
    for (int i = 1; i <= r - 1; ++i) {
        const std::size_t at = static_cast<std::size_t>(r - i);
        if (at >= text.size() || !IsTrimmedSpace(text[at]))
            break;
        text.resize(at);
    }
}

int FinishNumber(cColumn& column, int r)
{
    StripCommas(column.value);
    return r >= 0;
}

// Puts scratch bytes into the machine's byte order (the accessors of pages/byte_order.h).
using ByteOrderFix = int (*)(uint8_t*, bool bigEndian);

// A fixed number: count bytes copied and put in machine order, converted with the
// column's length, commas removed. starWhenEmpty: a result below 1 shows "*".
int RenderFixedNumber(cColumn& column, RowBytes row, cScratch& scratch, std::size_t count, ByteOrderFix fix,
                      bool bigEndian, bool starWhenEmpty)
{
    const uint8_t* source = FixedBytes(row, column, count);
    if (!source)
        return 0;
    CopyColumnBytes(scratch, source, count);
    fix(scratch.data(), bigEndian);
    const int r = ConvertToChar(column.value, column.type, scratch.data(), column.length);
    if (starWhenEmpty && r < 1)
        column.value = "*";
    return FinishNumber(column, r);
}

// A variable number: its bytes copied and put in machine order (fix may be null),
// converted with their length, commas removed.
int RenderVariableNumber(cColumn& column, RowBytes value, cScratch& scratch, ByteOrderFix fix, bool bigEndian)
{
    const std::size_t n = CopyColumnBytes(scratch, value.data(), value.size());
    if (fix)
        fix(scratch.data(), bigEndian);
    return FinishNumber(column, ConvertToChar(column.value, column.type, scratch.data(), n));
}

// A datetime or smalldatetime of count bytes; a result below 1 shows failText.
int RenderDate(cColumn& column, const uint8_t* source, std::size_t count, cScratch& scratch, const char* failText,
               bool bigEndian)
{
    const std::size_t n = CopyColumnBytes(scratch, source, count);
    SwapDate(scratch, count, bigEndian);
    const int r = ConvertToChar(column.value, column.type, scratch.data(), n);
    if (r < 1)
        column.value = failText;
    return r >= 0;
}

// Text and image columns hold a page pointer: its 4 bytes render as an int.
int RenderPagePointer(cColumn& column, const uint8_t* source, std::size_t available, cScratch& scratch,
                      bool bigEndian)
{
    std::fill_n(scratch.begin(), 4, 0);
    CopyColumnBytes(scratch, source, std::min<std::size_t>(available, 4));
    SwapInt4(scratch.data(), bigEndian);
    const int r = ConvertToChar(column.value, kInt, scratch.data(), column.length);
    if (r < 1)
        column.value = "*";
    column.value += column.type == kImage ? " :image ptr" : " :text ptr";
    return r >= 0;
}

int RenderNumeric(cColumn& column, const uint8_t* source, std::size_t available, cScratch& scratch)
{
    NumericImage(scratch, source, available, column);
    return FinishNumber(column, ConvertNumeric(column.value, column, scratch));
}

bool IsNumericRow(uint8_t type)
{
    return type == kDecimalN || type == kNumericN || type == kFloatN;
}

// A numeric type the library cannot convert to char shows "<NUM>" and is no failure.
bool ShowsNum(cColumn& column)
{
    if (WillConvertToChar(column.type) != 0)
        return false;
    column.value = "<NUM>";
    return true;
}

// Any other type: the bytes as they are.
int RenderGeneric(cColumn& column, const uint8_t* source, std::size_t count, cScratch& scratch, bool variable)
{
    const std::size_t n = CopyColumnBytes(scratch, source, count);
    const int r = ConvertToChar(column.value, column.type, scratch.data(), n);
    if (r == -1)
        column.value = "*";
    else if (variable && r == 0 && (column.type == kChar || column.type == kVarChar))
        column.value = " ";
    return r >= 0;
}

}  // namespace

std::size_t CopyColumnBytes(cScratch& scratch, const uint8_t* source, std::size_t count)
{
    if (count > kScratchSize) {
        ReportError("%s", "Column too long (allign overrun)");
        count = kScratchSize;
    }
    std::copy_n(source, count, scratch.begin());
    return count;
}

void NumericImage(cScratch& scratch, const uint8_t* source, std::size_t available, const cColumn& column)
{
    NumericImage(scratch, source, available, column.prec, column.scale, column.length);
}

void NumericImage(cScratch& scratch, const uint8_t* source, std::size_t available, uint8_t prec, uint8_t scale,
                  std::size_t length)
{
    scratch[0] = prec;
    scratch[1] = scale;
    std::size_t count = length;
    if (count > kScratchSize - 2) {
        ReportError("%s", "Column too long (allign overrun)");
        count = kScratchSize - 2;
    }
    const std::size_t copied = std::min(count, available);
    std::copy_n(source, copied, scratch.begin() + 2);
    std::fill(scratch.begin() + 2 + copied, scratch.begin() + 2 + count, 0);
}

void StripCommas(std::string& text)
{
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
}

int RenderFixed(cColumn& column, int& bitCounter, cScratch& scratch, RowBytes row, const ServerDialect& dialect)
{
    const bool big = dialect.bigEndian;
    column.value.clear();
    const std::size_t length = column.length;
    const auto fixed = [&](std::size_t count) { return FixedBytes(row, column, count); };
    const uint8_t* source = nullptr;

    switch (column.type) {
    case kImage:
    case kText:
        if (!(source = fixed(4)))
            return 0;
        return RenderPagePointer(column, source, 4, scratch, big);

    case kChar: {
        if (!(source = fixed(length)))
            return 0;
        const std::size_t n = CopyColumnBytes(scratch, source, length);
        const int r = ConvertToChar(column.value, kChar, scratch.data(), n, dialect.microsoft ? -1 : -2);
        if (r == -1) {
            column.value = "*";
        } else if (r == 0) {
            // Blanks only: a library that trims them itself leaves nothing; the value is
            // one blank, not NULL.
            column.value = " ";
        } else {
            TrimCharValue(column.value, r);
        }
        return r >= 0;
    }

    case kTinyInt:
        if (!(source = fixed(std::max<std::size_t>(length, 1))))
            return 0;
        return ConvertToChar(column.value, kTinyInt, source, length) >= 0;

    case kBit: {
        if (!(source = fixed(1)))
            return 0;
        const int position = bitCounter % 8;
        column.value = (source[0] & (1u << position)) ? "1" : "0";
        ++bitCounter;
        return 1;
    }

    case kSmallInt:
        return RenderFixedNumber(column, row, scratch, 2, SwapInt2, big, false);
    case kInt:
        return RenderFixedNumber(column, row, scratch, 4, SwapInt4, big, false);
    case kMoney:
        return RenderFixedNumber(column, row, scratch, 8, SwapLongPair, big, false);
    case kSmallMoney:
        return RenderFixedNumber(column, row, scratch, 4, SwapInt4, big, false);
    case kFloat:
        return RenderFixedNumber(column, row, scratch, 8, ReverseFloat, big, true);
    case kReal:
        if (ShowsNum(column))
            return 1;
        return RenderFixedNumber(column, row, scratch, 4, ReverseReal, big, true);

    case kSmallDateTime:
    case kDateTime:
        if (!(source = fixed(length)))
            return 0;
        return RenderDate(column, source, length, scratch, "BAD", big);

    default:
        if (IsNumericRow(column.type)) {
            if (ShowsNum(column))
                return 1;
            if (!(source = fixed(length)))
                return 0;
            return RenderNumeric(column, source, length, scratch);
        }
        if (!(source = fixed(length)))
            return 0;
        return RenderGeneric(column, source, length, scratch, false);
    }
}

int RenderVariable(cColumn& column, RowBytes value, cScratch& scratch, const ServerDialect& dialect)
{
    const bool big = dialect.bigEndian;
    column.value.clear();
    const std::size_t len = value.size();
    if (len == 0) {
        std::fill_n(scratch.begin(), 255, 0);
        return 1;  // NULL
    }
    const uint8_t* source = value.data();

    switch (column.type) {
    case kImage:
    case kText:
        return RenderPagePointer(column, source, len, scratch, big);

    // intn, moneyn and datetimn of a length NormalizeType keeps are int, money and
    // datetime values all the same: the value's own length chooses the byte order.
    case kTinyInt:
    case kSmallInt:
    case kInt:
    case kIntN:
        return RenderVariableNumber(column, value, scratch, len == 2 ? SwapInt2 : len == 4 ? SwapInt4 : nullptr, big);
    case kMoney:
    case kSmallMoney:
    case kMoneyN:
        return RenderVariableNumber(column, value, scratch, len == 4 ? SwapInt4 : SwapLongPair, big);
    case kFloat:
        return RenderVariableNumber(column, value, scratch, ReverseFloat, big);
    case kReal:
        if (ShowsNum(column))
            return 1;
        return RenderVariableNumber(column, value, scratch, ReverseReal, big);

    case kSmallDateTime:
    case kDateTime:
    case kDateTimeN:
        return RenderDate(column, source, len, scratch, "*", big);

    default:
        if (IsNumericRow(column.type)) {
            if (ShowsNum(column))
                return 1;
            return RenderNumeric(column, source, len, scratch);
        }
        return RenderGeneric(column, source, len, scratch, true);
    }
}
