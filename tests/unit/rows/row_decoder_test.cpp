// The row layout: the variable columns' offset table with its 256-byte blocks, row
// lengths, rows that claim more than the page holds, bit columns, and rows reached
// through a page (data pages and the row images of log records).
#include "pages/byte_order.h"
#include "pages/page.h"
#include "rows/row_decoder.h"
#include "support/page_builder.h"
#include "unit/rows/conversion_library.h"

#include <random>

namespace rows_test {
namespace {

using namespace dbtype;

// A row of `size` bytes with a little-endian row length R at L and the given offset
// table bytes (byte k at R - 1 - k).
Bytes RowWithTable(int L, int R, const Bytes& table, uint8_t n)
{
    Bytes row(static_cast<std::size_t>(R), 0);
    row[0] = n;
    row[static_cast<std::size_t>(L)] = static_cast<uint8_t>(R & 0xFF);
    row[static_cast<std::size_t>(L) + 1] = static_cast<uint8_t>((R >> 8) & 0xFF);
    for (std::size_t k = 0; k < table.size(); ++k)
        row[static_cast<std::size_t>(R) - 1 - k] = table[k];
    return row;
}

class OffsetTableTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        SetBigEndianPages(false);
    }
    cVarEntries entries{};
    std::string error;
};

TEST_F(OffsetTableTest, StartsStepIntoTheNextBlockWhenTheyFall)
{
    // L = 250: the data starts at 252 in block 0; the table 252, 4, 20 wraps after the
    // first column.
    const Bytes row = RowWithTable(250, 279, {252, 4, 20}, 2);
    ASSERT_EQ(LocateVarColumns(250, row, entries, &error), 2);
    EXPECT_EQ(entries[0].start - row.data(), 252);
    EXPECT_EQ(entries[1].start - row.data(), 260);
    EXPECT_EQ(entries[2].start - row.data(), 276);
    EXPECT_EQ(entries[0].length, 8);
    EXPECT_EQ(entries[1].length, 16);
    EXPECT_TRUE(error.empty());
}

TEST_F(OffsetTableTest, EachFallMovesOneBlockFurther)
{
    // Values of 238, 206 and 156 bytes from 12: starts 12, 250, 456, end 612, stored as
    // 12, 250, 200, 100. Each fall moves the block on: 200 is 456, then 100 is 612.
    const Bytes row = RowWriter(false, 10).Var(Bytes(238, 1)).Var(Bytes(206, 2)).Var(Bytes(156, 3)).Build();
    ASSERT_EQ(row.size(), 616u);
    ASSERT_EQ(Bytes(row.end() - 4, row.end()), (Bytes{100, 200, 250, 12}));
    ASSERT_EQ(LocateVarColumns(10, row, entries, &error), 3);
    EXPECT_EQ(entries[0].start - row.data(), 12);
    EXPECT_EQ(entries[1].start - row.data(), 250);
    EXPECT_EQ(entries[2].start - row.data(), 456);
    EXPECT_EQ(entries[3].start - row.data(), 612);
    EXPECT_EQ(entries[0].length, 238);
    EXPECT_EQ(entries[1].length, 206);
    EXPECT_EQ(entries[2].length, 156);
}

TEST_F(OffsetTableTest, BlockOfTheRowLengthOffset)
{
    // L = 300: the data begins in block 256, so the byte 46 stands for 302.
    const Bytes row = RowWithTable(300, 309, {46, 51}, 1);
    ASSERT_EQ(LocateVarColumns(300, row, entries, &error), 1);
    EXPECT_EQ(entries[0].start - row.data(), 302);
    EXPECT_EQ(entries[0].length, 5);
}

TEST_F(OffsetTableTest, RowWithoutVariableColumnsReadsNoLength)
{
    // One byte is all there is: a row length would lie outside it.
    const Bytes row = {0};
    EXPECT_EQ(LocateVarColumns(100, row, entries, &error), 0);
    EXPECT_TRUE(error.empty());
}

