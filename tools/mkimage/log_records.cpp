/*
 * Encodes each kind of log record into the fixed buffer of a LogRecord. Every encoder calls Header
 * first, which clears the record and sets the common fields, and then writes its body at fixed
 * offsets in the server's byte order. Body bytes that an encoder does not write therefore stay
 * zero. The row number, and the transaction id of records marked selfXact, are left for
 * LogChain::Append, which knows the position.
 */
#include "log_records.h"

#include <algorithm>
#include <cstring>

namespace mkimage {

void RecordEncoder::Header(LogRecord& r, int type, int32_t xpage, int xrow, int length, int tail) const {
    // Clears just the bytes of this record, so a LogRecord can be reused, and anything written
    // before Header is lost. It also means that selfXact must be set after this call, which resets
    // it.
    std::memset(r.bytes, 0, static_cast<size_t>(length));
    r.bytes[2] = static_cast<uint8_t>(type);
    r.bytes[3] = static_cast<uint8_t>(tail);
    Put32(r.bytes + 4, static_cast<uint32_t>(xpage), order_);
    Put16(r.bytes + 8, static_cast<uint32_t>(xrow), order_);
    Put16(r.bytes + 12, static_cast<uint32_t>(length), order_);
    r.length = length;
    r.type = type;
    r.selfXact = false;
}

void RecordEncoder::PutTime(uint8_t* p, const ServerTime& t) const {
    Put32(p, static_cast<uint32_t>(t.days), order_);
    Put32(p + 4, static_cast<uint32_t>(t.ticks), order_);
}

void RecordEncoder::Begin(LogRecord& r, const BeginFields& f) const {
    const int len = static_cast<int>(f.name.size());
    // The length byte form has a fixed size whatever the name: with a 5-byte name, adjustment 2
    // and tail 3 the record is 127 bytes, the name at 54 to 58, filler to 122, the length byte at
    // 123 and the tail from 124. The other form of the same record is 64 bytes long.
    const int length = f.lengthByte ? 122 + f.adjustment + f.tail : 54 + len + f.adjustment + f.tail;
    Header(r, rectype::kBegin, 0, 0, length, f.tail);
    r.selfXact = true;
    Put16(r.bytes + 16, static_cast<uint16_t>(f.suid), order_);
    Put16(r.bytes + 18, static_cast<uint16_t>(f.uid), order_);
    Put16(r.bytes + 20, static_cast<uint16_t>(f.spid), order_);
    PutTime(r.bytes + 36, f.start);
    // Bit 0x0004 follows lengthByte alone, so a stray bit in otherFlags cannot contradict the
    // layout chosen above.
    uint16_t flags = static_cast<uint16_t>((f.otherFlags & ~0x0004u) | (f.lengthByte ? 0x0004u : 0u));
    Put16(r.bytes + 52, flags, order_);
    std::memcpy(r.bytes + 54, f.name.data(), f.name.size());
    const int nameEnd = 54 + len;
    const int tailStart = length - f.tail;
    if (f.lengthByte) {
        // Filler up to the length byte, which sits adj bytes after offset 121.
        std::memset(r.bytes + nameEnd, '~', static_cast<size_t>(121 + f.adjustment - nameEnd));
        r.bytes[121 + f.adjustment] = static_cast<uint8_t>(len);
    } else {
        std::memset(r.bytes + nameEnd, '~', static_cast<size_t>(f.adjustment));
    }
    std::memset(r.bytes + tailStart, '^', static_cast<size_t>(f.tail));
}

namespace {
// Writes the fields that row changes and index inserts share. Each 48-bit timestamp is split into
// its high 16 bits and, four bytes on, its low 32 bits. The last field ends at byte 44, the
// smaller row image offset; with offset 48 the four bytes between stay zero.
void PutChangeFields(uint8_t* b, const RowChangeFields& f, ByteOrder o) {
    Put32(b + 16, static_cast<uint32_t>(f.doampg), o);
    Put32(b + 20, static_cast<uint32_t>(f.page), o);
    Put16(b + 24, static_cast<uint32_t>(f.slot), o);
    Put16(b + 28, static_cast<uint32_t>(f.oldTs >> 32), o);
    Put32(b + 32, static_cast<uint32_t>(f.oldTs), o);
    Put16(b + 36, static_cast<uint32_t>(f.newTs >> 32), o);
    Put32(b + 40, static_cast<uint32_t>(f.newTs), o);
}
}  // namespace

void RecordEncoder::RowChange(LogRecord& r, int type, int32_t xpage, int xrow, const RowChangeFields& f,
                              const uint8_t* row, int rowLength) const {
    const int at = RowImageOffset();
    Header(r, type, xpage, xrow, at + rowLength);
    PutChangeFields(r.bytes, f, order_);
    std::memcpy(r.bytes + at, row, static_cast<size_t>(rowLength));
}

void RecordEncoder::Insind(LogRecord& r, int32_t xpage, int xrow, const RowChangeFields& f) const {
    const int at = RowImageOffset();
    Header(r, rectype::kInsind, xpage, xrow, at + 6);
    PutChangeFields(r.bytes, f, order_);
    // The 6-byte image is the row's address, page then slot, repeating what the shared fields
    // already hold.
    Put32(r.bytes + at, static_cast<uint32_t>(f.page), order_);
    Put16(r.bytes + at + 4, static_cast<uint32_t>(f.slot), order_);
}

void RecordEncoder::End(LogRecord& r, int32_t xpage, int xrow, const ServerTime& t, int outcome) const {
    Header(r, rectype::kEnd, xpage, xrow, 28);
    PutTime(r.bytes + 16, t);
    Put16(r.bytes + 24, static_cast<uint32_t>(outcome), order_);
}

void RecordEncoder::ProcBegin(LogRecord& r, int32_t xpage, int xrow, const std::string& name) const {
    // Names are cut to 64 bytes, and the stored length is that of the cut name, so it always
    // matches the bytes that follow.
    const int len = static_cast<int>(std::min<size_t>(name.size(), 64));
    Header(r, rectype::kProcBegin, xpage, xrow, 28 + len);
    Put16(r.bytes + 16, static_cast<uint32_t>(len), order_);
    std::memcpy(r.bytes + 28, name.data(), static_cast<size_t>(len));
}

void RecordEncoder::Noop(LogRecord& r, int32_t xpage, int xrow) const { Header(r, rectype::kNoop, xpage, xrow, 20); }

void RecordEncoder::Inoop(LogRecord& r, int32_t xpage, int xrow, int32_t doampg, int32_t page) const {
    Header(r, rectype::kInoop, xpage, xrow, 40);
    Put32(r.bytes + 16, static_cast<uint32_t>(doampg), order_);
    Put32(r.bytes + 20, static_cast<uint32_t>(page), order_);
    Put32(r.bytes + 34, static_cast<uint32_t>(page), order_);  // index row: status(2), child page(4), key(2)
}

void RecordEncoder::Alloc(LogRecord& r, int32_t xpage, int xrow, int32_t page, int32_t objid, uint64_t ts,
                          int32_t oampg) const {
    Header(r, rectype::kAlloc, xpage, xrow, 84);
    Put32(r.bytes + 16, static_cast<uint32_t>(page), order_);
    Put32(r.bytes + 28, static_cast<uint32_t>(objid), order_);
    // Only the low 32 bits of the timestamp go into this record.
    Put32(r.bytes + 32, static_cast<uint32_t>(ts), order_);
    Put32(r.bytes + 80, static_cast<uint32_t>(oampg), order_);
}

void RecordEncoder::Checkpoint(LogRecord& r, const ServerTime& t) const {
    Header(r, rectype::kCheckpoint, 0, 0, 32);
    // A checkpoint belongs to no earlier transaction, so the zero xactid given to Header is
    // replaced by the record's own position on append.
    r.selfXact = true;
    PutTime(r.bytes + 20, t);
}

void RecordEncoder::Sysindexes(LogRecord& r, int32_t xpage, int xrow, int32_t objid, int32_t was, int32_t is) const {
    Header(r, rectype::kSysindexes, xpage, xrow, 76);
    Put32(r.bytes + 16, static_cast<uint32_t>(objid), order_);
    Put32(r.bytes + 68, static_cast<uint32_t>(was), order_);
    Put32(r.bytes + 72, static_cast<uint32_t>(is), order_);
}

void RecordEncoder::TextInsert(LogRecord& r, int32_t xpage, int xrow, int32_t doampg, int32_t textPage,
                               const std::string& text) const {
    const int n = static_cast<int>(std::min<size_t>(text.size(), 32));
    Header(r, rectype::kTextInsert, xpage, xrow, 28 + n);
    Put32(r.bytes + 16, static_cast<uint32_t>(doampg), order_);
    Put32(r.bytes + 20, static_cast<uint32_t>(textPage), order_);
    // Unlike ProcBegin, this stores the length of the whole text, capped to fit 16 bits, not of
    // the bytes kept: a 100-byte text gives a 60-byte record with 100 in this field.
    Put16(r.bytes + 24, static_cast<uint32_t>(std::min<size_t>(text.size(), 65535)), order_);
    std::memcpy(r.bytes + 28, text.data(), static_cast<size_t>(n));
}

void RecordEncoder::Unknown(LogRecord& r, int32_t xpage, int xrow, int type, const uint8_t* body, int bodyLength) const {
    Header(r, type, xpage, xrow, 16 + bodyLength);
    std::memcpy(r.bytes + 16, body, static_cast<size_t>(bodyLength));
}

}  // namespace mkimage
