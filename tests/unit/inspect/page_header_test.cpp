// Page header lines, status-bit texts and the status-bar page panes.
#include "app/display_page.h"
#include "inspect/page_header.h"
#include "pages/byte_order.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "base/document.h"
#include "base/status_panes.h"
#include "support/page_builder.h"
#include "support/test_state.h"

namespace {

// Checks what is shown for a page: its header line, the texts of its status bits and the three
// page panes. Each test builds a page, loads it as the current one and compares the document and
// the recorded screen texts after the call. The catalog filled in SetUp decides which pages belong
// to an object, and it is set up anew with the page byte order for each test.
class PageHeaderTest : public CoreTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        SetBigEndianPages(GetParam());
        DbObjects().Add(AllocationPageEntry());
        DbObjects().Add(cDbObject(8, 8, 0, 0, "dbo", "syslogs", 'S', 0, 0));
        // Orders is listed with index ids 0 and 2 only. A page with index id 1 must still count as
        // part of the table, while id 3 must not be found.
        DbObjects().Add(cDbObject(500, 600, 40, 40, "sales", "orders", 'U', 0, 8));
        DbObjects().Add(cDbObject(500, 600, 50, 52, "sales", "orders", 'U', 2, 8));
        Document().statusWindowOpen = true;
    }
    const cPage& Load(const PageBuilder& b)
    {
        // Overwrites the current page, so the reference returned shows only the latest page
        // loaded.
        std::copy(b.bytes.begin(), b.bytes.end(), CurrentPage().Buffer());
        return CurrentPage();
    }
    PageBuilder Page(int32_t thispage, int32_t next, int32_t prev, int32_t objid, uint8_t indid = 0,
                     int16_t rows = 0, uint16_t status = 0) const
    {
        PageBuilder b(GetParam());
        b.Header(thispage, next, prev, objid).IndexId(indid).Rows(rows).Status(status);
        return b;
    }
    // Joins the panes in the order previous, current, next.
    std::string Panes() { return ui.panes[3] + "|" + ui.panes[4] + "|" + ui.panes[5]; }
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, PageHeaderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST_P(PageHeaderTest, StatusBitTexts)
{
    // A bit's text can depend on other bits. With 0x8000 the low four bits get another set of
    // texts: compare 0x000F with 0x800F. 0x0020 alone is a text page but with 0x0040 means
    // multicolumn densities, and 0x4000 changes the wording for 0x0040. The bits of 0x3800 have no
    // text.
    struct { uint16_t status; const char* text; } cases[] = {
        {0x0000, ""},
        {0x0001, "data page\r\n"},
        {0x000F, "data page\r\nnc leaf page\r\noverflow page\r\nhas overflow page\r\n"},
        {0x8006, "object allocation mapSORT bit ON in extentsOAM needs garbage collection"},
        {0x800F, "object allocation mapattributes on pageSORT bit ON in extentsOAM needs garbage collection"},
        {0x0060, "has multicolumn densitiesdistribution page\r\n"},
        {0x0020, "text page\r\n"},
        {0x0040, "distribution page\r\n"},
        {0x4000, "first page of text "},
        {0x4040, "dist page with new style"},
        {0x4060, "has multicolumn densitiesdist page with new style"},
        {0x0790, "has free row in offset\r\nhas all fixed columns\r\nlast insert was on end\r\n"
                 "has disconnected overflow page\r\nno logging on table\r\n"},
        {0x3800, ""},
    };
    for (const auto& c : cases) {
        // The old text must be replaced and not added to, even when no bit is set and the result
        // is empty.
        Document().status = "left over";
        ShowStatusBits(c.status);
        EXPECT_EQ(Document().status, c.text) << std::hex << c.status;
        EXPECT_EQ(ui.shownStatus, c.text) << std::hex << c.status;
    }
}