TEST_F(OffsetTableTest, RowLengthLimits)
{
    struct Case {
        int16_t length;
        bool valid;
    };
    for (const Case& c : {Case{1968, true}, Case{1969, false}, Case{-1, false}, Case{0, false}}) {
        SCOPED_TRACE(c.length);
        // A 2000-byte row whose length field says c.length and whose table (at the end of
        // a 1968-byte row) describes one empty column.
        Bytes row(2000, 0);
        row[0] = 1;
        row[10] = static_cast<uint8_t>(c.length & 0xFF);
        row[11] = static_cast<uint8_t>((c.length >> 8) & 0xFF);
        row[1967] = 12;
        row[1966] = 12;
        error.clear();
        const int n = LocateVarColumns(10, row, entries, &error);
        if (c.valid) {
            EXPECT_EQ(n, 1);
            EXPECT_EQ(entries[0].length, 0);
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(error, "error: Invalid row length (" + std::to_string(c.length) + ") found\n");
        }
    }
}

// Rows whose bytes claim more than they or the page hold: refused, never read beyond.
TEST_F(OffsetTableTest, RowsThatLeaveThemselvesOrThePage)
{
    struct Case {
        const char* what;
        int L;
        Bytes row;
        std::string error;
    };
    // The row length says 200, but only 148 bytes of the page are left.
    Bytes pastPage = RowWithTable(10, 148, {}, 1);
    pastPage[10] = 200;
    // A row length of 5 puts the table (3, 3: one empty column) inside the fixed part.
    Bytes inFixedPart(20, 0);
    inFixedPart[0] = 1;
    inFixedPart[10] = 5;
    inFixedPart[4] = 3;
    inFixedPart[3] = 3;
    const std::vector<Case> cases = {
        {"length past the page", 10, pastPage, "error: Invalid row length (200) found\n"},
        {"end of the data past the row", 10, RowWithTable(10, 20, {12, 250}, 1),
         "error: Invalid row length (20) found\n"},
        {"wrapped start past the row", 10, RowWithTable(10, 40, {12, 30, 5}, 2),
         "error: Invalid row length (40) found\n"},
        {"table inside the fixed part", 10, inFixedPart, "error: Invalid row length (5) found\n"},
        {"length field outside the page", 60, Bytes(50, 1), "error: Row length offset (60) outside the page\n"},
        {"length field half outside", 49, Bytes(50, 1), "error: Row length offset (49) outside the page\n"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_EQ(LocateVarColumns(c.L, c.row, entries, &error), -1) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// Whatever the bytes say, the columns found lie inside the row, and the row inside the
// page: random rows at random places of a page, with random row-length offsets.
TEST_F(OffsetTableTest, ColumnsFoundLieInsideTheRowAndThePage)
{
    std::mt19937 random(20261218);
    cPage page;
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        for (int i = 0; i < kPageSize; ++i)
            page.Buffer()[i] = static_cast<uint8_t>(random());
        const int at = 32 + static_cast<int>(random() % (kPageSize - 32));
        const int L = static_cast<int>(random() % 300);
        // Some rows get a plausible length, so that the starts are looked at too.
        if (round % 2 == 0 && at + L + 2 <= kPageSize) {
            const int R = L + 2 + static_cast<int>(random() % 400);
            page.Buffer()[at + L] = static_cast<uint8_t>(R & 0xFF);
            page.Buffer()[at + L + 1] = static_cast<uint8_t>(R >> 8);
            page.Buffer()[at] = static_cast<uint8_t>(random() % 4);
        }
        const RowBytes row = RowBytesOf(page, page.Buffer() + at);
        ASSERT_EQ(row.size(), static_cast<std::size_t>(kPageSize - at));
        const int n = LocateVarColumns(L, row, entries, nullptr);
        if (n <= 0)
            continue;
        ++accepted;
        const int R = GetInt2(row.data() + L, BigEndianPages());
        ASSERT_LE(R, static_cast<int>(row.size()));
        for (int k = 0; k < n; ++k) {
            ASSERT_GE(entries[k].start, row.data());
            ASSERT_GE(entries[k].length, 0);
            ASSERT_LE(entries[k].start + entries[k].length, row.data() + R);
        }
    }
    EXPECT_GT(accepted, 0);
}

TEST_F(OffsetTableTest, ErrorTextIsOptional)
{
    const Bytes row = RowWithTable(10, 20, {12, 250}, 1);
    EXPECT_EQ(LocateVarColumns(10, row, entries, nullptr), -1);
}

// Decoding rows through a real client library (FreeTDS in the Sybase slot).
class DecodeRowTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(LoadConversionLibrary(Library::FreeTds, sybaseSlot, microsoftSlot));
        SetBigEndianPages(true);
    }

    std::optional<ScopedEnv> sybaseSlot;
    std::optional<ScopedEnv> microsoftSlot;
};

