// Result sets with the server's datatypes.
#include "result_set.h"

#include "server_message.h"
#include "sqlite_db.h"

#include <cstring>
#include <limits>
#include <string>

namespace imageserver {

namespace {

// Copies the object representation, which is what gives the host's byte order; sizeof(T) sets the
// length, so callers cast to the exact integer type first.
template <typename T>
Value Bytes(T value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Does not return, so callers can end a branch or a whole function with it and need no value
// there.
[[noreturn]] void Defect(const ResultColumn& column, const std::string& what) {
    ThrowImageDefect(std::string(column.origin) + ": " + what);
}

bool IsText(Datatype type) { return type == Datatype::VarChar || type == Datatype::Char; }

}  // namespace

int TypeCode(Datatype type) {
    switch (type) {
        case Datatype::Int: return 56;
        case Datatype::SmallInt: return 52;
        case Datatype::TinyInt: return 48;
        case Datatype::VarChar: return 39;
        case Datatype::Char: return 47;
    }
    return 0;
}

// Each case tests the range before it narrows, and a value that fails leaves the switch by break
// and reaches the Defect at the end. For a smallint 32767 passes and 40000 does not; for a tinyint
// 255 passes, 256 and -1 do not.
Value IntegerValue(const ResultColumn& column, int64_t value) {
    switch (column.type) {
        case Datatype::Int:
            if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) break;
            return Bytes(static_cast<int32_t>(value));
        case Datatype::SmallInt:
            if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) break;
            return Bytes(static_cast<int16_t>(value));
        case Datatype::TinyInt:
            if (value < 0 || value > 255) break;
            return Bytes(static_cast<uint8_t>(value));
        case Datatype::VarChar:
        // An integer in the image is accepted for a text column as its decimal digits: 42 in a
        // char(5) becomes "42" and three blanks, and more digits than the width are a defect.
        case Datatype::Char: return TextValue(column, std::to_string(value));
    }
    Defect(column, "value " + std::to_string(value) + " does not fit the column");
}

Value TextValue(const ResultColumn& column, std::string_view text) {
    if (!IsText(column.type)) Defect(column, "a text where a number belongs");
    if (text.size() > static_cast<size_t>(column.width))
        Defect(column, "text longer than " + std::to_string(column.width) + " characters");
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // The servers store an empty text as one blank; char is padded to its width.
    if (bytes.empty()) bytes.push_back(' ');
    // The length test above has passed, so for a text that is not empty this can only lengthen:
    // "ab" in a char(4) gets two blanks.
    if (column.type == Datatype::Char) bytes.resize(column.width, ' ');
    return bytes;
}

// Goes by the storage class SQLite reports for this very value, since SQLite lets the rows of one
// column differ in kind. Floating-point values and blobs end in the default branch as defects.
Value ColumnValue(const ResultColumn& column, const Statement& statement, int i) {
    switch (statement.ColumnType(i)) {
        case SQLITE_NULL: return std::nullopt;
        case SQLITE_INTEGER: return IntegerValue(column, statement.Int(i));
        case SQLITE_TEXT:
            if (!IsText(column.type)) Defect(column, "a text where a number belongs");
            return TextValue(column, statement.Text(i));
        default: Defect(column, "neither an integer nor a text");
    }
}

ResultSet CollectRows(std::vector<ResultColumn> columns, Statement& statement) {
    ResultSet result;
    // The loop below reads the column descriptions from the result, because the parameter is empty
    // after this move.
    result.columns = std::move(columns);
    // Descriptions and statement columns are matched by position, so the caller lists them in the
    // order of the SELECT. Each value is copied into the row before the next Step, which
    // invalidates the text views of the current one. A defect in any value throws and drops the
    // rows collected so far.
    while (statement.Step()) {
        std::vector<Value> row;
        row.reserve(result.columns.size());
        for (size_t i = 0; i < result.columns.size(); ++i)
            row.push_back(ColumnValue(result.columns[i], statement, static_cast<int>(i)));
        result.rows.push_back(std::move(row));
    }
    return result;
}

}  // namespace imageserver
