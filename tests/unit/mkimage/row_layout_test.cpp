// Data rows, column values and allocation extents, byte for byte, against layouts spelled
// out here.
#include "image_reader.h"

#include "mkimage/datatypes.h"
#include "mkimage/dump_writer.h"
#include "mkimage/row_format.h"
#include "mkimage/schema.h"
#include "mkimage/server_time.h"
#include "mkimage/space_map.h"
#include "mkimage/values.h"

#include <gtest/gtest.h>

using namespace mkimage;
using mkimage_test::Bytes;
using mkimage_test::HexOf;

namespace {

Value Int(int64_t v) { return Value::Number(v); }
Value Str(const std::string& s) { return Value::Text(s); }
Value Null() { return Value::Null(); }

// LayOut assigns the column offsets and minlen, which both EncodeRow and the offset checks depend
// on, so a table must pass through here before it is used.
TableDef Table(std::vector<ColumnDef> cols) {
    TableDef t;
    t.name = "t";
    t.columns = std::move(cols);
    LayOut(t);
    return t;
}

struct RowCase {
    const char* what;
    TableDef table;
    std::vector<Value> values;
    int slot;
    std::string big;     // expected row, big-endian server
    std::string little;  // the same row from a little-endian server
};

// A row is the count of stored variable columns, the slot number, then fixed columns from offset
// 2. If the count is not zero, a two-byte row length, the variable data, and one-byte offsets
// follow: the end first, then the starts from last column to first. In the first case "xyz" starts
// at 13 (0d), ends at 16 (10), and two offset bytes make the length 18 (0012).
TEST(MkimageRows, RowLayoutWithVariableColumns) {
    // id int at 2, code char(5) at 6: minlen 11; two varchars.
    TableDef small = Table({IntColumn("id", 4), CharColumn("code", 5), VarCharColumn("a", 30), VarCharColumn("b", 30)});
    // The expected hex is spelled out for this layout (2 + 4 + 5), so the test stops here if it
    // differs.
    ASSERT_EQ(small.minlen, 11);
    // pad char(240) at 2: minlen 242, so the variable data starts at 244 and crosses into
    // the second 256-byte block.
    TableDef wide = Table({CharColumn("pad", 240), VarCharColumn("a", 255), VarCharColumn("b", 255)});
    ASSERT_EQ(wide.minlen, 242);
    std::string padHex = "70";  // "p" and 239 blanks
    for (int i = 1; i < 240; ++i) padHex += "20";
    const std::string tenB = "42424242424242424242";
    std::string twentyAHex;
    for (int i = 0; i < 20; ++i) twentyAHex += "41";

    // Trailing NULLs drop out of the count, but a NULL before a stored value keeps its offset. In
    // the third case both a and b start at 13 and the data ends at 14, so a is seen as empty. An
    // empty string in a char column is no NULL; it becomes blanks.
    const std::vector<RowCase> cases = {
        {"trailing NULL column not stored: n = 1", small, {Int(7), Str("ab"), Str("xyz"), Null()}, 4,
         "01" "04" "00000007" "6162202020" "0012" "78797a" "10" "0d",
         "01" "04" "07000000" "6162202020" "1200" "78797a" "10" "0d"},
        {"all variable columns NULL: n = 0 and no row length", small, {Int(7), Str("ab"), Null(), Null()}, 0,
         "00" "00" "00000007" "6162202020", "00" "00" "07000000" "6162202020"},
        {"NULL between values: equal offsets", small, {Int(1), Str(""), Null(), Str("q")}, 1,
         "02" "01" "00000001" "2020202020" "0011" "71" "0e" "0d" "0d",
         "02" "01" "01000000" "2020202020" "1100" "71" "0e" "0d" "0d"},
        {"variable data crossing a 256-byte block: offsets keep their low 8 bits", wide,
         {Str("p"), Str(std::string(20, 'A')), Str(std::string(10, 'B'))}, 2,
         // row length 277 = 0x115; starts 244 (f4), 264 (08), end 274 (12)
         "02" "02" + padHex + "0115" + twentyAHex + tenB + "12" "08" "f4",
         "02" "02" + padHex + "1501" + twentyAHex + tenB + "12" "08" "f4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Of all the parts, only the int and the row length change with the byte order; the count,
        // slot and offsets are single bytes.
        EXPECT_EQ(HexOf(EncodeRow(c.table, c.values, c.slot, ByteOrder::Big)), c.big);
        EXPECT_EQ(HexOf(EncodeRow(c.table, c.values, c.slot, ByteOrder::Little)), c.little);
    }
}

// A tinyint stands between the bits to show that sharing a byte does not depend on the columns
// being adjacent. Because id and mid are in the list too, b4 to b9 are columns 6 to 11.
TEST(MkimageRows, BitColumnsShareOneByteInOrder) {
    std::vector<ColumnDef> cols = {IntColumn("id", 2)};
    for (int i = 0; i < 4; ++i) cols.push_back(BitColumn("b" + std::to_string(i)));
    cols.push_back(IntColumn("mid", 1));
    for (int i = 4; i < 10; ++i) cols.push_back(BitColumn("b" + std::to_string(i)));
    TableDef t = Table(cols);
    // id at 2, bits 0-7 share byte 4 (where the first bit comes), mid at 5, bits 8-9 at 6.
    EXPECT_EQ(t.columns[1].offset, 4);
    EXPECT_EQ(t.columns[4].offset, 4);
    EXPECT_EQ(t.columns[5].offset, 5);
    EXPECT_EQ(t.columns[9].offset, 4);  // eighth bit
    EXPECT_EQ(t.columns[10].offset, 6); // ninth bit starts the next byte
    EXPECT_EQ(t.minlen, 7);
    // Values follow the column order, so the first is id and the sixth, 9, is mid. With no
    // variable columns the row ends at minlen, seven bytes.
    std::vector<Value> v = {Int(1), Int(1), Int(0), Int(1), Int(0), Int(9), Int(1), Int(1), Int(0), Int(0), Int(0), Int(1)};
    // byte 4: bits 0..7 = 1 0 1 0 1 1 0 0 -> 0x35; byte 6: bits 8, 9 = 0 1 -> 0x02
    EXPECT_EQ(HexOf(EncodeRow(t, v, 0, ByteOrder::Big)), "00" "00" "0001" "35" "09" "02");
}

struct ValueCase {
    const char* what;
    ColumnDef column;
    Value value;
    // big and little are the bytes as stored in a row. native follows the little-endian form, with
    // two differences: numerics get precision and scale in front, and a text pointer shrinks to
    // its four-byte page number.
    std::string big, little, native, text;
};

TEST(MkimageRows, StoredAndNativeBytesOfEveryDatatype) {
    Value money;
    // Money counts ten-thousandths, and 12345600 is 0xbc6100.
    money.i = 12345600;  // 1234.5600
    Value bigMoney;
    // Needs both halves: 4294967301 ten-thousandths read 429496.7301. In little-endian form each
    // half is swapped by itself and the high half still comes first, so this is not a plain 64-bit
    // integer.
    bigMoney.i = (int64_t{1} << 32) + 5;
    Value negMoney;
    // The whole part is zero, so the text has to take its minus sign from the full value to read
    // -0.0001.
    negMoney.i = -1;
    Value small;
    small.i = -10000;
    Value real;
    real.f = 1.5;
    Value dbl;
    dbl.f = -2.25;
    Value when;
    // A second has 300 ticks, so this is 1080001 (0x107ac1). The extra tick of 3.33 ms shows as
    // .003.
    when.time = {36524, 300 * 3600 + 1};  // 2000-01-01 01:00:00 and one tick
    Value smallWhen;
    smallWhen.time.days = 35000;
    // For smalldatetime the time of day is in i as minutes, not in time.ticks: 600 is 10:00.
    smallWhen.i = 600;
    Value num;
    // The magnitude is unscaled; scale 2 turns 12345 into 123.45.
    num.magnitude = 12345;
    Value negNum;
    negNum.magnitude = 7;
    // The sign is kept apart from the magnitude and becomes a byte of its own in front of it, 01
    // here and 00 for the positive case.
    negNum.negative = true;
    Value text;
    // The first text page, 0x4d2. The row holds this pointer and the timestamp, never the
    // characters, so "hello" appears in none of the expected forms and the readable value is the
    // page number.
    text.i = 1234;
    text.textTimestamp = 0x0001'00000002ull;
    text.bytes = "hello";
    const ServerKind sybase{Vendor::Sybase, 1100};
    ColumnDef varchar = VarCharColumn("v", 10);
    // Set by hand because LayOut is not run on this lone column. The case expects just the two
    // bytes of "hi", where char(6) would pad.
    varchar.offset = -1;
    const std::vector<ValueCase> cases = {
        {"int", IntColumn("c", 4), Int(256), "00000100", "00010000", "00010000", "256"},
        {"smallint", IntColumn("c", 2), Int(-2), "fffe", "feff", "feff", "-2"},
        {"tinyint", IntColumn("c", 1), Int(200), "c8", "c8", "c8", "200"},
        {"intn of 4", IntColumn("c", 4, true), Int(-1), "ffffffff", "ffffffff", "ffffffff", "-1"},
        {"real", FloatColumn("c", 4), real, "3fc00000", "0000c03f", "0000c03f", "1.5"},
        {"floatn of 8", FloatColumn("c", 8, true), dbl, "c002000000000000", "00000000000002c0", "00000000000002c0", "-2.25"},
        {"money: high half, low half", MoneyColumn("c", 8), money, "0000000000bc6100", "000000000061bc00",
         "000000000061bc00", "1234.5600"},
        {"money above 32 bits", MoneyColumn("c", 8), bigMoney, "0000000100000005", "0100000005000000",
         "0100000005000000", "429496.7301"},
        {"money -0.0001", MoneyColumn("c", 8, true), negMoney, "ffffffffffffffff", "ffffffffffffffff",
         "ffffffffffffffff", "-0.0001"},
        {"smallmoney", MoneyColumn("c", 4), small, "ffffd8f0", "f0d8ffff", "f0d8ffff", "-1.0000"},
        {"datetime: days, ticks", DateColumn("c", 8), when, "00008eac00107ac1", "ac8e0000c17a1000", "ac8e0000c17a1000",
         "2000-01-01 01:00:00.003"},
        {"smalldatetime: days, minutes", DateColumn("c", 4), smallWhen, "88b80258", "b8885802", "b8885802",
         "1995-10-30 10:00"},
        {"numeric(10,2): sign and big-endian magnitude in either order", NumericColumn("c", 10, 2, false, false, sybase),
         num, "000000003039", "000000003039", "0a02000000003039", "123.45"},
        {"decimal(5,0) negative", NumericColumn("c", 5, 0, true, true, sybase), negNum, "01000007", "01000007",
         "050001000007", "-7"},
        {"char(6) padded with blanks", CharColumn("c", 6), Str("ab"), "616220202020", "616220202020", "616220202020", "ab"},
        {"binary(4) padded with zeros", BinaryColumn("c", 4), Str("\x01\x02"), "01020000", "01020000", "01020000",
         "01020000"},
        {"varchar as stored", varchar, Str("hi"), "6869", "6869", "6869", "hi"},
        {"text pointer: first text page, the page's timestamp", TextColumn("c", false), text,
         "000004d200000000000100000002" "0000", "d2040000000000000100020000000000", "d2040000", "1234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buf[64];
        // The returned size bounds each comparison, so bytes left in the shared buffer by an
        // earlier case do not matter. The longest result here is the 16-byte text pointer.
        size_t n = EncodeValue(c.column, c.value, ByteOrder::Big, buf);
        EXPECT_EQ(HexOf(buf, n), c.big);
        n = EncodeValue(c.column, c.value, ByteOrder::Little, buf);
        EXPECT_EQ(HexOf(buf, n), c.little);
        // Neither form takes a byte order: a value has one native and one readable form whichever
        // server stored it.
        EXPECT_EQ(NativeHex(c.column, c.value), c.native);
        EXPECT_EQ(ReadableValue(c.column, c.value), c.text);
    }
}

// One stored code can stand for several types, and the length settles which: 38 gives 48, 52 or 56
// for lengths 1, 2 and 4. For 35 and 34 the two results part: they are rendered under their own
// code but converted as 56, a four-byte integer, because their native value is the page number.
TEST(MkimageRows, TypeCodesAsRenderedAndConverted) {
    struct Case {
        int stored, length, rendered, source;
    };
    const Case cases[] = {{39, 20, 47, 47},  {37, 9, 45, 45},   {38, 1, 48, 48},   {38, 2, 52, 52},
                          {38, 4, 56, 56},   {109, 4, 59, 59},  {109, 8, 62, 62},  {110, 4, 122, 122},
                          {110, 8, 60, 60},  {111, 4, 58, 58},  {111, 8, 61, 61},  {63, 6, 108, 108},
                          {55, 9, 106, 106}, {108, 6, 108, 108}, {35, 16, 35, 56}, {34, 16, 34, 56},
                          {50, 1, 50, 50}};
    for (const Case& c : cases) {
        EXPECT_EQ(RenderedType(c.stored, c.length), c.rendered) << c.stored << "/" << c.length;
        EXPECT_EQ(ConversionSourceType(c.stored, c.length), c.source) << c.stored << "/" << c.length;
    }
}

TEST(MkimageRows, NumericBytesHoldTheLargestValueOfThePrecision) {
    for (int p = 1; p <= 38; ++p) {
        // An unsigned 128-bit integer reaches about 3.4e38, so 10 to the 38th still fits; a
        // precision of 39 would overflow.
        unsigned __int128 max = 1;
        for (int i = 0; i < p; ++i) max *= 10;
        max -= 1;  // the largest magnitude, p nines
        int bits = 0;
        while (max >> bits) ++bits;
        // One byte for the sign plus the magnitude rounded up to whole bytes. For precision 10,
        // 9999999999 needs 34 bits, so 5 + 1 = 6 bytes, the size of the numeric(10,2) case above.
        EXPECT_EQ(NumericBytes(p), 1 + (bits + 7) / 8) << "precision " << p;
    }
}

TEST(MkimageRows, ServerDates) {
    EXPECT_EQ(DayNumber(1900, 1, 1), 0);
    // 70 years of 365 days plus 17 leap days; 1900 itself is not a leap year, and counting it as
    // one would put this one day off.
    EXPECT_EQ(DayNumber(1970, 1, 1), 25567);
    EXPECT_EQ(DayNumber(2000, 1, 1), 36524);
    // Impossible dates and times must be refused, not carried over into the next month or day.
    EXPECT_FALSE(ParseServerTime("1998-02-29 00:00:00"));
    EXPECT_FALSE(ParseServerTime("1998-03-16 25:00:00"));
    auto t = ParseServerTime("1998-03-16 08:30:15");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ticks, (8 * 3600 + 30 * 60 + 15) * 300);
    // Ticks are rounded to the nearest millisecond, not cut off: 2 ticks are 6.67 ms and read
    // .007, and 299 are 996.67 ms and read .997.
    const std::pair<int, const char*> ticks[] = {{0, ".000"}, {1, ".003"}, {2, ".007"}, {3, ".010"}, {299, ".997"}};
    for (auto [n, frac] : ticks) EXPECT_EQ(FormatServerTime({0, n}), std::string("1900-01-01 00:00:00") + frac);
    ServerTime late{10, kTicksPerDay - 5};
    // Crosses midnight: 5 of the 7 ticks finish day 10 and 2 are left for day 11.
    late.AddTicks(7);
    EXPECT_EQ(late, (ServerTime{11, 2}));
}

TEST(MkimageRows, AllocationExtentsDescribeTheirOwners) {
    SpaceMap space;
    // An extent has eight pages, but page 0 is the allocation page, so the first extent yields
    // only seven and the other three open a second one.
    for (int i = 0; i < 10; ++i) space.NewPage(100, 0);  // pages 1..7 (extent 0), 8..10 (extent 1)
    for (int i = 0; i < 3; ++i) space.NewPage(8, 0);     // 16..18
    // The same object with another index id must not use the free pages 11 to 15 of object 100's
    // extent; it gets an extent of its own.
    EXPECT_EQ(space.NewPage(100, 2), 24);
    for (ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        const bool big = order == ByteOrder::Big;
        PageImage p = space.AllocationPage(0, order, 0x7);
        Bytes page(p.data(), p.data() + 2048);
        auto h = mkimage_test::ReadHeader(page, big);
        EXPECT_EQ(h.thispage, 0);
        EXPECT_EQ(h.objid, 99);
        EXPECT_EQ(h.timestamp, 0x7u);
        // The extent entries start at 48, after the 32-byte header and these 16 zero bytes.
        EXPECT_EQ(HexOf(&page[32], 16), std::string(32, '0'));
        // next, prev, objid (4 each), alloc, dealloc, indid, status
        const std::vector<std::string> extents = {
            big ? "00000008" "00000000" "00000064" "ff" "00" "00" "00" : "08000000" "00000000" "64000000" "ff" "00" "00" "00",
            big ? "00000000" "00000000" "00000064" "07" "00" "00" "00" : "00000000" "00000000" "64000000" "07" "00" "00" "00",
            big ? "00000000" "00000000" "00000008" "07" "00" "00" "00" : "00000000" "00000000" "08000000" "07" "00" "00" "00",
            big ? "00000000" "00000000" "00000064" "01" "00" "02" "00" : "00000000" "00000000" "64000000" "01" "00" "02" "00",
        };
        // Each entry takes 16 bytes. Its alloc byte has one bit per page: ff for extent 0, where
        // page 0 itself counts, 07 for pages 8 to 10, and 01 for page 24. The next field of extent
        // 0 is 8, the first page of the owner's following extent. Entries beyond the four in use
        // must be all zero.
        for (size_t i = 0; i < 32; ++i)
            EXPECT_EQ(HexOf(&page[48 + 16 * i], 16), i < extents.size() ? extents[i] : std::string(32, '0')) << "extent " << i;
    }
    // Space grows by whole units of 32 extents of 8 pages, so even these few pages make a database
    // of 256.
    EXPECT_EQ(space.Units(), 1);
    EXPECT_EQ(space.DatabasePages(), 256);
}

TEST(MkimageRows, DumpHeaderSizeByVersion) {
    // 600 has a size of its own, so 599 and 601 are listed to pin the change on either side of it.
    const std::pair<int, int> cases[] = {{421, 2048}, {492, 2048}, {599, 2048}, {600, 2130}, {601, 14336}, {1000, 14336}, {1100, 14336}};
    for (auto [version, size] : cases) EXPECT_EQ(DumpHeaderSize(version), size) << version;
}

}  // namespace
