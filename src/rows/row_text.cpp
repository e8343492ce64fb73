#include "rows/row_text.h"

#include "base/report_text.h"
#include "base/sql_literal.h"
#include "pages/byte_order.h"
#include "rows/renderers.h"
#include "server/conversion_probe.h"
#include "server/float_text.h"
#include "server/value_format.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace dbtype;
using Plan = cRowTextPlan;
using Kind = Plan::Kind;

// The renderers' conversion target holds 1024 bytes, its last one a terminator.
constexpr std::size_t kConvertCapacity = 1023;
// The most one value's text takes in either form: a tab, then a char value of 256 bytes
// quoted (every byte a char(N)) or in the report form (every byte an escape), or "0x" and
// 512 hexadecimal digits, or a conversion's whole target between quotes.
constexpr std::size_t kValueRoom =
    1 + std::max({sql_literal::QuotedBound(kScratchSize), ReportTextBound(kScratchSize), kConvertCapacity + 1}) + 16;

// A number or date type and its size.
struct NumberType {
    uint8_t type;
    uint8_t size;
};
constexpr NumberType kNumberTypes[] = {
    {kTinyInt, 1}, {kSmallInt, 2}, {kInt, 4}, {kMoney, 8}, {kSmallMoney, 4},
    {kFloat, 8},   {kReal, 4},     {kSmallDateTime, 4},    {kDateTime, 8},
};

const NumberType* NumberTypeOf(uint8_t type)
{
    for (const NumberType& t : kNumberTypes)
        if (t.type == type)
            return &t;
    return nullptr;
}

bool IsNumericType(uint8_t type) { return type == kDecimalN || type == kNumericN; }

// A decimal or numeric column whose value the formatter reads from the bytes the row
// gives it (the precision's bytes fit the column's length).
bool NumericQualifies(const cColumn& column)
{
    if (!OwnConversion(column.type) || WillConvertToChar(column.type) == 0 || column.length < 1 ||
        column.length > kScratchSize - 2)
        return false;
    const uint8_t head[2] = {column.prec, column.scale};
    return value_format::FixedSourceSize(column.type, head) <= 2u + column.length;
}

// How a column's values are formatted, or nothing when the column does not qualify.
std::optional<Plan::Step> StepOf(const cColumn& column)
{
    const bool variable = column.variable != 0;
    // Variable column k (offset -k) of a row with at most 255 of them: a greater k is NULL
    // in every row, as DecodeRow shows it.
    if (variable != (column.offset < 0) || column.offset < -255)
        return std::nullopt;
    const uint8_t type = column.type;
    Plan::Step step{variable ? Kind::VarNumber : Kind::FixedCopied, type, column.length,
                    static_cast<int16_t>(variable ? -column.offset : column.offset)};
    const auto as = [&](Kind fixed, Kind var) {
        step.kind = variable ? var : fixed;
        return step;
    };
    switch (type) {
    case kBit:
        if (variable)
            return std::nullopt;
        return as(Kind::FixedBit, Kind::FixedBit);
    case kImage:
    case kText:
        if (!OwnConversion(kInt) || column.length < 1)
            return std::nullopt;
        step.type = kInt;
        step.image = type == kImage;
        return as(Kind::FixedPointer, Kind::VarPointer);
    case kChar:
    case kBinary:
        if (!OwnConversion(type) || (!variable && column.length < 1))
            return std::nullopt;
        return type == kChar ? as(Kind::FixedChar, Kind::VarChar) : as(Kind::FixedBinary, Kind::VarBinary);
    case kTinyInt:
        if (variable)
            break;  // a variable number
        if (!OwnConversion(type) || column.length != 1)
            return std::nullopt;
        return as(Kind::FixedInPlace, Kind::FixedInPlace);
    default:
        break;
    }
    if (IsNumericType(type)) {
        if (!NumericQualifies(column))
            return std::nullopt;
        step.prec = column.prec;
        step.scale = column.scale;
        return as(Kind::FixedNumeric, Kind::VarNumeric);
    }
    const NumberType* number = NumberTypeOf(type);
    if (!number || !OwnConversion(type) || WillConvertToChar(type) == 0 || (!variable && column.length != number->size))
        return std::nullopt;
    step.size = number->size;
    return step;
}

