// Log records as the servers write them into syslogs pages. Every record starts with a
// 16-byte header:
//
//   offset  width  field
//   0       1      zero
//   1       1      row number: the record's own slot on its log page
//   2       1      record type
//   3       1      tail length (bytes at the end that are not part of a transaction name)
//   4       4      xactid page: page of the transaction's beginxact record
//   8       2      xactid row: slot of the transaction's beginxact record
//   10      2      zero
//   12      2      record length
//   14      2      zero
//
// Bodies by type (offsets from the start of the record; R = 44 below version 1100, 48 from
// 1100 on):
//   0  beginxact   16 suid(2) 18 uid(2) 20 spid(2) 36 start datetime(8) 52 name flags(2)
//                  54 name. Flags bit 0x0004: the name length is the byte at 121 + adj,
//                  record length 122 + adj + tail; else the length is record length - tail
//                  - adj - 54. adj is the vendor's name adjustment (Microsoft below 600: 1,
//                  Sybase below 1100: 3, else 0); its bytes ('~') follow the name, the tail
//                  ('^') comes last.
//   4  insert, 5 delete, 9 modify
//                  16 doampg(4) 20 data page(4) 24 slot(2) 28 old ts high(2) 32 old ts low(4)
//                  36 new ts high(2) 40 new ts low(4), R: the row image
//   6  insind      as insert, but at R: data page(4), R + 4: slot(2) instead of the image
//   10 noop        4 body bytes
//   11 inoop       16 doampg(4) 20 page(4) 32: an 8-byte index row
//   13 alloc       16 page(4) 28 objid(4) 32 ts low(4) 80 oampg(4)
//   17 checkpoint  20 datetime(8)
//   25 sysindexes change  16 objid(4) 68 old value(4) 72 new value(4)
//   30 endxact     16 end datetime(8) 24 outcome(2): 0 rolled back, 2 committed
//   32 direct insert text  16 doampg(4) 20 text page(4) 24 length(2) 28 the first bytes
//   43 stored procedure begin  16 name length(2) 28 name
//   57..255 unrecognized: a few body bytes
// Datetimes are a day number and 1/300-second ticks, 4 bytes each, each in page order.
#pragma once

#include "byte_order.h"
#include "server_time.h"

#include <cstdint>
#include <string>

namespace mkimage {

namespace rectype {
constexpr int kBegin = 0;
constexpr int kInsert = 4;
constexpr int kDelete = 5;
constexpr int kInsind = 6;
constexpr int kModify = 9;
constexpr int kNoop = 10;
constexpr int kInoop = 11;
constexpr int kAlloc = 13;
constexpr int kCheckpoint = 17;
constexpr int kSysindexes = 25;
constexpr int kEnd = 30;
constexpr int kTextInsert = 32;
constexpr int kProcBegin = 43;
}  // namespace rectype

constexpr int kMaxRecord = 2014;  // a page's row space less one slot

struct LogRecord {
    uint8_t bytes[kMaxRecord];
    int length = 16;
    int type = 0;
    // The chain fills in the xactid with the record's own position (beginxact, checkpoint).
    bool selfXact = false;
};

struct RowChangeFields {
    int32_t doampg = 0;
    int32_t page = 0;
    int slot = 0;
    uint64_t oldTs = 0;
    uint64_t newTs = 0;
};

struct BeginFields {
    int16_t suid = 0;
    int16_t uid = 0;
    int16_t spid = 0;
    ServerTime start;
    std::string name;
    bool lengthByte = false;   // flag 0x0004 form
    uint16_t otherFlags = 0;   // further flag bits (never 0x0004)
    int tail = 0;
    int adjustment = 0;
};

class RecordEncoder {
public:
    RecordEncoder(ByteOrder order, bool rowImageAt48) : order_(order), at48_(rowImageAt48) {}

    int RowImageOffset() const { return at48_ ? 48 : 44; }

    void Begin(LogRecord& r, const BeginFields& f) const;
    void RowChange(LogRecord& r, int type, int32_t xpage, int xrow, const RowChangeFields& f, const uint8_t* row,
                   int rowLength) const;
    void Insind(LogRecord& r, int32_t xpage, int xrow, const RowChangeFields& f) const;
    void End(LogRecord& r, int32_t xpage, int xrow, const ServerTime& t, int outcome) const;
    void ProcBegin(LogRecord& r, int32_t xpage, int xrow, const std::string& name) const;
    void Noop(LogRecord& r, int32_t xpage, int xrow) const;
    void Inoop(LogRecord& r, int32_t xpage, int xrow, int32_t doampg, int32_t page) const;
    void Alloc(LogRecord& r, int32_t xpage, int xrow, int32_t page, int32_t objid, uint64_t ts, int32_t oampg) const;
    void Checkpoint(LogRecord& r, const ServerTime& t) const;
    void Sysindexes(LogRecord& r, int32_t xpage, int xrow, int32_t objid, int32_t was, int32_t is) const;
    void TextInsert(LogRecord& r, int32_t xpage, int xrow, int32_t doampg, int32_t textPage, const std::string& text) const;
    void Unknown(LogRecord& r, int32_t xpage, int xrow, int type, const uint8_t* body, int bodyLength) const;

    void PutTime(uint8_t* p, const ServerTime& t) const;

private:
    void Header(LogRecord& r, int type, int32_t xpage, int xrow, int length, int tail = 0) const;
    ByteOrder order_;
    bool at48_;
};

}  // namespace mkimage
