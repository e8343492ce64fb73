// Tables of a generated database: their columns as syscolumns holds them, their row
// layout (fixed offsets, the variable-column numbers and the row-length offset), their
// indexes and partitions. Also the built-in schemas: the sample schema that covers every
// datatype, N generated tables of K columns, the demo's sales database and the system
// tables every database holds.
#pragma once

#include "datatypes.h"
#include "rng.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mkimage {

enum class Vendor { Sybase, Microsoft };

struct ServerKind {
    Vendor vendor = Vendor::Sybase;
    int version = 1100;
    bool HasNumeric() const { return vendor == Vendor::Microsoft ? version >= 600 : version >= 1000; }
    // Sybase from 4.8 on keeps object allocation map (OAM) pages; sysindexes.doampg names
    // them and the log's row records carry them. Elsewhere the object id stands in.
    bool HasOamPages() const { return vendor == Vendor::Sybase && version >= 480; }
    bool RowImageAt48() const { return version >= 1100; }
};

// What a column's values look like, for schemas whose rows should read well.
enum class ValueHint {
    Any, Serial, Person, Company, City, State, Phone, Product, Category, Status,
    Quantity,    // 1 .. the context's key range
    Count,       // 1 .. 20
    LineNumber,  // 1, 2, ... for the rows a transaction inserts into the table
    Price, Word,
    RecentDate,  // within 90 days before the record
    Now,         // the time of the record
    Fraction     // numeric: 0 up to 1, not negative
};

struct ColumnDef {
    std::string name;
    int type = 0;        // syscolumns.type as stored
    int length = 0;      // syscolumns.length
    int prec = 0;
    int scale = 0;
    bool variable = false;  // kept in the variable part of the row (the nullable and var types)
    ValueHint hint = ValueHint::Any;
    double nullChance = 0.15;  // for variable columns
    // Values taken from another table's Serial column: its latest value, or any value so far.
    std::string refTable;
    bool refLatest = false;
    // Texts that char and varchar values take with the chance (cut to the length).
    std::vector<std::string> texts;
    double textChance = 0;
    // Real and float values: the chance of NaN, infinity or minus infinity.
    double specialChance = 0;
    // Set by LayOut:
    int colid = 0;
    int offset = 0;     // fixed: byte offset in the row; variable: -k for the k-th variable column
    int bitIndex = -1;  // bit columns: position among the table's bit columns
    bool IsText() const { return type == dtype::kText || type == dtype::kImage; }
};

struct IndexDef {
    int indid = 0;  // 1 clustered, 2.. non-clustered
    std::string name;
    int keyColumn = 0;  // index into columns
};

struct TableDef {
    int32_t id = 0;
    std::string name;
    int16_t uid = 1;
    std::string owner = "dbo";
    std::string type = "U ";  // sysobjects.type: "U " user table, "S " system table
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
    int partitions = 1;  // more than 1: syspartitions rows, one page chain each
    double weight = 1;   // how often the workload picks it
    // Set by LayOut:
    int minlen = 2;      // offset of the row-length field = end of the fixed part
    int varCount = 0;
    int maxRowLength = 0;
    std::vector<size_t> varColumns;  // column index of variable column 1, 2, ...
    bool HasText() const;
    bool HasClustered() const;
};

// Assigns colids, offsets, bit positions and minlen. Fixed columns follow one another from
// offset 2 in colid order; every eight bit columns (in colid order) share one byte, placed
// where the first of them comes. Variable columns are numbered -1, -2, ... in colid order.
void LayOut(TableDef& table);

// Column builders for the datatypes. `nullable` columns go into the variable part under
// their nullable codes (varchar, varbinary, intn, floatn, moneyn, datetimn, numericn or
// decimaln, text and image), as the servers store them.
ColumnDef CharColumn(const std::string& name, int length, bool nullable = false);
ColumnDef VarCharColumn(const std::string& name, int length);
ColumnDef BinaryColumn(const std::string& name, int length, bool nullable = false);
ColumnDef VarBinaryColumn(const std::string& name, int length);
ColumnDef IntColumn(const std::string& name, int bytes, bool nullable = false);  // 1, 2, 4
ColumnDef BitColumn(const std::string& name);
ColumnDef FloatColumn(const std::string& name, int bytes, bool nullable = false);  // 4, 8
ColumnDef MoneyColumn(const std::string& name, int bytes, bool nullable = false);  // 8 money, 4 smallmoney
ColumnDef DateColumn(const std::string& name, int bytes, bool nullable = false);   // 8 datetime, 4 smalldatetime
ColumnDef NumericColumn(const std::string& name, int prec, int scale, bool decimal, bool nullable, const ServerKind& server);
// A text or image column. Nullable ones are variable; a not-null one keeps its 16-byte
// pointer in the fixed part.
ColumnDef TextColumn(const std::string& name, bool image, bool nullable = true);

struct Owner {
    int16_t uid;
    std::string name;
};

// A column kind of the generated schema named on the command line: a datatype by its
// SQL name (char, varchar, binary, varbinary, tinyint, smallint, int, bit, real, float,
// money, smallmoney, datetime, smalldatetime, numeric, decimal) and its declared size.
struct ColumnKind {
    std::string type;
    int length = 0;  // char, varchar, binary, varbinary
    int prec = 0;    // numeric, decimal
    int scale = 0;
};
// "varchar(40)", "decimal(12,2)", "int": the kind, or an error text. Sizes left out are
// char(10), varchar(30), binary(8), varbinary(16), numeric(10,2).
std::string ParseColumnKind(const std::string& text, ColumnKind& kind);
bool IsNumericKind(const ColumnKind& kind);
ColumnDef KindColumn(const std::string& name, const ColumnKind& kind, const ServerKind& server);

// The columns of generated tables: each table draws its count from min .. max (the first
// column an int serial id, the others of random datatypes), unless kinds are given: then
// every table has exactly those columns in that order.
struct GeneratedColumns {
    int min = 8;
    int max = 8;
    std::vector<ColumnKind> kinds;
};

std::vector<TableDef> SampleSchema(const ServerKind& server, const Owner& other);
std::vector<TableDef> GeneratedSchema(const ServerKind& server, Rng& rng, int tables,
                                      const GeneratedColumns& columns, const std::vector<Owner>& owners);
std::vector<TableDef> DemoSchema(const ServerKind& server);

// The system tables of a database, type "S ": sysobjects (1), sysindexes (2), syscolumns (3),
// syslogs (8), sysusers (10) and, from version 1100, syspartitions (28). Their pages hold
// rows of these layouts describing the database's own catalog.
namespace systable {
constexpr int32_t kSysObjects = 1;
constexpr int32_t kSysIndexes = 2;
constexpr int32_t kSysColumns = 3;
constexpr int32_t kSysLogs = 8;
constexpr int32_t kSysUsers = 10;
constexpr int32_t kSysPartitions = 28;
}  // namespace systable
std::vector<TableDef> SystemTables(const ServerKind& server);

// Object ids of user tables as the servers hand them out (large, spread out).
int32_t UserTableId(int index);

}  // namespace mkimage