// id int at 2, then variable char columns a, b, c (-1, -2, -3).
cColumnArray IntAndThreeVarchars()
{
    cColumnArray columns;
    columns.Insert(cColumn("id", kInt, 4, 2, 0, 0, 1));
    columns.Insert(cColumn("a", kChar, 10, -1, 0, 0, 2));
    columns.Insert(cColumn("b", kChar, 10, -2, 0, 0, 3));
    columns.Insert(cColumn("c", kChar, 10, -3, 0, 0, 4));
    return columns;
}

TEST_F(DecodeRowTest, RowWithFewerVariableColumnsThanTheTable)
{
    cColumnArray columns = IntAndThreeVarchars();
    for (auto& c : columns)
        c.value = "stale";
    const Bytes row = RowWriter(true, 6).Fixed(2, Layout(true).Int4(7)).Var(Text("xy")).Build();
    EXPECT_EQ(DecodeRow(4, columns, 6, row), 1);
    EXPECT_EQ(columns[0].value, "7");
    EXPECT_EQ(columns[1].value, "xy");
    EXPECT_EQ(columns[2].value, "");
    EXPECT_EQ(columns[3].value, "");
}

TEST_F(DecodeRowTest, RowWithoutVariableColumnsLeavesThemEmpty)
{
    cColumnArray columns = IntAndThreeVarchars();
    // n = 0 and nothing after the fixed part: no row length is read.
    const Bytes row = RowWriter(true, 6).Fixed(2, Layout(true).Int4(-5)).Build();
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(DecodeRow(4, columns, 6, row), 1);
    EXPECT_EQ(columns[0].value, "-5");
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(columns[i].value, "") << i;
}

TEST_F(DecodeRowTest, EmptyVariableValueIsNull)
{
    cColumnArray columns = IntAndThreeVarchars();
    const Bytes row =
        RowWriter(true, 6).Fixed(2, Layout(true).Int4(1)).Var(Text("p")).Var({}).Var(Text("q")).Build();
    EXPECT_EQ(DecodeRow(4, columns, 6, row), 1);
    EXPECT_EQ(columns[1].value, "p");
    EXPECT_EQ(columns[2].value, "");
    EXPECT_EQ(columns[3].value, "q");
}

TEST_F(DecodeRowTest, InvalidRowShowsItsTextInTheVariableColumnsOnly)
{
    for (int16_t length : {int16_t{1969}, int16_t{-1}}) {
        cColumnArray columns = IntAndThreeVarchars();
        Bytes row = RowWriter(true, 6).Fixed(2, Layout(true).Int4(42)).Var(Text("x")).Var(Text("y")).Build();
        row[6] = static_cast<uint8_t>((length >> 8) & 0xFF);  // big-endian row length
        row[7] = static_cast<uint8_t>(length & 0xFF);
        const std::string text = "error: Invalid row length (" + std::to_string(length) + ") found\n";
        EXPECT_EQ(DecodeRow(4, columns, 6, row), 0);
        EXPECT_EQ(columns[0].value, "42");
        EXPECT_EQ(columns[1].value, text);
        EXPECT_EQ(columns[2].value, text);
        EXPECT_EQ(columns[3].value, "") << "beyond n: no value";
    }
}

