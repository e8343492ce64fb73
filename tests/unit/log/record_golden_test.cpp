// One log record of every kind the program reads, spelled out byte by byte beside the
// layout it checks (src/log/log_record.h), parsed in the dialect given: no program-wide
// state is read or reset. Big-endian records come from Sybase servers, little-endian ones
// from Sybase and Microsoft servers of other versions, so both byte orders and both
// row-image offsets (44, 48 from version 1100 on) are read.
#include "log/log_record.h"
#include "pages/page.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

const ServerDialect kSybase1100{1100, false, true, 0};  // big-endian, row images at 48
const ServerDialect kSybase1000{1000, false, false, 3}; // little-endian, at 44
const ServerDialect kMicrosoft600{600, true, false, 0};  // little-endian, at 44

// The bytes of a hexadecimal text; blanks, "|" and line ends only separate.
std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Log page 500 (objid 8) of the dialect's byte order holding the record at offset 32 in
// slot 0.
cPage LogPageWith(const std::vector<uint8_t>& record, const ServerDialect& dialect)
{
    cPage page;
    uint8_t* p = page.Buffer();
    const auto put = [&](int at, uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (dialect.bigEndian ? width - 1 - i : i);
            p[at + i] = static_cast<uint8_t>(value >> shift);
        }
    };
    put(0, 500, 4);                  // thispage
    put(12, 8, 4);                   // objid: syslogs
    put(20, 1, 2);                   // nextrno
    put(26, 32 + static_cast<uint32_t>(record.size()), 2);  // freeoff
    std::copy(record.begin(), record.end(), p + 32);
    put(2046, 32, 2);                // slot 0
    return page;
}

// Parses slot 0; the record must be whole.
cParsedRecord Parse(const cPage& page, const ServerDialect& dialect)
{
    cParsedRecord r = ParseLogRecord(page, 0, dialect);
    EXPECT_TRUE(r.ok());
    return r;
}

TEST(RecordGoldenTest, BeginXact)
{
    // Sybase 11, big-endian; name length from the record length (no flag 0x0004):
    // 59 - tail 0 - adjustment 0 - 54 = 5.
    const auto bytes = Hex(
        "00 00 00 00 | 000001f4 | 0000 | 0000 | 003b | 0000"  //  0 header: type 0, xactid (500, 0), length 59
        "000a | 0005 | 0007"                                  // 16 suid 10, 18 uid 5, 20 spid 7
        "0000 00000000 00000000 00000000"                     // 22 .. 35
        "00008a66 00a4cb80"                                   // 36 start: day 35430, 10:00:00 (10,800,000 ticks)
        "00000000 00000000"                                   // 44 .. 51
        "0000"                                                // 52 name flags
        "74 5f 6f 6e 65");                                    // 54 "t_one"
    const cPage page = LogPageWith(bytes, kSybase1100);
    const cParsedRecord r = Parse(page, kSybase1100);
    const auto* b = r.As<cBeginXactRecord>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->type, 0);
    EXPECT_EQ(b->offset, 32);
    EXPECT_EQ(b->xactPage, 500);
    EXPECT_EQ(b->xactRow, 0);
    EXPECT_EQ(b->length, 59);
    EXPECT_EQ(b->suid, 10);
    EXPECT_EQ(b->uid, 5);
    EXPECT_EQ(b->spid, 7);
    EXPECT_EQ(b->start.days, 35430);
    EXPECT_EQ(b->start.ticks, 10800000);
    EXPECT_EQ(b->nameFlags, 0);
    EXPECT_EQ(b->NameLength(), 5);
    EXPECT_EQ(b->name, "t_one");
    EXPECT_TRUE(b->RowNumberMatches());
}

TEST(RecordGoldenTest, BeginXactWithItsNameLengthInAByte)
{
    // Sybase 10, little-endian, adjustment 3: flag 0x0004 puts the length in the byte at
    // 121 + 3.
    std::vector<uint8_t> bytes = Hex(
        "00 00 00 00 | f4010000 | 0300 | 0000 | 7d00 | 0000"  //  0 type 0, xactid (500, 3), length 125
        "0100 | 0100 | 0200");                                // 16 suid 1, uid 1, spid 2
    bytes.resize(52, 0);
    const auto flags = Hex("0400 | 61 62 63");                // 52 flags 0x0004, 54 "abc"
    bytes.insert(bytes.end(), flags.begin(), flags.end());
    bytes.resize(124, 0x7e);
    bytes.push_back(3);                                       // 124 the name's length
    const cParsedRecord r = Parse(LogPageWith(bytes, kSybase1000), kSybase1000);
    const auto* b = r.As<cBeginXactRecord>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->xactRow, 3);
    EXPECT_EQ(b->nameFlags, kNameLengthInByte);
    EXPECT_EQ(b->NameLength(), 3);
    EXPECT_EQ(b->name, "abc");
}

