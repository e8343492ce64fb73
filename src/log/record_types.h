// The kinds of log record: one table of type codes with the name shown in the log
// listing, whether the filtered view ("View filtered log") keeps the kind, and how the
// transaction assembly treats it. Every reader of log records dispatches on this table.
#pragma once

#include <cstdint>

// Type codes that the program interprets.
namespace logtype {
inline constexpr uint8_t kBeginXact = 0;
inline constexpr uint8_t kInsert = 4;
inline constexpr uint8_t kDelete = 5;
inline constexpr uint8_t kInsind = 6;
inline constexpr uint8_t kModify = 9;
inline constexpr uint8_t kInoop = 11;
inline constexpr uint8_t kAlloc = 13;
inline constexpr uint8_t kCheckpoint = 17;
inline constexpr uint8_t kSysindexesChange = 25;
inline constexpr uint8_t kEndXact = 30;
inline constexpr uint8_t kProcExec = 43;
inline constexpr uint8_t kLastNamed = 56;  // every code above is "unrecognized xact"
}  // namespace logtype

// What the transaction assembly does with a kind of record.
enum class AssemblyRole : uint8_t {
    Ignored,
    BeginsTransaction,   // beginxact
    InsertsRow,          // insert: the row image is in the record
    DeletesRow,          // delete: the row image is in the record
    InsertsRowFromPage,  // insind: the row is read from the data page the record names
    EndsTransaction,     // endxact
    NamesTransaction,    // stored procedure begin exec: "sp:" + the procedure name
};

struct RecordTypeInfo {
    const char* name;   // the text of the log listing
    bool listed;        // kept by the filtered view
    AssemblyRole role;  // handled by the transaction assembly
};

// The entry of a code; codes above 56 share the "unrecognized xact" entry.
const RecordTypeInfo& RecordType(uint8_t code);

// The name of a code (0 .. 255).
const char* RecordTypeName(uint8_t code);
// 1 for the kinds that the filtered view keeps, else 0.
int IsListedType(uint8_t code);
