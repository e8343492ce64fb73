// The row writers of the screen, spreadsheet and bulk-copy layouts, the text page
// listing, and the listing of pages that need no column descriptions (index and text
// pages, pages of unknown objects).
#include "pages/byte_order.h"
#include "pages/page.h"
#include "rows/page_listing.h"
#include "app/display_page.h"
#include "base/document.h"
#include "support/page_builder.h"
#include "support/test_state.h"

#include "unit/rows/temp_file.h"

namespace rows_test {
namespace {

using namespace dbtype;


cColumn Value(uint8_t type, std::string value)
{
    cColumn c("c", type, 8, 2, 0, 0, 1);
    c.value = std::move(value);
    return c;
}

cColumnArray Columns(std::vector<cColumn> list)
{
    cColumnArray columns;
    for (auto& c : list)
        columns.push_back(std::move(c));
    return columns;
}

class RowWritersTest : public CoreTest {
protected:
    TempFile file = MakeTempFile();
};

TEST_F(RowWritersTest, ScreenRowEscapesControlCharactersAndMarksBinary)
{
    const cColumnArray columns = Columns({Value(kBinary, "ab01"), Value(kChar, "a\tb\r\nc"), Value(kBinary, ""),
                                          Value(kVarBinary, "ff"), Value(kInt, "12")});
    WriteScreenRow(columns, 5);
    EXPECT_EQ(Document().body, "0xab01\ta\\tb\\r\\nc\t\t0xff\t12\r\n");
}

// Every value as the listings write it: a backslash doubled, ESC, BEL, NUL and the
// other control bytes as \xNN; bytes above 0x7f as they are.
TEST_F(RowWritersTest, ScreenRowWritesValuesAsTheListingsDo)
{
    const cColumnArray columns = Columns({Value(kChar, "back\\slash"), Value(kChar, "\x1b[2J\x07ok"),
                                          Value(kChar, std::string("A\0BC", 4)), Value(kChar, "\x7f\xe9")});
    WriteScreenRow(columns, 4);
    EXPECT_EQ(Document().body, "back\\\\slash\t\\x1b[2J\\x07ok\tA\\x00BC\t\\x7f\xe9\r\n");
}

TEST_F(RowWritersTest, ScreenRowUsesTheSeparatorsOfTheSharedBlock)
{
    SharedBlock().fieldSeparator = '|';
    SharedBlock().rowSeparator = ';';
    WriteScreenRow(Columns({Value(kInt, "1"), Value(kChar, "x")}), 2);
    EXPECT_EQ(Document().body, "1|x;");
}

TEST_F(RowWritersTest, SpreadsheetRowQuotesCharAndDates)
{
    const cColumnArray columns =
        Columns({Value(kChar, "ab"), Value(kInt, "1"), Value(kDateTime, "Jan  2 1997 10:00:01:000AM"),
                 Value(kSmallDateTime, ""), Value(kBinary, "0f"), Value(kBinary, ""), Value(kChar, ""),
                 Value(kMoney, "1234.5600")});
    WritePrnRow(file.get(), columns, 8);
    EXPECT_EQ(Contents(file.get()), "\"ab\", 1, \"Jan  2 1997 10:00:01:000AM\", \"\", 0x0f, , \"\", 1234.5600\n");
}

// Fields as comma-separated values are read: a quoted value has its quotes doubled and
// keeps its line ends and NUL inside the quotes; a value of an unquoted type is quoted
// only when it holds a quote, a comma or a line end.
TEST_F(RowWritersTest, SpreadsheetFieldsAreQuotedAsCsvReadersExpect)
{
    const cColumnArray columns =
        Columns({Value(kChar, "say \"hi\""), Value(kChar, "l1\r\nl2"), Value(kVarChar, std::string("a\0,b", 4)),
                 Value(kInt, "1,5"), Value(kMoney, "say \"x"), Value(kInt, "7\n"), Value(kBinary, "0f")});
    WritePrnRow(file.get(), columns, 7);
    const std::string nul(1, '\0');
    EXPECT_EQ(Contents(file.get()),
              "\"say \"\"hi\"\"\", \"l1\r\nl2\", \"a" + nul + ",b\", \"1,5\", \"say \"\"x\", \"7\n\", 0x0f\n");
}

TEST_F(RowWritersTest, BulkCopyRowIsTheValuesAsTheyAre)
{
    const cColumnArray columns = Columns({Value(kInt, "1"), Value(kChar, "ab"), Value(kBinary, "0f")});
    WriteBcpRow(file.get(), columns, 3);
    WriteBcpRow(file.get(), columns, 1);
    WriteBcpRow(file.get(), Columns({Value(kChar, std::string("a\0b", 3)), Value(kChar, "q\"")}), 2);
    EXPECT_EQ(Contents(file.get()), "1\tab\t0f\n1\na" + std::string(1, '\0') + "b\tq\"\n");
}

TEST_F(RowWritersTest, CountBeyondTheArrayWritesTheColumnsThereAre)
{
    const cColumnArray columns = Columns({Value(kInt, "7")});
    WriteScreenRow(columns, 4);
    WritePrnRow(file.get(), columns, 4);
    EXPECT_EQ(Document().body, "7\r\n");
    EXPECT_EQ(Contents(file.get()), "7\n");
}

cPage PageOf(const PageBuilder& b)
{
    cPage page;
    std::copy(b.bytes.begin(), b.bytes.end(), page.Buffer());
    return page;
}

class ListPageTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        SetBigEndianPages(true);
        catalog.Add(cDbObject(500, 510, 600, 601, "dbo", "orders", 'U', 0, 10));
        catalog.Add(cDbObject(500, 520, 700, 701, "dbo", "orders_ix", 'U', 3, 10));
        catalog.Add(cDbObject(500, 530, 800, 801, "dbo", "torders", 'U', 255, 0));
    }

