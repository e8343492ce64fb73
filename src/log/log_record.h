// Log records: the rows of a syslogs page (object id 8), parsed once into plain views
// that the page listing, the filtered listing and the transaction assembly all read.
//
// Record header (offsets from the record's first byte, the address its slot gives;
// multi-byte values through the byte-order accessors):
//
//   OFFSET  SIZE  FIELD          DESCRIPTION
//   0       1     -              not interpreted
//   1       1     row number     the record's own slot number (unsigned)
//   2       1     type           record type code (log/record_types.h)
//   3       1     tail length    bytes left out when the end of a transaction name is found
//   4       4     xactid page    page of the transaction's beginxact record (signed)
//   8       2     xactid row     row of that record (signed)
//   10      2     -              not interpreted
//   12      2     length         record length in bytes (signed)
//   14      2     -              not interpreted
//   16      ...   body           by type, below
//
// Body fields read (datetime: 4-byte day number, then 4-byte time of day in 1/300 s):
//
//   TYPE                 OFFSET  SIZE  FIELD
//   0 beginxact          16      2     suid (server user id of the login)
//                        18      2     uid (database user id)
//                        20      2     spid
//                        36      8     start time
//                        52      2     name flags: 0x0004 = the name length is a byte
//                        54      <=67  transaction name, not terminated
//                        121+a   1     name length when flag 0x0004 is set (a: name adjustment)
//   4, 5, 6, 9, 11       16      4     doampg: the table's key (catalog doampg)
//   (row changes)        20      4     data page of the row
//                        28      2     old timestamp, high 16 bits
//                        32      4     old timestamp, low 32 bits
//                        36      2     new timestamp, high 16 bits
//                        40      4     new timestamp, low 32 bits
//                        44/48   ...   row image (48 from server version 1100 on)
//   6 insind             44/48   4     data page of the inserted row
//                        48/52   2     its row number on that page
//   13 alloc             16      4     page
//                        28      4     object id
//                        32      4     timestamp, low 32 bits
//                        80      4     OAM page
//   17 checkpoint        20      8     checkpoint time
//   25 sysindexes change 16      4     object id
//                        68      4     old value ("was")
//                        72      4     new value ("is")
//   30 endxact           16      8     end time
//                        24      2     outcome: 0 aborted, 2 committed, others unrecognized
//   43 proc begin exec   16      2     procedure name length
//                        28      <=30  procedure name, not terminated
//
// The transaction id (xactid) is the page and row of the transaction's beginxact record;
// every record of the transaction carries it.
//
// Every field is checked against the 2048 bytes of the page before it is read: a record
// whose header or interpreted fields would leave the page is a bad record, and no byte
// outside the page is ever read. The views hold values, not addresses, so they stay valid
// after the page buffer is reused.
#pragma once

#include "log/record_types.h"
#include "pages/server_dialect.h"
#include "server/binding.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class cPage;
class cDbObject;
class cDbObjectArray;
class cXact;
class cXactArray;

inline constexpr int kMaxTransactionName = 67;
inline constexpr int kMaxProcedureName = 30;
inline constexpr uint16_t kNameLengthInByte = 0x0004;

// The header of a record, and the base of every view.
class cLogRecord {
public:
    virtual ~cLogRecord() = default;

    int offset = 0;          // the record's offset from the start of its page
    int slot = 0;            // the slot through which it was reached
    uint8_t rowNumber = 0;   // header byte 1
    uint8_t type = 0;
    uint8_t tailLength = 0;
    int32_t xactPage = 0;
    int16_t xactRow = 0;
    int16_t length = 0;

    // The row number byte names the slot it was reached through.
    bool RowNumberMatches() const { return rowNumber == static_cast<uint8_t>(slot); }
};

// Type 0.
class cBeginXactRecord : public cLogRecord {
public:
    int16_t suid = 0;
    int16_t uid = 0;
    int16_t spid = 0;
    dblib::DateTime start{};
    uint16_t nameFlags = 0;
    int nameLength = 0;  // NameLength's result
    std::string name;    // the name bytes up to the first zero byte; empty when nameLength is negative

    // Length in bytes of the transaction name (may be negative): the byte at 121 + name
    // adjustment when flag 0x0004 is set, else length - tail length - adjustment - 54;
    // at most 67, and never past the last byte before the tail.
    int NameLength() const { return nameLength; }
    // 1 and the name, or 0 and an empty text when NameLength is negative.
    int TransactionName(std::string& out) const;
    // 0 when the list's first entry is -5 (any user); else the index of the first entry
    // equal to the suid (sign-extended); else -1.
    int UserIndex(const std::vector<long>& suids) const;
};