// The bytes of a fixed column inside the row, or null.
const uint8_t* FixedBytesOf(RowBytes row, int offset, std::size_t count)
{
    if (offset < 0 || static_cast<std::size_t>(offset) + count > row.size())
        return nullptr;
    return row.data() + offset;
}

// A number's or date's text by the formatter (FormatValue's for a source of its size),
// or null when the value is not the formatter's.
char* NumberAt(int type, const uint8_t* source, char* at)
{
    char* end = value_format::NumberText(type, source, at);
    return end && end > at ? end : nullptr;
}

// A decimal or numeric value of `available` bytes in the client library's numeric layout.
char* FormatNumeric(const Plan::Step& step, const uint8_t* source, std::size_t available, char* at)
{
    cScratch image;
    NumericImage(image, source, available, step.prec, step.scale, step.length);
    return NumberAt(step.type, image.data(), at);
}

// A page pointer: its first (at most) 4 bytes as an int, and the pointer's suffix.
char* FormatPointer(const Plan::Step& step, const uint8_t* source, std::size_t available, bool bigEndian, char* at)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, source, std::min<std::size_t>(available, 4));
    SwapInt4(bytes, bigEndian);
    char* end = NumberAt(kInt, bytes, at);
    if (!end)
        return nullptr;
    const std::string_view suffix = step.image ? " :image ptr" : " :text ptr";
    return std::copy(suffix.begin(), suffix.end(), end);
}

bool IsDateType(uint8_t type) { return type == kDateTime || type == kSmallDateTime; }
bool IsFloatType(uint8_t type) { return type == kFloat || type == kReal; }

template <typename T>
T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A number or date of type T: its bytes copied, put in machine order by the type's byte
// order accessor and converted by the type's formatter, with no choice made at run time
// but the byte order.
template <uint8_t T>
char* TypedNumber(const uint8_t* source, bool bigEndian, char* at)
{
    constexpr uint8_t size = T == kSmallInt ? 2 : T == kMoney || T == kFloat || T == kDateTime ? 8 : 4;
    uint8_t bytes[size];
    std::memcpy(bytes, source, size);
    if constexpr (T == kSmallInt) {
        SwapInt2(bytes, bigEndian);
        return value_format::IntegerText(at, Load<int16_t>(bytes));
    } else if constexpr (T == kInt) {
        SwapInt4(bytes, bigEndian);
        return value_format::IntegerText(at, Load<int32_t>(bytes));
    } else if constexpr (T == kMoney) {
        SwapLongPair(bytes, bigEndian);
        return value_format::MoneyText(at, Load<int32_t>(bytes), Load<uint32_t>(bytes + 4));
    } else if constexpr (T == kSmallMoney) {
        SwapInt4(bytes, bigEndian);
        return value_format::MoneyDigits(at, Load<int32_t>(bytes));
    } else if constexpr (T == kFloat) {
        ReverseFloat(bytes, bigEndian);
        return value_format::GeneralFloatText(at, Load<double>(bytes), 17);
    } else if constexpr (T == kReal) {
        ReverseReal(bytes, bigEndian);
        return value_format::GeneralFloatText(at, Load<float>(bytes), 9);
    } else if constexpr (T == kSmallDateTime) {
        SwapShortPair(bytes, bigEndian);
        return value_format::SmallDateTimeText(at, Load<uint16_t>(bytes), Load<uint16_t>(bytes + 2));
    } else {
        static_assert(T == kDateTime);
        SwapLongPair(bytes, bigEndian);
        return value_format::DateTimeText(at, Load<int32_t>(bytes), Load<uint32_t>(bytes + 4));
    }
}

// The text of a number or date of its type's size (what NumberText gives for its bytes in
// machine order), or null when the value is not the formatter's.
char* NumberOfType(uint8_t type, const uint8_t* source, bool bigEndian, char* at)
{
    char* end = nullptr;
    switch (type) {
    case kTinyInt: end = value_format::IntegerText(at, source[0]); break;
    case kSmallInt: end = TypedNumber<kSmallInt>(source, bigEndian, at); break;
    case kInt: end = TypedNumber<kInt>(source, bigEndian, at); break;
    case kMoney: end = TypedNumber<kMoney>(source, bigEndian, at); break;
    case kSmallMoney: end = TypedNumber<kSmallMoney>(source, bigEndian, at); break;
    case kFloat: end = TypedNumber<kFloat>(source, bigEndian, at); break;
    case kReal: end = TypedNumber<kReal>(source, bigEndian, at); break;
    case kSmallDateTime: end = TypedNumber<kSmallDateTime>(source, bigEndian, at); break;
    case kDateTime: end = TypedNumber<kDateTime>(source, bigEndian, at); break;
    default: break;
    }
    return end && end > at ? end : nullptr;
}