    cDbObjectArray catalog;
    cColumnArray columns;
};

TEST_F(ListPageTest, IndexPageSummaryLine)
{
    struct Case {
        uint8_t indid;
        uint8_t level;
        std::string line;
    };
    for (const Case& c : {Case{3, 1, "index\tid: 3\tlevel: 1\r\n"}, Case{1, 0, "index\tclustered\tlevel: 0\r\n"}}) {
        Document().body.clear();
        PageBuilder b(true);
        b.Header(700, 0, 0, 500).IndexId(c.indid).Put1(22, c.level);
        // The display array may hold a binary column from the page shown before.
        columns.Clear();
        columns.push_back(cColumn("bin", kBinary, 4, 2, 0, 0, 1));
        EXPECT_TRUE(ListPageRows(nullptr, nullptr, 0, catalog, PageOf(b), columns));
        EXPECT_EQ(Document().body, c.line) << int(c.indid);
    }
    // Also with a file: the line goes to the text pane, nothing into the file.
    TempFile file = MakeTempFile();
    Document().body.clear();
    PageBuilder b(true);
    b.Header(700, 0, 0, 500).IndexId(3).Put1(22, 2);
    EXPECT_TRUE(ListPageRows(nullptr, file.get(), kOutputSpreadsheet, catalog, PageOf(b), columns));
    EXPECT_EQ(Document().body, "index\tid: 3\tlevel: 2\r\n");
    EXPECT_EQ(Contents(file.get()), "");
}

TEST_F(ListPageTest, PageOfAnUnknownObjectIsNotListed)
{
    PageBuilder b(true);
    b.Header(900, 0, 0, 501).IndexId(3);
    EXPECT_FALSE(ListPageRows(nullptr, nullptr, 0, catalog, PageOf(b), columns));
    b.Header(900, 0, 0, 500).IndexId(4);  // a known object, an index it does not have
    EXPECT_FALSE(ListPageRows(nullptr, nullptr, 0, catalog, PageOf(b), columns));
    EXPECT_EQ(Document().body, "");
}

// A text page holding 1068 bytes of text: three pieces of at most 512 bytes; a zero
// byte ends its piece early.
PageBuilder TextPage(int freeoff)
{
    PageBuilder b(true);
    b.Header(800, 0, 0, 500).IndexId(255).Put2(26, static_cast<uint16_t>(freeoff));
    for (int i = 32; i < 2048; ++i)
        b.bytes[i] = static_cast<uint8_t>('a' + (i % 26));
    return b;
}

std::string Letters(int from, int to)
{
    std::string s;
    for (int i = from; i < to; ++i)
        s += static_cast<char>('a' + (i % 26));
    return s;
}

TEST_F(ListPageTest, TextPageIsListedInPieces)
{
    PageBuilder b = TextPage(1100);
    b.bytes[600] = 0;
    EXPECT_TRUE(ListPageRows(nullptr, nullptr, 0, catalog, PageOf(b), columns));
    EXPECT_EQ(Document().body, Letters(32, 544) + Letters(544, 600) + Letters(1056, 1100));
}

TEST_F(ListPageTest, TextPageBounds)
{
    struct Case {
        int freeoff;
        std::string text;
    };
    for (const Case& c : {Case{32, ""}, Case{20, ""}, Case{-5, ""}, Case{33, Letters(32, 33)},
                          Case{2048, Letters(32, 2048)}, Case{30000, Letters(32, 2048)}}) {
        Document().body.clear();
        ListTextPage(PageOf(TextPage(c.freeoff)));
        EXPECT_EQ(Document().body, c.text) << c.freeoff;
    }
}

TEST_F(ListPageTest, TextPageIntoAFileGoesToItsWriter)
{
    TempFile file = MakeTempFile();
    const PageBuilder b = TextPage(1000);

    // No writer in place: refused, with a message.
    EXPECT_FALSE(ListPageRows(nullptr, file.get(), kOutputBulkCopy, catalog, PageOf(b), columns));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Cannot save a text page: no writer for it in this build");

    int calls = 0;
    PageWriters writers;
    writers.saveTextPage = [&](std::FILE* f, const cPage& page, int kind) {
        ++calls;
        EXPECT_EQ(f, file.get());
        EXPECT_EQ(page.thispage(), 800);
        EXPECT_EQ(kind, kOutputBulkCopy);
    };
    EXPECT_TRUE(ListPageRows(nullptr, file.get(), kOutputBulkCopy, catalog, PageOf(b), columns, &writers));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Document().body, "");
}

}  // namespace
}  // namespace rows_test
