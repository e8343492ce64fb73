// Log records read from pages laid out byte by byte in the test, in both byte orders.
#include "log/log_record.h"
#include "log/record_types.h"
#include "log/xact.h"
#include "pages/byte_order.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "support/log_page_writer.h"
#include "support/test_state.h"

#include <set>

namespace {

// Each test here runs once per byte order. A LogPageWriter built with Big() lays the records out,
// Load copies its bytes into the current page, and ParseLogRecord or RowData reads them back
// through a slot number. Where a test passes a ServerDialect, its byte order has to be Big() too,
// or the parse would read the fields with their bytes swapped.
class LogRecordTest : public CoreTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Big() const { return GetParam(); }
    // The base set-up runs first, so the byte order chosen here is the one in force when the test
    // body starts.
    void SetUp() override
    {
        CoreTest::SetUp();
        SetBigEndianPages(Big());
    }
    // Writes over the current page's buffer, so a test that needs a second page finishes its work
    // on the bytes of the first before it loads the next.
    cPage& Load(const LogPageWriter& w)
    {
        std::copy(w.page.bytes.begin(), w.page.bytes.end(), CurrentPage().Buffer());
        return CurrentPage();
    }
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, LogRecordTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

// Needs no page and no byte order, hence a plain TEST outside the fixture. Codes 47 and 48 share
// one text, and the first code without a name of its own (57) is tried together with the largest a
// byte can hold.
TEST(RecordTypeTest, NamesAndListedKinds)
{
    EXPECT_STREQ(RecordTypeName(0), "beginxact");
    EXPECT_STREQ(RecordTypeName(25), "direct change to sysindexes");
    EXPECT_STREQ(RecordTypeName(45), "RS: dump databse sync");
    EXPECT_STREQ(RecordTypeName(47), "RS: load database sync");
    EXPECT_STREQ(RecordTypeName(48), "RS: load database sync");
    EXPECT_STREQ(RecordTypeName(56), "deferred insert of index row");
    EXPECT_STREQ(RecordTypeName(57), "unrecognized xact");
    EXPECT_STREQ(RecordTypeName(255), "unrecognized xact");

    // The sets are written out by hand and compared over all 256 codes, so a code added to the
    // table by mistake fails as surely as a missing one. The counter is an int because a uint8_t
    // would wrap from 255 to 0 and the loop would never end.
    const std::set<int> listed = {0, 4, 5, 6, 9, 17, 30, 32, 36, 43, 44, 46};
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(IsListedType(static_cast<uint8_t>(code)), listed.count(code) ? 1 : 0) << code;

    // Being listed and being assembled are separate properties: codes 9, 17, 32, 36, 44 and 46 are
    // listed, yet their role is Ignored.
    const std::set<int> assembled = {0, 4, 5, 6, 30, 43};
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(RecordType(static_cast<uint8_t>(code)).role != AssemblyRole::Ignored, assembled.count(code) > 0)
            << code;
}

// Slot 0 is empty and slot 2 lies past the last one; both give NoRecord, which is a different
// answer from the Bad of a record that leaves the page.
TEST_P(LogRecordTest, HeaderFields)
{
    LogPageWriter w(Big(), 700);
    w.EmptySlot();
    // The values are picked to show a wrong read: 0x12345 does not fit in 16 bits and changes when
    // its bytes are swapped, and -3 comes back only if the row is read as signed.
    const int at = w.Record(10, 0x12345, -3, 40, 7, 9);  // row number 9 in slot 1
    cPage& page = Load(w);

    EXPECT_EQ(ParseLogRecord(page, 0).status, RecordStatus::NoRecord);
    const cParsedRecord r = ParseLogRecord(page, 1);
    ASSERT_TRUE(r.ok());
    const cLogRecord* h = r.Header();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->offset, at);
    EXPECT_EQ(h->slot, 1);
    EXPECT_EQ(h->rowNumber, 9);
    EXPECT_EQ(h->type, 10);
    EXPECT_EQ(h->tailLength, 7);
    EXPECT_EQ(h->xactPage, 0x12345);
    EXPECT_EQ(h->xactRow, -3);
    EXPECT_EQ(h->length, 40);
    // A row number that differs from the slot is reported by this call alone; the record still
    // parses as Ok.
    EXPECT_FALSE(h->RowNumberMatches());
    EXPECT_EQ(r.RowChange(), nullptr);
    EXPECT_EQ(ParseLogRecord(page, 2).status, RecordStatus::NoRecord);
}

