// Result sets as the client reads them: every column has the server's datatype, and
// every value the exact bytes a DB-Library hands out (host byte order; 4-byte int,
// 2-byte smallint, 1-byte tinyint; texts without a terminator, char padded to its width).
// NULL is a value without bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace imageserver {

class Statement;

enum class Datatype {
    Int,       // int, 56
    SmallInt,  // smallint, 52
    TinyInt,   // tinyint, 48
    VarChar,   // varchar(width), 39
    Char,      // char(width), 47: shorter texts are padded with blanks
};

struct ResultColumn {
    Datatype type;
    int width = 0;             // texts: the longest value
    const char* origin = "";   // where the value comes from, for messages about the image
};

int TypeCode(Datatype type);

using Value = std::optional<std::vector<uint8_t>>;

struct ResultSet {
    std::vector<ResultColumn> columns;
    std::vector<std::vector<Value>> rows;
};

// The value of an integer or text for a column; throws ServerFailure (kMsgImageDefect)
// when the image holds something the column cannot: an integer out of range, a text too
// long, a value of the wrong kind.
Value IntegerValue(const ResultColumn& column, int64_t value);
Value TextValue(const ResultColumn& column, std::string_view text);

// Column i of the statement's current row, converted for the column.
Value ColumnValue(const ResultColumn& column, const Statement& statement, int i);

// Runs a statement and collects every row; the statement's columns are the columns.
ResultSet CollectRows(std::vector<ResultColumn> columns, Statement& statement);

}  // namespace imageserver