TEST_F(DecodeRowTest, FixedColumnThatLeavesThePageFailsAlone)
{
    // A row in the last 8 bytes of the page: its int at 2 fits, its int at 6 does not.
    cColumnArray columns;
    columns.Insert(cColumn("inside", kInt, 4, 2, 0, 0, 1));
    columns.Insert(cColumn("outside", kInt, 4, 6, 0, 0, 2));
    columns.Insert(cColumn("far", kChar, 20, 200, 0, 0, 3));
    PageBuilder page(true);
    page.Header(9, 0, 0, 1001).Rows(1).Slot(0, 2040).Put2(30, 8).Put4(2042, 99);
    cPage p;
    std::copy(page.bytes.begin(), page.bytes.end(), p.Buffer());
    EXPECT_EQ(DecodePageRow(3, columns, p, 0, 0), 0);
    EXPECT_EQ(columns[0].value, "99");
    EXPECT_EQ(columns[1].value, "failed fixed_convert\n");
    EXPECT_EQ(columns[2].value, "failed fixed_convert\n");
}

TEST_F(DecodeRowTest, ColumnThatDoesNotConvertFailsTheRow)
{
    // An intn of length 8 keeps type 38, which the library cannot convert to char.
    cColumnArray columns;
    columns.Insert(cColumn("big", NormalizeType(kIntN, 8), 8, 2, 0, 0, 1));
    columns.Insert(cColumn("v", NormalizeType(kIntN, 8), 8, -1, 0, 0, 2));
    columns.Insert(cColumn("ok", kTinyInt, 1, 10, 0, 0, 3));
    const Bytes row = RowWriter(true, 11).Fixed(2, Bytes(8, 1)).Fixed(10, {9}).Var(Bytes(8, 2)).Build();
    EXPECT_EQ(DecodeRow(3, columns, 11, row), 0);
    EXPECT_EQ(columns[0].value, "failed fixed_convert\n");
    EXPECT_EQ(columns[1].value, "failed var_convert\n");
    EXPECT_EQ(columns[2].value, "9");
}

TEST_F(DecodeRowTest, BitColumnsShareBytesInArrayOrder)
{
    // Four bits in one byte 0x05: 1, 0, 1, 0.
    cColumnArray four;
    for (int i = 0; i < 4; ++i)
        four.Insert(cColumn("b" + std::to_string(i), kBit, 1, 2, 0, 0, i + 1));
    Bytes row = RowWriter(true, 3).Fixed(2, {0x05}).Build();
    ASSERT_EQ(DecodeRow(4, four, 3, row), 1);
    EXPECT_EQ(four[0].value, "1");
    EXPECT_EQ(four[1].value, "0");
    EXPECT_EQ(four[2].value, "1");
    EXPECT_EQ(four[3].value, "0");

    // Nine bits: the ninth takes bit 0 of its own byte again.
    cColumnArray nine;
    for (int i = 0; i < 8; ++i)
        nine.Insert(cColumn("b" + std::to_string(i), kBit, 1, 2, 0, 0, i + 1));
    nine.Insert(cColumn("b8", kBit, 1, 3, 0, 0, 9));
    row = RowWriter(true, 4).Fixed(2, {0x80}).Fixed(3, {0xFE}).Build();
    ASSERT_EQ(DecodeRow(9, nine, 4, row), 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(nine[i].value, "0") << i;
    EXPECT_EQ(nine[7].value, "1");
    EXPECT_EQ(nine[8].value, "0");
}

TEST_F(DecodeRowTest, CountBeyondTheArrayDecodesWhatIsThere)
{
    cColumnArray columns;
    columns.Insert(cColumn("id", kInt, 4, 2, 0, 0, 1));
    const Bytes row = RowWriter(true, 6).Fixed(2, Layout(true).Int4(3)).Build();
    EXPECT_EQ(DecodeRow(5, columns, 6, row), 1);
    EXPECT_EQ(columns[0].value, "3");
}

TEST_F(DecodeRowTest, EmptyRowBytesFailOnlyTheColumnsThatNeedThem)
{
    cColumnArray columns = IntAndThreeVarchars();
    EXPECT_EQ(DecodeRow(4, columns, 6, RowBytes()), 0);
    EXPECT_EQ(columns[0].value, "failed fixed_convert\n");
    EXPECT_EQ(columns[1].value, "");
}

// Random pages decoded with a column of every kind: every row either decodes or fails,
// and nothing outside the page is read (the sanitizer build watches the reads).
TEST_F(DecodeRowTest, RandomPagesDecodeOrFail)
{
    cColumnArray columns;
    int colid = 1;
    int offset = 2;
    int16_t variableOffset = 0;
    for (uint8_t type : {kTinyInt, kSmallInt, kInt, kReal, kFloat, kMoney, kSmallMoney, kDateTime, kSmallDateTime,
                         kChar, kBinary, kBit, kText, kImage, kNumericN, kDecimalN}) {
        const uint8_t length = type == kChar || type == kBinary ? 12 : type == kText || type == kImage ? 16 : 8;
        columns.Insert(cColumn("f" + std::to_string(colid), type, length, static_cast<int16_t>(offset), 10, 2, colid));
        ++colid;
        offset += length;
        columns.Insert(cColumn("v" + std::to_string(colid), type, length, --variableOffset, 10, 2, colid));
        ++colid;
    }
    std::mt19937 random(7);
    cPage page;
    int failed = 0;
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < kPageSize; ++i)
            page.Buffer()[i] = static_cast<uint8_t>(random());
        PageBuilder header(true);
        // objid 1001, 40 slots at random offsets, minlen anywhere from 0 to 400.
        for (int i = 0; i < 32; ++i)
            header.bytes[i] = page.Buffer()[i];
        header.Header(1, 0, 0, 1001).Rows(40).Put2(30, static_cast<uint16_t>(random() % 400));
        std::copy(header.bytes.begin(), header.bytes.begin() + 32, page.Buffer());
        for (int slot = 0; slot < 40; ++slot) {
            const int result = DecodePageRow(static_cast<int>(columns.size()), columns, page, slot, 0);
            ASSERT_TRUE(result == 0 || result == 1);
            failed += result == 0;
        }
    }
    EXPECT_GT(failed, 0);
}