// One begin record and the name length it must give. A negative expected value means the record
// has no usable name: TransactionName then returns 0 and empties its argument.
struct NameCase {
    const char* what;
    int16_t length;
    uint8_t tail;
    uint16_t flags;
    int adjustment;
    int lengthByte;  // stored at 121 + adjustment when >= 0
    int expected;
};

TEST_P(LogRecordTest, TransactionNameLength)
{
    // Without flag 0x0004 the length is computed as record length - 54 - tail - adjustment: 80 -
    // 54 - 0 - 3 = 23, and 50 - 54 - 3 = -7. With the flag it is the stored byte, held to the
    // bytes after offset 54 (70 - 54 = 16, so 40 becomes 16). Either way 67 is the most a name can
    // have.
    const NameCase cases[] = {
        {"80 bytes, adjustment 3", 80, 0, 0, 3, -1, 23},
        {"80 bytes, adjustment 0", 80, 0, 0, 0, -1, 26},
        {"tail taken off", 80, 6, 0, 0, -1, 20},
        {"long computed length cut to 67", 154, 0, 0, 0, -1, 67},
        {"negative length", 50, 0, 0, 3, -1, -7},
        {"length byte, adjustment 1", 200, 0, 0x0004, 1, 12, 12},
        {"length byte past the body cut at the body", 70, 0, 0x0004, 3, 40, 16},
        {"length byte above 67", 200, 0, 0x0004, 0, 90, 67},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogPageWriter w(Big(), 10);
        const int at = w.Record(0, 10, 0, c.length, c.tail);
        w.page.Put2(at + 52, c.flags);
        std::string bytes;
        for (int i = 0; i < 100; ++i)
            bytes += static_cast<char>('A' + i % 26);
        // Only 67 letters are stored: they fill offsets 54 to 120 and so stop just before 121, the
        // first place a length byte can have.
        w.Text(at + 54, bytes.substr(0, 67));
        if (c.lengthByte >= 0) {
            // With adjustment 1 the 12 goes to offset 122 and the 99 to 121; a read at the wrong
            // place would give 67, the cut-down 99, instead of 12.
            w.page.Put1(at + 121 + c.adjustment, static_cast<uint8_t>(c.lengthByte));
            // A byte at the other adjustments' places must not be taken.
            w.page.Put1(at + 121 + (c.adjustment == 0 ? 1 : 0), 99);
        }
        cPage& page = Load(w);
        const cParsedRecord r = ParseLogRecord(page, 0, ServerDialect{1000, false, Big(), c.adjustment});
        ASSERT_TRUE(r.ok());
        const auto* b = r.As<cBeginXactRecord>();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->NameLength(), c.expected);
        // Starts with text in it, so the case with a negative length proves that the name is
        // cleared and not just left alone.
        std::string name = "stale";
        EXPECT_EQ(b->TransactionName(name), c.expected < 0 ? 0 : 1);
        EXPECT_EQ(name, c.expected < 0 ? std::string() : bytes.substr(0, static_cast<std::size_t>(c.expected)));
    }
}

// A name holding a zero byte is the text before it, as the listings print it: the
// report, the screen and the scripts take the same name.
TEST_P(LogRecordTest, NamesEndAtTheirFirstZeroByte)
{
    // The count of 7 is passed because a string built from the literal alone would stop at the
    // zero byte. NameLength still reports all 7 bytes; the cut to "abc" shows only in the name
    // that TransactionName hands out.
    LogPageWriter w(Big(), 300);
    const std::string withZero("abc\0def", 7);
    w.Begin(300, 0, 1, 1, 1, 0, 0, withZero, 0);  // computed length 7
    const int proc = w.Record(43, 300, 0, 40);
    w.page.Put2(proc + 16, 7);
    w.Text(proc + 28, std::string("upd\0xyz", 7));
    cPage& page = Load(w);

    const cParsedRecord rb = ParseLogRecord(page, 0, ServerDialect{1100, false, Big(), 0});
    const auto* b = rb.As<cBeginXactRecord>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->NameLength(), 7);
    std::string name;
    EXPECT_EQ(b->TransactionName(name), 1);
    EXPECT_EQ(name, "abc");
    const cParsedRecord rp = ParseLogRecord(page, 1, ServerDialect{1100, false, Big(), 0});
    ASSERT_NE(rp.As<cProcExecRecord>(), nullptr);
    EXPECT_EQ(rp.As<cProcExecRecord>()->procedure, "upd");
}

