// Log records, byte for byte: the generator's encoder against layouts spelled out here.
#include "image_reader.h"

#include "mkimage/log_chain.h"
#include "mkimage/log_records.h"

#include <gtest/gtest.h>

using namespace mkimage;
using mkimage_test::Bytes;
using mkimage_test::HexOf;

namespace {

// Expected records are written as consecutive fields, so a field's offset is the sum of the sizes
// before it; a part of the wrong size shifts everything after it.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes Fill(size_t n, char c) { return Bytes(n, static_cast<uint8_t>(c)); }
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Takes exactly the r.length bytes in use, so comparing the hex also compares the record's length.
Bytes Of(const LogRecord& r) { return Bytes(r.bytes, r.bytes + r.length); }

struct BeginCase {
    const char* what;
    ByteOrder order;
    BeginFields fields;
    Bytes expected;
};

// The name starts at 54 in both forms. Without the length byte its length has to be worked out
// from the rest: 62 - 54 - adjustment 3 - tail 2 = 3 for "abc". With it, the name area is filled
// up to offset 122, where the length itself stands.
TEST(MkimageRecords, BeginxactInBothNameForms) {
    BeginFields computed;
    computed.suid = 3;
    computed.uid = 4;
    computed.spid = 12;
    // The nonzero bytes in each half differ from one another, so a swapped byte order or exchanged
    // halves would show in the hex.
    computed.start = {0x8ACE, 0x1E240};
    computed.name = "abc";
    computed.tail = 2;
    computed.adjustment = 3;

    // Starts as a copy, so suid, uid, spid and start time are the same in both cases and only the
    // name form and byte order change them.
    BeginFields byteForm = computed;
    byteForm.name = "xy";
    byteForm.lengthByte = true;
    byteForm.tail = 0;
    byteForm.adjustment = 1;
    // Must be combined with the flag for the length byte, not replace it: 0x0004 and 0x0010 give
    // the expected 0x0014.
    byteForm.otherFlags = 0x0010;

    const std::vector<BeginCase> cases = {
        {"computed length, big-endian, Sybase below 1100", ByteOrder::Big, computed,
         Cat({{0x00, 0x00, 0x00, 0x02},  // -, row number (set by the chain), type 0, tail 2
              Zeros(8),                  // xactid page and row (the chain fills them in), 2 bytes
              {0x00, 0x3e}, Zeros(2),    // record length 62 = 54 + 3 + 3 + 2
              {0x00, 0x03, 0x00, 0x04, 0x00, 0x0c},  // suid, uid, spid
              Zeros(14),
              {0x00, 0x00, 0x8a, 0xce, 0x00, 0x01, 0xe2, 0x40},  // start: days, ticks
              Zeros(8),
              {0x00, 0x00},       // name flags
              Text("abc"),        // name at 54
              Fill(3, '~'),       // the name adjustment
              Fill(2, '^')})},    // the tail
        {"length byte, little-endian, Microsoft below 600", ByteOrder::Little, byteForm,
         Cat({{0x00, 0x00, 0x00, 0x00}, Zeros(8),
              {0x7b, 0x00}, Zeros(2),  // 123 = 122 + adjustment 1 + tail 0
              {0x03, 0x00, 0x04, 0x00, 0x0c, 0x00},
              Zeros(14),
              {0xce, 0x8a, 0x00, 0x00, 0x40, 0xe2, 0x01, 0x00},
              Zeros(8),
              {0x14, 0x00},            // 0x0004 and the other flag 0x0010
              Text("xy"),
              Fill(66, '~'),           // up to the length byte at 121 + 1
              {0x02}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordEncoder enc(c.order, false);
        LogRecord r;
        enc.Begin(r, c.fields);
        EXPECT_EQ(HexOf(Of(r)), HexOf(c.expected));
        // A begin record's xactid is its own position, which is unknown until LogChain::Append
        // places it. The encoder therefore leaves those bytes zero and sets this mark; the chain
        // test below checks the position that ends up there.
        EXPECT_TRUE(r.selfXact);
    }
}

// Probes (offset, bytes) of one encoded record.
struct Probe {
    int offset;
    Bytes bytes;
};
// Only the probed bytes, the type and the length are compared; a change to other bytes of the
// record goes unnoticed here.
struct BodyCase {
    const char* what;
    std::function<void(LogRecord&)> encode;
    int length;
    int type;
    std::vector<Probe> probes;
    // Must match the encoder the lambda uses, since it decides how the length field is read back:
    // a little-endian 52 read as big-endian would be 13312.
    bool big = true;
};

TEST(MkimageRecords, BodiesOfTheInterpretedTypes) {
    // The second argument selects the layout from 1100 on, which has four more bytes ahead of the
    // row image (48 instead of 44) and of the insind data page and row.
    const RecordEncoder big(ByteOrder::Big, false), little(ByteOrder::Little, false);
    const RecordEncoder big48(ByteOrder::Big, true), little48(ByteOrder::Little, true);
    // In order: the page expected at 16, the data page, the row, the old and the new timestamp. A
    // timestamp is split into a high part of two bytes and a low part of four, so 0x0002'00000010
    // is probed as 0002 at 28 and 00000010 at 32.
    RowChangeFields f{0x100, 0x1234, 5, 0x0002'00000010ull, 0x0002'00000011ull};
    // Four bytes, which makes the expected record lengths 44 + 4 = 48 and 48 + 4 = 52.
    const uint8_t row[] = {0x01, 0x05, 0xaa, 0xbb};
    const std::vector<BodyCase> cases = {
        {"insert, row image at 44 (below 1100)",
         [&](LogRecord& r) { big.RowChange(r, rectype::kInsert, 0x20, 3, f, row, 4); }, 48, 4,
         {{4, {0x00, 0x00, 0x00, 0x20, 0x00, 0x03}},
          {16, {0x00, 0x00, 0x01, 0x00}},               // doampg
          {20, {0x00, 0x00, 0x12, 0x34}},               // data page
          {28, {0x00, 0x02}}, {32, {0x00, 0x00, 0x00, 0x10}},  // old timestamp high, low
          {36, {0x00, 0x02}}, {40, {0x00, 0x00, 0x00, 0x11}},  // new timestamp high, low
          {44, {0x01, 0x05, 0xaa, 0xbb}}}},
        {"delete, row image at 48 (1100), little-endian",
         [&](LogRecord& r) { little48.RowChange(r, rectype::kDelete, 0x20, 3, f, row, 4); }, 52, 5,
         {{16, {0x00, 0x01, 0x00, 0x00}}, {20, {0x34, 0x12, 0x00, 0x00}}, {44, Zeros(4)}, {48, {0x01, 0x05, 0xaa, 0xbb}}}, false},
        {"insind below 1100: data page at 44, row at 48",
         [&](LogRecord& r) { big.Insind(r, 0x20, 3, f); }, 50, 6,
         {{20, {0x00, 0x00, 0x12, 0x34}}, {44, {0x00, 0x00, 0x12, 0x34}}, {48, {0x00, 0x05}}}},
        {"insind from 1100: data page at 48, row at 52",
         [&](LogRecord& r) { little48.Insind(r, 0x20, 3, f); }, 54, 6,
         {{48, {0x34, 0x12, 0x00, 0x00}}, {52, {0x05, 0x00}}}, false},
        {"endxact: end time at 16, outcome at 24",
         [&](LogRecord& r) { big.End(r, 0x20, 3, {0x8ACE, 0x1E240}, 2); }, 28, 30,
         {{16, {0x00, 0x00, 0x8a, 0xce, 0x00, 0x01, 0xe2, 0x40}}, {24, {0x00, 0x02}}}},
        {"stored procedure: length at 16, name at 28",
         [&](LogRecord& r) { little.ProcBegin(r, 0x20, 3, "sp_x"); }, 32, 43,
         {{4, {0x20, 0x00, 0x00, 0x00, 0x03, 0x00}}, {16, {0x04, 0x00}}, {28, Text("sp_x")}}, false},
        {"alloc: page 16, objid 28, timestamp 32, oampg 80",
         [&](LogRecord& r) { big.Alloc(r, 0x20, 3, 0x300, 0x01020304, 0x0009'0000000aull, 0x301); }, 84, 13,
         {{16, {0x00, 0x00, 0x03, 0x00}}, {28, {0x01, 0x02, 0x03, 0x04}}, {32, {0x00, 0x00, 0x00, 0x0a}},
          {80, {0x00, 0x00, 0x03, 0x01}}}},
        {"checkpoint: time at 20",
         [&](LogRecord& r) { little.Checkpoint(r, {1, 2}); }, 32, 17,
         {{20, {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}}}, false},
        {"sysindexes change: objid 16, was 68, is 72",
         [&](LogRecord& r) { big.Sysindexes(r, 0x20, 3, 77, 100, 200); }, 76, 25,
         {{16, {0x00, 0x00, 0x00, 0x4d}}, {68, {0x00, 0x00, 0x00, 0x64}}, {72, {0x00, 0x00, 0x00, 0xc8}}}},
        {"unknown type keeps its code and body",
         [&](LogRecord& r) {
             // This array is gone when the probes are read, so Unknown has to copy the body into
             // the record.
             const uint8_t body[] = {9, 8, 7, 6};
             big48.Unknown(r, 0x20, 3, 200, body, 4);
         },
         20, 200, {{2, {200}}, {16, {9, 8, 7, 6}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecord r;
        c.encode(r);
        // Has to stop the test on a mismatch, because the probes index the bytes by fixed offsets
        // and a shorter record would be read past its end.
        ASSERT_EQ(r.length, c.length);
        Bytes b = Of(r);
        EXPECT_EQ(b[2], c.type);
        EXPECT_EQ(mkimage_test::U16(&b[12], c.big), c.length) << "record length field";
        for (const Probe& p : c.probes)
            EXPECT_EQ(HexOf(&b[static_cast<size_t>(p.offset)], p.bytes.size()), HexOf(p.bytes)) << "at offset " << p.offset;
    }
}

// Appends one begin record and enough end records to spill onto a second page, then checks the
// pages the chain hands to its callback: records and slots of the first page, the links between
// the two, and the older copies of the first.
TEST(MkimageRecords, ChainNumbersRecordsAndLinksPages) {
    for (ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        const bool big = order == ByteOrder::Big;
        SpaceMap space;
        Clock clock;
        clock.ts = 100;
        std::vector<Bytes> finals, copies;
        // The first callback sorts the emitted pages into final ones and older copies. The second
        // says how many older copies a page gets by its index: two for page 0 and none for the
        // others, which is the count expected below.
        LogChain chain(
            order, space, clock,
            [&](const PageImage& p, int, bool final) { (final ? finals : copies).emplace_back(p.data(), p.data() + 2048); },
            [](int index) { return index == 0 ? 2 : 0; });
        RecordEncoder enc(order, true);
        LogRecord r;
        BeginFields f;
        f.name = "t";
        enc.Begin(r, f);
        // The begin record must be appended first, because its returned page and slot are the
        // transaction id that each end record carries.
        LogPosition begin = chain.Append(r);
        // Fill the first page and go on to the second.
        std::vector<LogPosition> ends;
        // At the 28 bytes checked above plus a 2-byte slot, 80 end records need 2400 bytes, more
        // than the 2016 a page has after its 32-byte header.
        for (int i = 0; i < 80; ++i) {
            enc.End(r, begin.page, begin.slot, {1, 1}, 2);
            ends.push_back(chain.Append(r));
        }
        // The last page is only partly filled, so it cannot become final until the chain is told
        // that no more records follow.
        chain.Finish();

        ASSERT_GE(finals.size(), 2u);
        const Bytes& first = finals[0];
        auto h = mkimage_test::ReadHeader(first, big);
        EXPECT_EQ(h.thispage, begin.page);
        EXPECT_EQ(h.objid, 8);
        // Zero means no neighbour. It cannot be mistaken for a log page, since page 0 holds the
        // allocation data.
        EXPECT_EQ(h.prevpage, 0);
        auto h2 = mkimage_test::ReadHeader(finals[1], big);
        EXPECT_EQ(h.nextpage, h2.thispage);
        EXPECT_EQ(h2.prevpage, h.thispage);
        EXPECT_GT(h2.timestamp, h.timestamp);
        // Slot n points at a record whose row number byte is n; records follow one another
        // from offset 32, 4-byte aligned; the begin record carries its own position.
        int expectOffset = 32;
        // nextrno is the number of records on the page, so the valid slots run from 0 to nextrno -
        // 1.
        for (int n = 0; n < h.nextrno; ++n) {
            int off = mkimage_test::SlotOffset(first, n, big);
            EXPECT_EQ(off, expectOffset);
            EXPECT_EQ(first[static_cast<size_t>(off) + 1], n);
            int len = mkimage_test::U16(&first[static_cast<size_t>(off) + 12], big);
            // The length field holds the unrounded length, and the next record starts at the
            // following multiple of 4: a record of 55 bytes takes 56, one of 28 takes 28.
            expectOffset += (len + 3) & ~3;
            EXPECT_EQ(mkimage_test::I32(&first[static_cast<size_t>(off) + 4], big), begin.page);
            EXPECT_EQ(mkimage_test::I16(&first[static_cast<size_t>(off) + 8], big), begin.slot);
        }
        EXPECT_EQ(h.freeoff, expectOffset);
        // The slot table takes two bytes per record from the end of the page downwards, so with 60
        // records the data may reach 1928 at most.
        EXPECT_LE(h.freeoff, 2048 - 2 * h.nextrno);
        // Two older copies of the first page: fewer records, smaller timestamps, no next page.
        ASSERT_EQ(copies.size(), 2u);
        // The bounds start at zero and move up with each copy, so the copies must come oldest
        // first, and even the oldest must hold a record.
        uint64_t prevTs = 0;
        int prevRows = 0;
        for (const Bytes& c : copies) {
            auto hc = mkimage_test::ReadHeader(c, big);
            EXPECT_EQ(hc.thispage, h.thispage);
            // An older copy shows the page while it was still the end of the chain, before the
            // second page was linked.
            EXPECT_EQ(hc.nextpage, 0);
            EXPECT_LT(hc.timestamp, h.timestamp);
            EXPECT_GT(hc.timestamp, prevTs);
            EXPECT_LT(hc.nextrno, h.nextrno);
            EXPECT_GT(hc.nextrno, prevRows);
            prevTs = hc.timestamp;
            prevRows = hc.nextrno;
        }
    }
}

}  // namespace