// Rows reached through a page: a data page takes its own minlen, a log page the caller's
// row-length offset after the record header.
TEST_F(DecodeRowTest, PageRows)
{
    cColumnArray columns;
    columns.Insert(cColumn("id", kInt, 4, 2, 0, 0, 1));
    columns.Insert(cColumn("name", kChar, 10, -1, 0, 0, 2));
    const Bytes row = RowWriter(true, 6).Fixed(2, Layout(true).Int4(11)).Var(Text("data")).Build();

    PageBuilder data(true);
    data.Header(10, 0, 0, 1001).Rows(3).Slot(0, 32).Slot(2, 300).Put2(30, 6).PutBytes(32, row.data(), row.size());
    cPage dataPage;
    std::copy(data.bytes.begin(), data.bytes.end(), dataPage.Buffer());
    EXPECT_EQ(DecodePageRow(2, columns, dataPage, 0, 99), 1);
    EXPECT_EQ(columns[0].value, "11");
    EXPECT_EQ(columns[1].value, "data");
    EXPECT_EQ(DecodePageRow(2, columns, dataPage, 1, 6), 0) << "empty slot";
    EXPECT_EQ(DecodePageRow(2, columns, dataPage, 3, 6), 0) << "beyond nextrno";

    // An insert record at 100: its row image starts after the 44-byte header (version
    // 1000); the page's minlen (here 0) is not used.
    SharedBlock().serverVersion = 1000;
    PageBuilder log(true);
    log.Header(20, 0, 0, kSyslogsObjectId).Rows(1).Slot(0, 100).Put1(102, 4).PutBytes(144, row.data(), row.size());
    cPage logPage;
    std::copy(log.bytes.begin(), log.bytes.end(), logPage.Buffer());
    columns[0].value = columns[1].value = "stale";
    EXPECT_EQ(DecodePageRow(2, columns, logPage, 0, 6), 1);
    EXPECT_EQ(columns[0].value, "11");
    EXPECT_EQ(columns[1].value, "data");
}

}  // namespace
}  // namespace rows_test
