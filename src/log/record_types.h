// The kinds of log record: one table of type codes with the name shown in the log
// listing, whether the filtered view ("View filtered log") keeps the kind, how the
// transaction assembly and the filtered listing of a report treat it, and the functions
// that parse its body (log_record.cpp) and describe it in the listings (log_listing.cpp).
// Every reader of log records dispatches on this table.
#pragma once

#include "pages/log_format.h"

#include <cstdint>
#include <string>

class cLogRecord;
struct cParsedRecord;
struct DescribeContext;
class RecordFields;
struct ServerDialect;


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

// What the filtered listing of a report does with a kind of record.
enum class ListingRole : uint8_t {
    Plain,         // its line prefix only
    BeginsBlock,   // beginxact: a transaction's block starts when it meets the criteria
    ChangesTable,  // a row change: listed when it changes a table of the criteria
    Detail,        // alloc, checkpoint, sysindexes change: listed with its detail
    EndsBlock,     // endxact: the block is written when it meets the criteria
};

// Reads the body of a record whose header has been read (log_record.h, ParseBody).
using RecordBodyParser = void (*)(cParsedRecord& out, RecordFields& fields, const cLogRecord& header,
                                  const ServerDialect& dialect);
// Appends the text that follows the line prefix (log_listing.h, the Describe functions).
using RecordDescriber = void (*)(const DescribeContext& context, const cParsedRecord& record, std::string& out);

struct RecordTypeInfo {
    const char* name;           // the text of the log listing
    bool listed;                // kept by the filtered view
    AssemblyRole role;          // handled by the transaction assembly
    ListingRole listing;        // handled by the filtered listing
    RecordBodyParser parse;     // null: only the header is read
    RecordDescriber describe;   // null: nothing follows the line prefix
};

// The entry of a code; codes above 56 share the "unrecognized xact" entry.
const RecordTypeInfo& RecordType(uint8_t code);

// The name of a code (0 .. 255).
const char* RecordTypeName(uint8_t code);
// 1 for the kinds that the filtered view keeps, else 0.
int IsListedType(uint8_t code);
