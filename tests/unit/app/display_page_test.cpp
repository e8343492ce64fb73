// DisplayPage choosing by object id, and the report tool's page display.
#include "app/display_page.h"
#include "server/connection.h"
#include "unit/pages/chain_fixture.h"

#include <sstream>

namespace {

// Sets the server and database names that the tests expect in panes 1 and 2. Panes 3 to 5 show the
// previous page, the page itself and the next one.
class DisplayPageTest : public ChainTest {
protected:
    void SetUp() override
    {
        ChainTest::SetUp();
        FillSharedBlock("SYBPROD", "sa", "sales", "");
        SharedBlock().serverVersion = 1000;
    }
    std::string Panes() { return ui.panes[1] + "|" + ui.panes[2] + "|" + ui.panes[3] + "|" + ui.panes[4] + "|" + ui.panes[5]; }
    int Display(int32_t n)
    {
        // DisplayPage takes the page number from the shared block, so it has to be set before the
        // call.
        SharedBlock().currentPage = n;
        return DisplayPage(1);
    }
};

// The number closing the header line is the count of records, 2 here. The expected tab stops fit 5
// units per character plus 10 for each field: 2 characters end at 20, two fields of 10 add 60
// each, and the empty ones add 10 each.
TEST_F(DisplayPageTest, LogPage)
{
    LogPageWriter w(false, 100, 101, 0);
    w.Record(10, 100, 0, 16);
    w.Record(17, 100, 0, 28);
    server->pages[100] = w.page.bytes;
    Document().body = "earlier page";
    ASSERT_EQ(Display(100), 1);
    EXPECT_EQ(Document().header, "  100  dbo.syslogs 2\r\n");
    EXPECT_EQ(ui.shownHeader, Document().header);
    EXPECT_EQ(Document().body, " 0\t( 100, 00)\tnoop\t\r\n 1\t( 100, 00)\tcheckpoint\t\t\r\n");
    EXPECT_EQ(ui.shownText, Document().body);
    // Fields: " 0" or " 1" (2), "( 100, 00)" (10), the type name (up to 10), then the
    // checkpoint's two empty fields.
    EXPECT_EQ(ui.shownTabStops, (std::vector<int>{20, 80, 140, 150, 160}));
    EXPECT_EQ(Panes(), "SYBPROD|sales|BEG|  100|  101");
}

TEST_F(DisplayPageTest, AllocationPage)
{
    PageBuilder b(false);
    // Both links are 0, yet the next pane is expected to show 512: for an allocation page it lies
    // 256 pages on.
    b.Header(256, 0, 0, 99).Put4(48 + 8, 8).Put1(48 + 12, 0x03);
    server->pages[256] = b.bytes;
    ASSERT_EQ(Display(256), 1);
    EXPECT_EQ(Document().header, " dbo.allocation page 0\r\n");
    const std::string start = "page: 256 \r\nEXTID: 256\t objid: 8\t indid: 0\t alloc: 03\t dealloc: 00\t status: 0000\r\n"
                              "EXTID: 264\t objid: 0\t";
    EXPECT_EQ(Document().body.substr(0, start.size()), start);
    // One line for the page and 32 for its extents, whose ids rise by 8: 32 times 8 covers the 256
    // pages.
    EXPECT_EQ(std::count(Document().body.begin(), Document().body.end(), '\n'), 33);
    EXPECT_EQ(ui.shownText, Document().body);
    EXPECT_EQ(Panes(), "SYBPROD|sales|    0|  256|  512");
}

TEST_F(DisplayPageTest, PageOfAKnownObjectListsItsRows)
{
    // An index page of orders: its summary line is the listing.
    PageBuilder b(false);
    b.Header(40, 41, 0, 500).Rows(2).IndexId(2).Put1(22, 1);
    server->pages[40] = b.bytes;
    ASSERT_EQ(Display(40), 1);
    EXPECT_EQ(Document().header, "   40  dbo.orders 2\r\n");
    EXPECT_EQ(ui.shownText, "index\tid: 2\tlevel: 1\r\n");
    EXPECT_EQ(Panes(), "SYBPROD|sales|BEG|   40|   41");
}

// The body is filled beforehand to prove that it is emptied, while the panes still follow the
// page's own links.
TEST_F(DisplayPageTest, PageOfNoKnownObject)
{
    Put(77, 78, 76, 4242);
    Document().body = "earlier page";
    ASSERT_EQ(Display(77), 1);
    EXPECT_EQ(Document().header, "   77  not part of an existing object\r\n");
    EXPECT_EQ(ui.shownHeader, Document().header);
    EXPECT_EQ(ui.shownText, "");
    EXPECT_EQ(Panes(), "SYBPROD|sales|   76|   77|   78");
}

TEST_F(DisplayPageTest, AFailedReadIsShownAndEmptiesTheBody)
{
    Document().body = "earlier page";
    EXPECT_EQ(Display(999), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Failed to read page 999");
    EXPECT_EQ(ui.messages[0].caption, "Tessarok Error");
    EXPECT_EQ(Document().body, "");
    EXPECT_EQ(ui.shownText, "");
}

// In this mode the file's label takes the place of the server name in pane 1.
TEST_F(DisplayPageTest, TheDumpFileLabelInLogFileMode)
{
    Put(40, 0, 0);
    LogFile().mode = true;
    LogFile().label = "sales.dmp";
    ASSERT_EQ(Display(40), 1);
    EXPECT_EQ(ui.panes[1], "sales.dmp");
}

// Builds a chain from 1001 to 1040 with 0 at both ends. Unlike the body, the header gains a line
// with each display.
TEST_F(DisplayPageTest, TheHeaderPaneKeepsAHistoryOfEveryPageShown)
{
    for (int32_t n = 1; n <= 40; ++n)
        Put(1000 + n, n < 40 ? 1001 + n : 0, n > 1 ? 999 + n : 0);
    for (int32_t n = 1; n <= 40; ++n)
        ASSERT_EQ(Display(1000 + n), 1);
    const std::string& header = Document().header;
    EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 40);
    // One header line is 21 bytes with its line end; the 22nd byte is the blank that starts the
    // next line.
    EXPECT_EQ(header.substr(0, 22), " 1001  dbo.orders 0\r\n ");
    EXPECT_EQ(header.substr(header.size() - 21), " 1040  dbo.orders 0\r\n");
    EXPECT_EQ(ui.shownHeader, header);
}

// The old header line must not reach the stream, and the \r\n of the document comes out as a plain
// \n.
TEST_F(DisplayPageTest, WritePageDisplayGivesThisDisplaysHeaderAndTheBody)
{
    LogPageWriter w(false, 100, 0, 0);
    w.Record(10, 100, 0, 16);
    server->pages[100] = w.page.bytes;
    Document().header = "  old header line\r\n";
    std::ostringstream out;
    EXPECT_EQ(WritePageDisplay(100, out), 1);
    EXPECT_EQ(out.str(), "  100  dbo.syslogs 1\n 0\t( 100, 00)\tnoop\t\n");
    EXPECT_EQ(SharedBlock().currentPage, 100);

    // A page that cannot be read gives 0 and writes nothing, not even a header.
    std::ostringstream missing;
    EXPECT_EQ(WritePageDisplay(5000, missing), 0);
    EXPECT_EQ(missing.str(), "");
}

}  // namespace