TEST_P(PageHeaderTest, HeaderLines)
{
    // The page number is right-aligned in five places and left blank for page 0. A page of no
    // known object gives 0 and still gets a header line, but its panes and status stay as they
    // were.
    struct { const char* what; PageBuilder page; int result; const char* line; const char* panes; const char* status; } cases[] = {
        {"page 0 prints blanks", Page(0, 101, 0, 8, 0, 12, 0x0001), 1, "       dbo.syslogs 12\r\n", "BEG|    0|  101",
         "data page\r\n"},
        {"data page at the end of its chain", Page(1234, 0, 1233, 500, 0, 3), 1, " 1234  sales.orders 3\r\n",
         " 1233| 1234|END", ""},
        {"clustered index page of the table", Page(77777, 77778, 0, 500, 1, 40), 1, "77777  sales.orders 40\r\n",
         "BEG|77777|77778", ""},
        {"non-clustered index page", Page(52, 53, 51, 500, 2, 7, 0x0002), 1, "   52  sales.orders 7\r\n",
         "   51|   52|   53", "nc leaf page\r\n"},
        {"index id the catalog does not hold", Page(60, 0, 0, 500, 3, 7), 0, "   60  not part of an existing object\r\n",
         "x|y|z", "old"},
        {"object the catalog does not hold", Page(77, 78, 76, 4242), 0, "   77  not part of an existing object\r\n",
         "x|y|z", "old"},
        {"page 0 of no object", Page(0, 0, 0, 4242), 0, "       not part of an existing object\r\n", "x|y|z", "old"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Marker values, so that a case which must leave the panes and status alone can be told
        // from one that writes them.
        ui.panes[3] = "x", ui.panes[4] = "y", ui.panes[5] = "z";
        Document().status = "old";
        Document().header = "history\r\n";
        EXPECT_EQ(ShowPageHeader(DbObjects(), Load(c.page)), c.result);
        // The line is added after the existing header text, which has to survive.
        EXPECT_EQ(Document().header, std::string("history\r\n") + c.line);
        EXPECT_EQ(Panes(), c.panes);
        EXPECT_EQ(Document().status, c.status);
    }
}

TEST_P(PageHeaderTest, AllocationPageHeader)
{
    // The pages are built with 0 as next and previous, so the neighbours must come from the page
    // number: 256 lies between 0 and 512.
    struct { int32_t page; const char* panes; } cases[] = {
        {0, "BEG|    0|  256"}, {256, "    0|  256|  512"}, {512, "  256|  512|  768"},
    };
    for (const auto& c : cases) {
        // Each case expects the header to hold its own line alone.
        Document().header.clear();
        ShowAllocPageHeader(DbObjects(), Load(Page(c.page, 0, 0, 99, 0, 0, 0x8000)));
        // The line is the same for pages 0, 256 and 512, so its final 0 is not the page number.
        EXPECT_EQ(Document().header, " dbo.allocation page 0\r\n");
        EXPECT_EQ(ui.shownHeader, Document().header);
        EXPECT_EQ(Panes(), c.panes) << c.page;
        EXPECT_EQ(Document().status, "object allocation map");
    }
}

TEST(StatusPaneTest, TextsOfThePagePanes)
{
    // A previous page of 0 normally means the start of a chain. With the flag set, 0 is a real
    // page, so 256 shows "    0", and only page 0 itself shows "BEG".
    EXPECT_EQ(PrevPagePaneText(0, false, 700), "BEG");
    EXPECT_EQ(PrevPagePaneText(0, true, 0), "BEG");
    EXPECT_EQ(PrevPagePaneText(0, true, 256), "    0");
    // Five places is a minimum width: a six-digit number is written in full.
    EXPECT_EQ(PrevPagePaneText(123456, false, 7), "123456");
    // As a next page, 0 ends the chain unless the flag makes it a real page number.
    EXPECT_EQ(NextPagePaneText(0, false), "END");
    EXPECT_EQ(NextPagePaneText(0, true), "    0");
    EXPECT_EQ(CurrentPagePaneText(0), "    0");
}

}  // namespace