TEST_P(LogRecordTest, BeginFieldsAndUserIndex)
{
    LogPageWriter w(Big(), 300);
    w.Begin(300, 0, -2, 5, 17, 36524, 13050000, "upd_orders", 3);
    cPage& page = Load(w);
    const auto r = ParseLogRecord(page, 0, ServerDialect{492, false, Big(), 3});
    const auto* b = r.As<cBeginXactRecord>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->suid, -2);
    EXPECT_EQ(b->uid, 5);
    EXPECT_EQ(b->spid, 17);
    EXPECT_EQ(b->start.days, 36524);
    EXPECT_EQ(b->start.ticks, 13050000);
    EXPECT_EQ(b->name, "upd_orders");

    // The record has suid -2 and uid 5. Entry -5 matches the uid with its sign turned, entry -2
    // matches the suid as it stands, and 65534, the same 16 bits as -2 read unsigned, matches
    // nothing. The result is the position in the list, or -1.
    struct { std::vector<long> list; int expected; } cases[] = {
        {{-5}, 0}, {{-5, 3}, 0}, {{3, -2}, 1}, {{3, 7}, -1}, {{}, -1}, {{65534}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b->UserIndex(c.list), c.expected);

    LogPageWriter w2(Big(), 300);
    w2.Begin(300, 0, 7, 1, 1, 0, 0, "", 0);
    const auto r2 = ParseLogRecord(Load(w2), 0, ServerDialect{1100, false, Big(), 0});
    ASSERT_NE(r2.As<cBeginXactRecord>(), nullptr);
    EXPECT_EQ(r2.As<cBeginXactRecord>()->UserIndex({3, 7}), 1);
    EXPECT_EQ(r2.As<cBeginXactRecord>()->UserIndex({9}), -1);
}