// Types 4, 5, 9 and 11; 6 through cInsindRecord.
class cRowChangeRecord : public cLogRecord {
public:
    int32_t doampg = 0;
    int32_t page = 0;
    uint16_t oldTsHigh = 0;
    uint32_t oldTsLow = 0;
    uint16_t newTsHigh = 0;
    uint32_t newTsLow = 0;
    // Where the row image begins on the log page (cPage::RowData), as an offset from
    // the page's start, when the read-ahead of a walk has looked: -1 when the record
    // holds none; kRowDataUnknown when nobody looked (the parse itself does not).
    static constexpr int16_t kRowDataUnknown = -2;
    int16_t rowData = kRowDataUnknown;

    // The user table that the record's doampg names (UserTableOfKey) when the
    // transaction array holds the record's transaction, which goes into xact. No table:
    // null, xact untouched. A table without a transaction: null, xact set to null.
    cDbObject* FindObjectAndXact(cDbObjectArray& objects, cXactArray& xacts, cXact*& xact) const;
};

// Type 6: the row is read from the data page, not from the record.
class cInsindRecord : public cRowChangeRecord {
public:
    int32_t dataPage = 0;
    int16_t dataRow = 0;

    int32_t DataPage() const { return dataPage; }
    int16_t DataRow() const { return dataRow; }
};

// Type 30.
class cEndXactRecord : public cLogRecord {
public:
    dblib::DateTime end{};
    int16_t outcome = 0;  // 0 aborted, 2 committed
};

// Type 43.
class cProcExecRecord : public cLogRecord {
public:
    int16_t nameLength = 0;  // as stored
    std::string procedure;   // at most 30 bytes, up to the first zero byte; empty for a negative length
};

// Type 13.
class cAllocRecord : public cLogRecord {
public:
    int32_t page = 0;
    int32_t objectId = 0;
    uint32_t timestamp = 0;
    int32_t oampg = 0;
};

// Type 17.
class cCheckpointRecord : public cLogRecord {
public:
    dblib::DateTime time{};
};

// Type 25.
class cSysindexesRecord : public cLogRecord {
public:
    int32_t objectId = 0;
    int32_t was = 0;
    int32_t is = 0;
};

enum class RecordStatus {
    NoRecord,  // the slot holds no record
    Bad,       // the header or an interpreted field would leave the page
    Ok,
};

// A slot of a log page, parsed. The view is the most specific class for the record's
// type (a plain cLogRecord for the types whose body is not read); a bad record whose
// header fits keeps its header as a plain cLogRecord.
struct cParsedRecord {
    RecordStatus status = RecordStatus::NoRecord;
    std::variant<std::monostate, cLogRecord, cBeginXactRecord, cRowChangeRecord, cInsindRecord,
                 cEndXactRecord, cProcExecRecord, cAllocRecord, cCheckpointRecord, cSysindexesRecord>
        view;

    bool ok() const { return status == RecordStatus::Ok; }
    // The header, or null when the slot holds no record or the header leaves the page.
    // (Not on a temporary: the pointers point into the parsed record.)
    const cLogRecord* Header() const&;
    const cLogRecord* Header() const&& = delete;
    // The view of that class, or null (RowChange also gives an insind record's view).
    template <class T>
    const T* As() const& { return std::get_if<T>(&view); }
    template <class T>
    const T* As() const&& = delete;
    const cRowChangeRecord* RowChange() const&;
    const cRowChangeRecord* RowChange() const&& = delete;
};

// The key -1 names no table: the catalog's lookups by key give their list's first entry
// for it, whatever that entry is.
inline constexpr int32_t kNoTableKey = -1;

// The user table (its own entry: type 'U', index id 0 or 1) that a row change's key
// names, or null: for -1 and for a key that names no user table of the list.
cDbObject* UserTableOfKey(cDbObjectArray& objects, int32_t doampg);

// Parses the record of slot n of a log page in the server's dialect.
cParsedRecord ParseLogRecord(const cPage& page, int n, const ServerDialect& dialect = CurrentDialect());

// The body parser of the record table (record_types.cpp) for the kinds whose view is
// View: makes out.view that view with the header and reads the body into it; a field that
// would leave the page makes the record bad and leaves the plain header in the view. Made for
// every view class above.
class RecordFields;
template <class View>
void ParseBody(cParsedRecord& out, RecordFields& fields, const cLogRecord& header, const ServerDialect& dialect);

// Where the row image of a row change begins in its record: 44, or 48 from 1100 on.
inline int RowImageOffset(int32_t serverVersion) { return ServerDialect{serverVersion}.RowImageOffset(); }
