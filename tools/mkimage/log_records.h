// Log records as the servers write them into syslogs pages. The record header and the
// bodies the program reads are laid out in the reader's table (src/log/log_record.h; the
// row-image offsets R = 44, 48 from version 1100 on, in src/pages/log_format.h); this
// writer keeps its own constants, so that a fault in the reader's table shows as a
// difference from the ground truth. What the writer puts where the reader looks at
// nothing:
//   - header bytes 0, 10 and 11, 14 and 15 are zero;
//   - beginxact: the vendor's name adjustment bytes ('~') follow the name and the tail
//     ('^') comes last; with flag 0x0004 the record is 122 + adjustment + tail bytes long;
//   - a row change's slot (2 bytes at 24);
//   - 10 noop: 4 body bytes; 11 inoop: an 8-byte index row at 32;
//   - 32 direct insert text: 16 doampg(4) 20 text page(4) 24 length(2) 28 the first bytes;
//   - 57..255 unrecognized: a few body bytes.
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