// The order of the writer calls fixes the slot numbers used in the second half: change 0, the two
// insinds 1 and 2, alloc 3, checkpoint 4, sysindexes 5, end 6, procedures 7 and 8. A record added
// in between shifts all that follow.
TEST_P(LogRecordTest, BodiesOfTheInterpretedTypes)
{
    LogPageWriter w(Big(), 900);
    w.Change(4, 900, 0, 0x10203, 1234, 0xBEEF, 0xCAFEF00D, 0x1, 0x7);
    // insind below 1100: data page at 44, row at 48; from 1100 on: page at 48, row at 52.
    const int insind1000 = w.Change(6, 900, 0, 555, 77, 0, 0, 0, 0, 64);
    w.page.Put4(insind1000 + 44, 4321).Put2(insind1000 + 48, 6);
    const int insind1100 = w.Change(6, 900, 0, 556, 77, 0, 0, 0, 0, 64);
    // The 1 at offset 44 is a decoy: a parse that used the older layout for version 1100 would
    // return it as the data page in place of 8765.
    w.page.Put4(insind1100 + 44, 1).Put4(insind1100 + 48, 8765).Put2(insind1100 + 52, 11);
    const int alloc = w.Record(13, 900, 0, 84);
    w.page.Put4(alloc + 16, 2000).Put4(alloc + 28, 42).Put4(alloc + 32, 0xABCDEF).Put4(alloc + 80, 1999);
    const int ckpt = w.Record(17, 900, 0, 28);
    w.Date(ckpt + 20, 35000, 300);
    const int sysind = w.Record(25, 900, 0, 76);
    w.page.Put4(sysind + 16, 99999).Put4(sysind + 68, static_cast<uint32_t>(-4)).Put4(sysind + 72, 12);
    w.End(900, 0, 36525, 1, 2);
    const int proc = w.Record(43, 900, 0, 70);
    w.page.Put2(proc + 16, 40);
    w.Text(proc + 28, "a_procedure_name_longer_than_thirty_bytes");
    const int proc2 = w.Record(43, 900, 0, 40);
    // A stored length of -1 must give an empty procedure name although a letter stands at offset
    // 28.
    w.page.Put2(proc2 + 16, static_cast<uint16_t>(-1));
    w.Text(proc2 + 28, "x");
    cPage& page = Load(w);

    const auto change = ParseLogRecord(page, 0);
    const cRowChangeRecord* c = change.RowChange();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->doampg, 0x10203);
    EXPECT_EQ(c->page, 1234);
    EXPECT_EQ(c->oldTsHigh, 0xBEEF);
    EXPECT_EQ(c->oldTsLow, 0xCAFEF00Du);
    EXPECT_EQ(c->newTsHigh, 1);
    EXPECT_EQ(c->newTsLow, 7u);

    struct { int slot; int32_t version; int32_t doampg; int32_t dataPage; int16_t dataRow; } insinds[] = {
        {1, 1000, 555, 4321, 6}, {2, 1100, 556, 8765, 11}};
    for (const auto& c : insinds) {
        const auto r = ParseLogRecord(page, c.slot, ServerDialect{c.version, false, Big(), 0});
        const auto* i = r.As<cInsindRecord>();
        ASSERT_NE(i, nullptr) << c.version;
        // An insind is a row change as well: RowChange() gives the very same object, so code that
        // needs just the common fields can treat both kinds alike.
        EXPECT_EQ(r.RowChange(), i);
        EXPECT_EQ(i->doampg, c.doampg);
        EXPECT_EQ(i->DataPage(), c.dataPage);
        EXPECT_EQ(i->DataRow(), c.dataRow);
    }

    // The parsed record is kept in a named variable because As returns a pointer into it; taken
    // from a temporary, the pointer would dangle after the statement.
    const cParsedRecord ra = ParseLogRecord(page, 3);
    const auto* a = ra.As<cAllocRecord>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->page, 2000);
    EXPECT_EQ(a->objectId, 42);
    EXPECT_EQ(a->timestamp, 0xABCDEFu);
    EXPECT_EQ(a->oampg, 1999);

    const cParsedRecord rk = ParseLogRecord(page, 4);
    const auto* k = rk.As<cCheckpointRecord>();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->time.days, 35000);
    EXPECT_EQ(k->time.ticks, 300);

    const cParsedRecord rs = ParseLogRecord(page, 5);
    const auto* s = rs.As<cSysindexesRecord>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->objectId, 99999);
    EXPECT_EQ(s->was, -4);
    EXPECT_EQ(s->is, 12);

    const cParsedRecord re = ParseLogRecord(page, 6);
    const auto* e = re.As<cEndXactRecord>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->end.days, 36525);
    EXPECT_EQ(e->end.ticks, 1);
    EXPECT_EQ(e->outcome, 2);

    const cParsedRecord rp = ParseLogRecord(page, 7);
    const auto* p = rp.As<cProcExecRecord>();
    ASSERT_NE(p, nullptr);
    // The stored length is 40, but a procedure name is cut at 30 bytes.
    EXPECT_EQ(p->procedure, "a_procedure_name_longer_than_t");
    const cParsedRecord rp2 = ParseLogRecord(page, 8);
    const auto* p2 = rp2.As<cProcExecRecord>();
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->procedure, "");
}

// The record starts at 100, so the bytes skipped are the expected value less 100: 44 below version
// 1100 and 48 from it on for types 0, 4 and 5, but 16 and 32 for type 11.
TEST_P(LogRecordTest, RowDataSkipsTheRecordHeader)
{
    struct { uint8_t type; int32_t version; int expected; } cases[] = {
        {4, 1000, 144}, {4, 1100, 148}, {11, 1000, 116}, {11, 1100, 132}, {5, 492, 144}, {0, 1100, 148},
    };
    for (const auto& c : cases) {
        // RowData is called without a dialect here and takes the version from the shared block, so
        // this has to be set before the call.
        SharedBlock().serverVersion = c.version;
        LogPageWriter w(Big(), 50);
        w.Record(c.type, 50, 0, 20);
        w.EmptySlot();
        w.AddSlot(100);
        w.page.Put1(100 + 2, c.type);
        cPage& page = Load(w);
        ASSERT_NE(page.RowData(2), nullptr);
        EXPECT_EQ(page.RowData(2) - page.Buffer(), c.expected) << int(c.type) << " " << c.version;
        EXPECT_EQ(page.RowData(1), nullptr);
        EXPECT_EQ(page.RowData(-1), nullptr);
        EXPECT_EQ(page.RowData(3), nullptr);
    }
    // A record too close to the end of the page has no row data; nothing past byte
    // 2047 is read to find its type.
    LogPageWriter w(Big(), 50);
    // Slot 0 has type 11, the shortest skip, and still ends outside: 2040 + 16 = 2056. For slot 1
    // even the type byte, at 2049, is off the page.
    w.AddSlot(2040);
    w.AddSlot(2047);
    w.page.Put1(2042, 11);
    cPage& page = Load(w);
    SharedBlock().serverVersion = 1000;
    EXPECT_EQ(page.RowData(0), nullptr);
    EXPECT_EQ(page.RowData(1), nullptr);
}