// A number or date of its type's size. In the sql form a date goes between double quotes
// (its text holds neither a quote nor a control byte) and a float must be a number.
char* FormatNumber(const Plan::Step& step, const uint8_t* source, bool bigEndian, RowTextForm form, char* at)
{
    const bool sql = form == RowTextForm::Sql;
    const bool quoted = sql && IsDateType(step.type);
    if (quoted)
        *at++ = '"';
    char* end = NumberOfType(step.type, source, bigEndian, at);
    if (!end || (sql && IsFloatType(step.type) && !sql_literal::IsNumber(std::string_view(at, end))))
        return nullptr;
    if (quoted)
        *end++ = '"';
    return end;
}

bool IsTrimmedSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A char value (no NUL byte in it, at least one byte): in the report form escaped, in
// the sql form quoted. The formatter's text is the bytes as they are, without their
// trailing blanks for target length -1; then a fixed value loses its trailing white space
// but its first character, and a value that converts to nothing is one blank.
char* FormatChar(const uint8_t* source, std::size_t length, int targetLength, bool fixed, RowTextForm form, char* at)
{
    if (length > kScratchSize)
        return nullptr;
    // The report form looks for a NUL byte only in a value that takes an escape (a NUL
    // byte takes one, and the blanks trimmed below are none).
    const bool report = form == RowTextForm::Report;
    if (!report && std::memchr(source, 0, length))
        return nullptr;
    const char* text = reinterpret_cast<const char*>(source);
    std::size_t n = length;
    if (targetLength == -1) {
        while (n > 0 && text[n - 1] == ' ')
            --n;
    }
    if (n == 0) {
        text = " ";
        n = 1;
    } else if (fixed) {
        // A fixed value is mostly padded with blanks: eight of them at a time first.
        constexpr uint64_t kBlanks = 0x2020202020202020ULL;
        uint64_t last;
        while (n > 8 && (std::memcpy(&last, text + n - 8, 8), last == kBlanks))
            n -= 8;
        while (n > 1 && IsTrimmedSpace(text[n - 1]))
            --n;
    }
    if (report) {
        char* const end = WriteReportText(at, std::string_view(text, n));
        const bool escaped = static_cast<std::size_t>(end - at) != n;
        return escaped && std::memchr(source, 0, length) ? nullptr : end;
    }
    sql_literal::BufferOut out{at};
    sql_literal::AppendQuoted(out, std::string_view(text, n));
    return out.at;
}

// A binary value: "0x" and its bytes as hexadecimal digits.
char* FormatBinary(const uint8_t* source, std::size_t length, char* at)
{
    if (length > kScratchSize)
        return nullptr;
    *at++ = '0';
    *at++ = 'x';
    return value_format::HexText(source, length, at);
}

}  // namespace

std::optional<cRowTextPlan> cRowTextPlan::For(const cColumnArray& columns, int count, const ServerDialect& dialect)
{
    cRowTextPlan plan;
    plan.bigEndian_ = dialect.bigEndian;
    plan.charTargetLength_ = dialect.microsoft ? -1 : -2;
    const int columnCount = std::min<int>(count, static_cast<int>(columns.size()));
    for (int i = 0; i < columnCount; ++i) {
        const cColumn& column = columns[static_cast<std::size_t>(i)];
        const std::optional<Step> step = StepOf(column);
        if (!step)
            return std::nullopt;
        plan.steps_.push_back(*step);
    }
    return plan;
}

void cRowText::Reserve(std::size_t count)
{
    const std::size_t needed = std::max<std::size_t>(count, 1) * kValueRoom;
    if (capacity_ < needed) {
        buffer_ = std::make_unique_for_overwrite<char[]>(needed);
        capacity_ = needed;
    }
}