// insert, delete, modify and inoop share the row change's body; the row image (and
// RowData) follows at the dialect's offset.
TEST(RecordGoldenTest, RowChanges)
{
    struct Case {
        const char* what;
        ServerDialect dialect;
        std::string bytes;
        uint8_t type;
        int32_t doampg, page;
        int rowData;  // offset of RowData in the page
    };
    const Case cases[] = {
        {"insert, Sybase 10", kSybase1000,
         "00 00 04 00 | f4010000 | 0200 | 0000 | 2f00 | 0000"  //  0 type 4, xactid (500, 2), length 47
         "d2040000 | 58020000 | 0300 | 0000"                   // 16 doampg 1234, 20 page 600, 24 slot
         "0100 | 0000 | 10000000"                              // 28 old ts high 1, 32 old ts low 0x10
         "0200 | 0000 | 20000000"                              // 36 new ts high 2, 40 new ts low 0x20
         "01 02 03",                                           // 44 row image
         4, 1234, 600, 32 + 44},
        {"delete, Microsoft 6.0", kMicrosoft600,
         "00 00 05 00 | f4010000 | 0200 | 0000 | 2f00 | 0000"
         "d2040000 | 58020000 | 0300 | 0000"
         "0100 | 0000 | 10000000"
         "0200 | 0000 | 20000000"
         "01 02 03",
         5, 1234, 600, 32 + 44},
        {"modify, Sybase 11", kSybase1100,
         "00 00 09 00 | 000001f4 | 0002 | 0000 | 0033 | 0000"  //  0 type 9, length 51
         "000004d2 | 00000258 | 0003 | 0000"
         "0001 | 0000 | 00000010"
         "0002 | 0000 | 00000020"
         "00000000"                                            // 44 the 4 bytes before the image from 1100 on
         "01 02 03",                                           // 48 row image
         9, 1234, 600, 32 + 48},
        {"inoop, Sybase 11", kSybase1100,
         "00 00 0b 00 | 000001f4 | 0002 | 0000 | 0033 | 0000"  //  0 type 11
         "000004d2 | 00000258 | 0003 | 0000"
         "0001 | 0000 | 00000010"
         "0002 | 0000 | 00000020"
         "00000000 01 02 03",
         11, 1234, 600, 32 + 32},                              // an inoop's image follows at 32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cPage page = LogPageWith(Hex(c.bytes), c.dialect);
        const cParsedRecord r = Parse(page, c.dialect);
        const cRowChangeRecord* change = r.RowChange();
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(r.As<cInsindRecord>(), nullptr);
        EXPECT_EQ(change->type, c.type);
        EXPECT_EQ(change->xactPage, 500);
        EXPECT_EQ(change->xactRow, 2);
        EXPECT_EQ(change->doampg, c.doampg);
        EXPECT_EQ(change->page, c.page);
        EXPECT_EQ(change->oldTsHigh, 1);
        EXPECT_EQ(change->oldTsLow, 0x10u);
        EXPECT_EQ(change->newTsHigh, 2);
        EXPECT_EQ(change->newTsLow, 0x20u);
        const uint8_t* data = page.RowData(0, c.dialect);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data - page.Buffer(), c.rowData);
    }
}

TEST(RecordGoldenTest, InsindNamesItsDataPageAfterTheRowChange)
{
    // Sybase 11, big-endian: the data page and row sit where the row image would (48).
    const auto bytes = Hex(
        "00 00 06 00 | 000001f4 | 0004 | 0000 | 0036 | 0000"  //  0 type 6, xactid (500, 4), length 54
        "000004d2 | 00000258 | 0000 | 0000"                   // 16 doampg 1234, 20 page 600
        "0000 | 0000 | 00000011"                              // 28, 32 old ts
        "0000 | 0000 | 00000022"                              // 36, 40 new ts
        "0000000c"                                            // 44 (the data page of a record read at 44)
        "00000258 | 0001");                                   // 48 data page 600, 52 its row 1
    const cParsedRecord r = Parse(LogPageWith(bytes, kSybase1100), kSybase1100);
    const auto* insind = r.As<cInsindRecord>();
    ASSERT_NE(insind, nullptr);
    EXPECT_EQ(r.RowChange(), insind);
    EXPECT_EQ(insind->doampg, 1234);
    EXPECT_EQ(insind->oldTsLow, 0x11u);
    EXPECT_EQ(insind->newTsLow, 0x22u);
    EXPECT_EQ(insind->DataPage(), 600);
    EXPECT_EQ(insind->DataRow(), 1);

    // The same bytes read with the row image at 44 name other fields: the dialect decides.
    const cParsedRecord at44 = Parse(LogPageWith(bytes, kSybase1100), ServerDialect{1000, false, true, 3});
    ASSERT_NE(at44.As<cInsindRecord>(), nullptr);
    EXPECT_EQ(at44.As<cInsindRecord>()->DataPage(), 12);
    EXPECT_EQ(at44.As<cInsindRecord>()->DataRow(), 0);
}