// A Bad record keeps its header when the 16 header bytes fit, so callers can still tell its type.
// The limits are exact: an alloc needs 84 bytes, so 1964 + 84 = 2048 is good and 1966 + 84 = 2050
// is not.
TEST_P(LogRecordTest, FieldsThatLeaveThePageMakeABadRecord)
{
    // Offsets are relative to the start of the page; the slot table sits at the end and
    // is part of the page, so only reads past byte 2047 are out.
    struct { const char* what; uint8_t type; int offset; RecordStatus status; bool header; } cases[] = {
        {"header cut by the end of the page", 4, 2040, RecordStatus::Bad, false},
        {"header fits, body fields do not", 4, 2010, RecordStatus::Bad, true},
        {"begin whose name would leave the page", 0, 1990, RecordStatus::Bad, true},
        {"alloc whose OAM page lies past the end", 13, 1966, RecordStatus::Bad, true},
        {"alloc that just fits", 13, 1964, RecordStatus::Ok, true},
        {"an uninterpreted type needs only its header", 10, 2032, RecordStatus::Ok, true},
        {"end record that just fits", 30, 2022, RecordStatus::Ok, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogPageWriter w(Big(), 60);
        w.AddSlot(c.offset);
        w.page.Put1(c.offset + 1, 0);
        w.page.Put1(c.offset + 2, c.type);
        // For the record at 2040 the length word would lie at 2052, outside the page, so it is not
        // written.
        if (c.offset + 14 <= 2048)
            w.page.Put2(c.offset + 12, 200);  // a record length that claims more than the page has
        cPage& page = Load(w);
        const cParsedRecord r = ParseLogRecord(page, 0, ServerDialect{1000, false, Big(), 0});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.Header() != nullptr, c.header);
        if (c.header) {
            EXPECT_EQ(r.Header()->type, c.type);
        }
    }
}

TEST_P(LogRecordTest, RecordsNearTheEndOfThePageAreBadExactlyWhenAFieldWouldLeaveIt)
{
    // Where the last field read of each kind ends (server version 1000), written out
    // here from the record layouts; a record is good when its header and that end fit in
    // the 2048 bytes.
    struct Kind { uint8_t type; int end; };
    // The ends are for version 1000: an insind ends at 50 because its data row is the two bytes at
    // 48. Types 10 and 200 have no interpreted body and need the 16 header bytes only.
    const Kind kinds[] = {{4, 44}, {5, 44}, {9, 44}, {11, 44}, {6, 50}, {13, 84}, {17, 28},
                          {25, 76}, {30, 26}, {10, 16}, {200, 16}, {43, 18}};
    // A fixed seed gives both byte orders the same sequence and makes a failure repeatable.
    uint32_t seed = 12345;
    // The multiplication wraps at 32 bits by design. The low 8 bits are dropped because in a
    // generator of this kind they repeat after few steps, which would skew the choice of kind and
    // offset.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int good = 0, bad = 0;
    for (int i = 0; i < 4000; ++i) {
        const Kind& k = kinds[next() % std::size(kinds)];
        LogPageWriter w(Big(), 70);
        for (int b = 32; b < 2046; ++b)
            w.page.Put1(b, static_cast<uint8_t>(next()));
        const int at = 1940 + static_cast<int>(next() % 106);  // 1940 .. 2045
        // Added after the random fill, which leaves the last two bytes of the page to this slot
        // word.
        w.AddSlot(at);
        if (at + 2 < 2046)
            w.page.Put1(at + 2, k.type);
        else
            continue;  // the type byte would lie in the slot word
        int end = std::max(16, k.end);
        cPage& page = Load(w);
        const cParsedRecord r = ParseLogRecord(page, 0, ServerDialect{1000, false, Big(), 0});
        if (k.type == 43 && at + 18 <= 2048) {
            // The procedure name follows at 28 when its stored length is positive.
            const uint8_t* p = page.Buffer() + at + 16;
            // Read back from the finished page, not from the random values, because for a record
            // at 2030 these two bytes are the slot word. A stored 5 makes the record end at 33, a
            // stored 500 at 58, and zero or less leaves it at 18.
            const int16_t stored = static_cast<int16_t>(Big() ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]));
            if (stored > 0)
                end = 28 + std::min<int>(stored, 30);
        }
        const bool fits = at + end <= 2048;
        EXPECT_EQ(r.status, fits ? RecordStatus::Ok : RecordStatus::Bad) << "type " << int(k.type) << " at " << at;
        (fits ? good : bad)++;
    }
    // Guards the test itself: if the offsets drifted to one side of the limit, the comparisons
    // above would pass while trying only one outcome.
    EXPECT_GT(good, 100);
    EXPECT_GT(bad, 100);
}

