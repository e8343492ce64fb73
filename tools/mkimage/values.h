// Column values: drawing them, writing their bytes as a page stores them (in the server's
// byte order), their native bytes (what DB-Library's dbconvert takes as the source on a
// little-endian machine) and a readable text.
//
// Bytes of one value, by datatype (page order = the server's byte order):
//   char, varchar          the characters; a fixed char is padded with blanks to its length
//   binary, varbinary      the bytes; a fixed binary is padded with zero bytes
//   tinyint                1 byte
//   smallint, int, intn    2 or 4 bytes, page order
//   bit                    one bit of a byte shared by up to eight bit columns
//   real, float, floatn    the IEEE bytes (4 or 8), page order
//   money                  8 bytes: high 32 bits, then low 32 bits of the amount in
//                          1/10000 units, each half in page order
//   smallmoney             4 bytes: the amount in 1/10000 units, page order
//   datetime               8 bytes: day number since 1900-01-01, then 1/300-second ticks,
//                          each half in page order
//   smalldatetime          4 bytes: day number, then minutes of the day, 2 bytes each
//   numeric, decimal       NumericBytes(prec) bytes: a sign byte (1 = negative) and the
//                          magnitude big-endian, in either byte order (not swapped)
//   text, image            a 16-byte pointer: first text page (4 bytes, page order),
//                          4 zero bytes, the text page's timestamp (2 + 4 bytes, page
//                          order), 2 zero bytes
//
// Native bytes are the same encoding in little-endian order, except: numeric and decimal
// get their precision and scale bytes in front (DBNUMERIC: precision, scale, sign,
// magnitude), and text and image give only the 4-byte page number (they convert as int).
#pragma once

#include "byte_order.h"
#include "schema.h"
#include "server_time.h"

#include <cstdint>
#include <map>
#include <string>

namespace mkimage {

struct Value {
    bool null = false;
    int64_t i = 0;           // integers, bit, money and smallmoney (1/10000), minutes, text page
    double f = 0;            // real, float
    ServerTime time;         // datetime; smalldatetime: days here, minutes in i
    unsigned __int128 magnitude = 0;  // numeric and decimal
    bool negative = false;            // numeric and decimal
    std::string bytes;       // char and binary contents (unpadded); text and image contents
    uint64_t textTimestamp = 0;

    static Value Number(int64_t v) {
        Value x;
        x.i = v;
        return x;
    }
    static Value Text(std::string s) {
        Value x;
        x.bytes = std::move(s);
        return x;
    }
    static Value Time(const ServerTime& t) {
        Value x;
        x.time = t;
        return x;
    }
    static Value Null() {
        Value x;
        x.null = true;
        return x;
    }
};

struct ValueContext {
    int64_t serial = 0;      // the next value of a Serial column
    ServerTime now;          // dates of RecentDate columns lie before it
    int64_t keyRange = 100;  // Quantity columns take 1 .. keyRange
    int64_t lineNumber = 1;  // the value of a LineNumber column
    // Keys the transaction inserted last, by table: what a latest reference takes first.
    const std::map<std::string, int64_t>* ownKeys = nullptr;
};

Value DrawValue(const ColumnDef& column, Rng& rng, const ValueContext& ctx);

// Writes the stored bytes of a non-null value (bit columns excluded) and returns their
// number: the column's length for fixed columns, the value's length for variable ones.
size_t EncodeValue(const ColumnDef& column, const Value& v, ByteOrder order, uint8_t* out);
// Lower-case hex of the native bytes (empty for NULL).
std::string NativeHex(const ColumnDef& column, const Value& v);
std::string ReadableValue(const ColumnDef& column, const Value& v);

std::string Hex(const uint8_t* p, size_t n);
inline std::string Hex(const std::string& s) { return Hex(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

}  // namespace mkimage