TEST(RecordGoldenTest, EndXact)
{
    const auto bytes = Hex(
        "00 00 1e 00 | 000001f4 | 0000 | 0000 | 001a | 0000"  //  0 type 30, xactid (500, 0), length 26
        "00008a66 00a4cd74"                                   // 16 end: day 35430, 10,800,500 ticks
        "0002");                                              // 24 outcome: committed
    const cParsedRecord r = Parse(LogPageWith(bytes, kSybase1100), kSybase1100);
    const auto* e = r.As<cEndXactRecord>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->end.days, 35430);
    EXPECT_EQ(e->end.ticks, 10800500);
    EXPECT_EQ(e->outcome, 2);
}

TEST(RecordGoldenTest, StoredProcedureBeginExec)
{
    const auto bytes = Hex(
        "00 00 2b 00 | f4010000 | 0300 | 0000 | 2400 | 0000"  //  0 type 43, xactid (500, 3), length 36
        "0800 | 0000 00000000 00000000"                       // 16 name length 8, 18 .. 27
        "75 70 64 5f 70 72 6f 63");                           // 28 "upd_proc"
    const cParsedRecord r = Parse(LogPageWith(bytes, kMicrosoft600), kMicrosoft600);
    const auto* p = r.As<cProcExecRecord>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->xactRow, 3);
    EXPECT_EQ(p->nameLength, 8);
    EXPECT_EQ(p->procedure, "upd_proc");
}

TEST(RecordGoldenTest, Alloc)
{
    std::vector<uint8_t> bytes = Hex(
        "00 00 0d 00 | f4010000 | 0000 | 0000 | 5400 | 0000"  //  0 type 13, length 84
        "00040000 | 00000000 00000000"                        // 16 page 1024
        "e8030000 | 78563412");                               // 28 objid 1000, 32 ts low 0x12345678
    bytes.resize(80, 0);
    const auto oam = Hex("01040000");                         // 80 OAM page 1025
    bytes.insert(bytes.end(), oam.begin(), oam.end());
    const cParsedRecord r = Parse(LogPageWith(bytes, kSybase1000), kSybase1000);
    const auto* a = r.As<cAllocRecord>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->page, 1024);
    EXPECT_EQ(a->objectId, 1000);
    EXPECT_EQ(a->timestamp, 0x12345678u);
    EXPECT_EQ(a->oampg, 1025);
}

TEST(RecordGoldenTest, Checkpoint)
{
    const auto bytes = Hex(
        "00 00 11 00 | 000001f4 | 0000 | 0000 | 001c | 0000"  //  0 type 17, length 28
        "00000000"                                            // 16
        "00008a67 00000000");                                 // 20 day 35431, midnight
    const cParsedRecord r = Parse(LogPageWith(bytes, kSybase1100), kSybase1100);
    const auto* k = r.As<cCheckpointRecord>();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->time.days, 35431);
    EXPECT_EQ(k->time.ticks, 0);
}

TEST(RecordGoldenTest, SysindexesChange)
{
    std::vector<uint8_t> bytes = Hex(
        "00 00 19 00 | f4010000 | 0000 | 0000 | 4c00 | 0000"  //  0 type 25, length 76
        "e9030000");                                          // 16 objid 1001
    bytes.resize(68, 0);
    const auto values = Hex("90010000 | 91010000");           // 68 was 400, 72 is 401
    bytes.insert(bytes.end(), values.begin(), values.end());
    const cParsedRecord r = Parse(LogPageWith(bytes, kMicrosoft600), kMicrosoft600);
    const auto* s = r.As<cSysindexesRecord>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->objectId, 1001);
    EXPECT_EQ(s->was, 400);
    EXPECT_EQ(s->is, 401);
}

// Kinds whose body the program does not read keep their header only.
TEST(RecordGoldenTest, KindsReadToTheirHeaderOnly)
{
    for (const char* bytes : {"00 00 0a 00 | 000001f4 | 0001 | 0000 | 0014 | 0000 | 01020304",   // noop
                              "00 00 c8 00 | 000001f4 | 0001 | 0000 | 0012 | 0000 | 0102"}) {     // 200
        const cParsedRecord r = Parse(LogPageWith(Hex(bytes), kSybase1100), kSybase1100);
        const cLogRecord* h = r.Header();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(r.view.index(), 1u) << "a plain cLogRecord";
        EXPECT_EQ(h->xactPage, 500);
        EXPECT_EQ(h->xactRow, 1);
    }
}

}  // namespace