bool cRowText::Fail()
{
    size_ = 0;
    ends_.clear();
    return false;
}

bool cRowText::Decode(const cRowTextPlan& plan, RowTextForm form, int rowLengthOffset, RowBytes row)
{
    size_ = 0;
    ends_.clear();
    if (row.empty())
        return Fail();
    const bool big = plan.BigEndian();
    const int n = row[0];
    cVarEntries entries;  // entries 0 to n are set by LocateVarColumns
    if (n > 0 && LocateVarColumns(rowLengthOffset, row, entries, nullptr, big) == -1)
        return Fail();

    const bool report = form == RowTextForm::Report;
    Reserve(plan.Steps().size());
    int bitCounter = 0;
    bool first = true;
    for (const Plan::Step& step : plan.Steps()) {
        char* at = buffer_.get() + size_;
        if (report && !first)
            *at++ = '\t';
        first = false;
        char* end = at;
        const uint8_t* source = nullptr;
        switch (step.kind) {
        case Kind::FixedCopied:
            if ((source = FixedBytesOf(row, step.place, step.size)))
                end = FormatNumber(step, source, big, form, at);
            break;
        case Kind::FixedInPlace:
            if ((source = FixedBytesOf(row, step.place, 1)))
                end = NumberAt(step.type, source, at);
            break;
        case Kind::FixedBit:
            if ((source = FixedBytesOf(row, step.place, 1))) {
                *end++ = (source[0] & (1u << (bitCounter % 8))) ? '1' : '0';
                ++bitCounter;
            }
            break;
        case Kind::FixedChar:
            if ((source = FixedBytesOf(row, step.place, step.length)))
                end = FormatChar(source, step.length, plan.CharTargetLength(), true, form, at);
            break;
        case Kind::FixedBinary:
            if ((source = FixedBytesOf(row, step.place, step.length)))
                end = FormatBinary(source, step.length, at);
            break;
        case Kind::FixedNumeric:
            if ((source = FixedBytesOf(row, step.place, step.length)))
                end = FormatNumeric(step, source, step.length, at);
            break;
        case Kind::FixedPointer:
            if ((source = FixedBytesOf(row, step.place, 4)))
                end = FormatPointer(step, source, 4, big, at);
            break;
        default: {
            // A variable column: NULL when the row holds none for it or its value is empty.
            source = row.data();
            if (step.place > n)
                break;
            const cVarEntry& entry = entries[static_cast<std::size_t>(step.place - 1)];
            const auto length = static_cast<std::size_t>(entry.length);
            if (length == 0)
                break;
            switch (step.kind) {
            case Kind::VarNumber:
                end = length == step.size ? FormatNumber(step, entry.start, big, form, at) : nullptr;
                break;
            case Kind::VarChar:
                end = FormatChar(entry.start, length, -1, false, form, at);
                break;
            case Kind::VarBinary:
                end = FormatBinary(entry.start, length, at);
                break;
            case Kind::VarNumeric:
                end = FormatNumeric(step, entry.start, length, at);
                break;
            default:  // Kind::VarPointer
                end = FormatPointer(step, entry.start, length, big, at);
                break;
            }
        }
        }
        if (!source || !end)
            return Fail();
        size_ = static_cast<std::size_t>(end - buffer_.get());
        if (!report)
            ends_.push_back(static_cast<uint32_t>(size_));
    }
    if (!report)
        ends_.push_back(static_cast<uint32_t>(size_));  // the empty text after the values
    return true;
}

const cRowTextPlan* cRowTextPlans::For(const cColumnArray& columns, int count, const ServerDialect& dialect)
{
    Entry* entry = nullptr;
    for (const auto& [key, recent] : recent_) {
        if (key == &columns) {
            entry = recent;
            break;
        }
    }
    if (!entry) {
        entry = &plans_[&columns];  // the map's entries stay where they are
        recent_[nextRecent_] = {&columns, entry};
        nextRecent_ = (nextRecent_ + 1) % kRecent;
    }
    if (entry->count != count) {
        entry->plan = cRowTextPlan::For(columns, count, dialect);
        entry->count = count;
    }
    return entry->plan ? &*entry->plan : nullptr;
}