// The lookup takes the table first and the transaction second, and the out pointer tells how far
// it came: set when both are found, null when the table is known but the transaction is not,
// untouched when there is no user table.
TEST_P(LogRecordTest, FindObjectAndXact)
{
    cDbObjectArray objects;
    objects.Add(cDbObject(1, 1, 10, 10, "dbo", "sysobjects", 'S', 0, 0));
    objects.Add(cDbObject(500, 600, 40, 40, "dbo", "orders", 'U', 0, 8));
    cXactArray xacts;
    xacts.Insert(std::make_unique<cXact>(900, 3));

    LogPageWriter w(Big(), 901);
    w.Change(4, 900, 3, 600, 40, 0, 0, 0, 0);  // user table, open transaction
    w.Change(5, 900, 4, 600, 40, 0, 0, 0, 0);  // user table, no such transaction
    w.Change(4, 900, 3, 1, 10, 0, 0, 0, 0);    // system table
    w.Change(4, 900, 3, 777, 10, 0, 0, 0, 0);  // unknown table
    cPage& page = Load(w);

    cXact* xact = nullptr;
    const cParsedRecord open = ParseLogRecord(page, 0);
    // The record carries the key 600, the second number of the entry, and the lookup answers with
    // the entry whose id is 500.
    EXPECT_EQ(open.RowChange()->FindObjectAndXact(objects, xacts, xact), objects.FindById(500, 0));
    ASSERT_NE(xact, nullptr);
    EXPECT_EQ(xact->xactRow, 3);

    const cParsedRecord unknownXact = ParseLogRecord(page, 1);
    EXPECT_EQ(unknownXact.RowChange()->FindObjectAndXact(objects, xacts, xact), nullptr);
    EXPECT_EQ(xact, nullptr);

    // Its address stands for "not written": a null start value could not tell an untouched pointer
    // from one set to null.
    cXact sentinel;
    for (int slot : {2, 3}) {
        xact = &sentinel;
        const cParsedRecord r = ParseLogRecord(page, slot);
        EXPECT_EQ(r.RowChange()->FindObjectAndXact(objects, xacts, xact), nullptr);
        EXPECT_EQ(xact, &sentinel) << "untouched without a table, slot " << slot;
    }

    // The key -1 names no table, even in a list whose first entry is a user table (the
    // catalog's lookup gives the first entry for it): a recovery's own list of tables.
    cDbObjectArray tablesOnly;
    tablesOnly.Add(cDbObject(500, 600, 40, 40, "dbo", "orders", 'U', 0, 8));
    LogPageWriter minusOne(Big(), 902);
    minusOne.Change(4, 900, 3, -1, 40, 0, 0, 0, 0);
    const cParsedRecord keyedMinusOne = ParseLogRecord(Load(minusOne), 0);
    xact = &sentinel;
    EXPECT_EQ(keyedMinusOne.RowChange()->FindObjectAndXact(tablesOnly, xacts, xact), nullptr);
    EXPECT_EQ(xact, &sentinel);
    EXPECT_EQ(UserTableOfKey(tablesOnly, -1), nullptr);
    // The result is the address of the entry in the list itself, not of a copy.
    EXPECT_EQ(UserTableOfKey(tablesOnly, 600), &tablesOnly[0]);
    EXPECT_EQ(UserTableOfKey(objects, -1), nullptr);
}

}  // namespace
