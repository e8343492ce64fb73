// Saving table data from pages laid out byte by byte in a server image, for Sybase and
// Microsoft servers in both byte orders: a table's chain as spreadsheet text, bulk-copy
// text, delete and insert statements, compared with lines written out here; several
// objects into one file; names the catalog does not hold; chains that loop or break;
// partitions; text and index pages; files that cannot be opened or written.
#include "log/report_state.h"
#include "log/save_data.h"
#include "pages/byte_order.h"
#include "pages/dump_file.h"
#include "server/catalog.h"
#include "base/document.h"
#include "unit/log/audit_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace report_test {
namespace {

constexpr int32_t kOrdersNext = 601;
constexpr int32_t kOrdersPartition = 640;
constexpr int32_t kItemsFirst = 620;
constexpr int32_t kItemsIndexPage = 625;
constexpr int32_t kTextPage = 650;

// The rows of the sample chains in each layout.
struct Layout {
    const char* what;
    SaveFormat format;
    std::string orders600, orders601, orders640, items;
};

class SaveTest : public AuditImageTest {
protected:
    void SetUp() override
    {
        AuditImageTest::SetUp();
        if (HasFatalFailure())
            return;
        // A text index entry of items, and two partitions of orders (read from 1100 on).
        image_->Insert("audit", "sysindexes", {kItems, 255, "titems", kTextPage, 0, 0, 0, 0});
        image_->Insert("audit", "syspartitions", {0, kOrders, 1, kOrdersDataPage, 0});
        image_->Insert("audit", "syspartitions", {0, kOrders, 2, kOrdersPartition, 0});
    }

    // orders: 600 -> 601, a second partition on 640; items: 620 alone; an empty log
    // page (the connection learns the byte order of pages from the first log page).
    void SampleTables(int32_t after601 = 0)
    {
        const bool big = Big();
        NewPage(kLogFirst);
        TablePage(kOrdersDataPage, kOrders, 12, kOrdersNext, 0,
                  {OrdersRow(big, 1, "abc", "hello"), {}, OrdersRow(big, 3, "b2", std::nullopt)});
        TablePage(kOrdersNext, kOrders, 12, after601, kOrdersDataPage, {OrdersRow(big, 4, "q\"t", "x y")});
        TablePage(kOrdersPartition, kOrders, 12, 0, 0, {OrdersRow(big, 7, "part2", std::nullopt)});
        TablePage(kItemsFirst, kItems, 4, 0, 0, {ItemsRow(big, 5, {0x0a, 0x1b}), ItemsRow(big, 6, {})});
    }

    bool Partitioned() const { return Server().version >= 1100; }

    // The orders chain as a save writes it: both partitions from version 1100 on.
    std::string Orders(const Layout& l) const
    {
        return l.orders600 + l.orders601 + (Partitioned() ? l.orders640 : "");
    }

    std::filesystem::path Out() const { return dir_.path() / "out.txt"; }

    // Shows page n as the page on display.
    void Display(int32_t n)
    {
        SharedBlock().currentPage = n;
        ASSERT_EQ(CurrentPage().ReadPage(Connection(), "audit", n), 1);
    }

    std::string Saved(int result, int expected = 1)
    {
        EXPECT_EQ(result, expected);
        return std::filesystem::exists(Out()) ? Slurp(Out()) : std::string("<no file>");
    }

    std::vector<std::string> MessageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& m : ui.messages)
            texts.push_back(m.caption + ": " + m.text);
        return texts;
    }
};

const Layout kLayouts[] = {
    {"spreadsheet text", {kOutputSpreadsheet, false}, "1, \"abc\", \"hello\"\n3, \"b2\", \"\"\n",
     "4, \"q\"\"t\", \"x y\"\n", "7, \"part2\", \"\"\n", "5, 0x0a1b\n6, \n"},
    {"bulk-copy text", {kOutputBulkCopy, false}, "1\tabc\thello\n3\tb2\t\n", "4\tq\"t\tx y\n", "7\tpart2\t\n",
     "5\t0a1b\n6\t\n"},
    {"delete statements", {kOutputSql, false},
     "delete audit..orders\nwhere id = 1\nAND\ncode = \"abc\"\nAND\nnote = \"hello\"\ngo\n"
     "delete audit..orders\nwhere id = 3\nAND\ncode = \"b2\"\ngo\n",
     "delete audit..orders\nwhere id = 4\nAND\ncode = \"q\"\"t\"\nAND\nnote = \"x y\"\ngo\n",
     "delete audit..orders\nwhere id = 7\nAND\ncode = \"part2\"\ngo\n",
     "delete audit..items\nwhere qty = 5\nAND\ndata = 0x0a1b\ngo\ndelete audit..items\nwhere qty = 6\ngo\n"},
    {"insert statements", {kOutputSql, true},
     "insert audit..orders\n(id, code, note)\nvalues\n(1, \"abc\", \"hello\")\ngo\n"
     "insert audit..orders\n(id, code, note)\nvalues\n(3, \"b2\", NULL)\ngo\n",
     "insert audit..orders\n(id, code, note)\nvalues\n(4, \"q\"\"t\", \"x y\")\ngo\n",
     "insert audit..orders\n(id, code, note)\nvalues\n(7, \"part2\", NULL)\ngo\n",
     "insert audit..items\n(qty, data)\nvalues\n(5, 0x0a1b)\ngo\ninsert audit..items\n(qty, data)\nvalues\n(6, "
     "NULL)\ngo\n"},
};

TEST_P(SaveTest, ATablesChainInEveryLayout)
{
    SampleTables();
    ASSERT_TRUE(Open());
    for (const Layout& l : kLayouts) {
        for (int redoBefore : {0, 1}) {
            SetRedoFlag(redoBefore);
            Document().selectedObjectNames = {"orders"};
            EXPECT_EQ(Saved(SaveToEnd(Out().string(), l.format)), Orders(l)) << l.what;
            EXPECT_EQ(RedoFlag(), redoBefore) << l.what << ": the redo flag is put back";
        }
        Document().selectedObjectNames = {"items"};
        EXPECT_EQ(Saved(SaveToEnd(Out().string(), l.format)), l.items) << l.what;
    }
    EXPECT_TRUE(ui.messages.empty()) << MessageTexts().front();
}

// Values with control bytes, NUL, quotes, commas and line ends in every layout: SQL
// pieces with no empty literal (the servers read "" as one blank), spreadsheet fields
// quoted as comma-separated values are (a quote written twice, line ends inside the
// quotes), bulk-copy text byte for byte. Nothing after a NUL is lost.
TEST_P(SaveTest, ValuesWithControlBytesQuotesAndLineEndsInEveryLayout)
{
    const bool big = Big();
    NewPage(kLogFirst);
    TablePage(kOrdersDataPage, kOrders, 12, 0, 0,
              {OrdersRow(big, 1, "\r\nq\"", "a,b\r\nc"), OrdersRow(big, 2, std::string("A\0B", 3), std::string(1, '\0'))});
    TablePage(kOrdersPartition, kOrders, 12, 0, 0, {});
    ASSERT_TRUE(Open());
    Document().selectedObjectNames = {"orders"};
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        SaveFormat format;
        std::string text;
    };
    const Case cases[] = {
        {"spreadsheet text", {kOutputSpreadsheet, false},
         "1, \"\r\nq\"\"\", \"a,b\r\nc\"\n2, \"A" + nul + "B\", \"" + nul + "\"\n"},
        {"bulk-copy text", {kOutputBulkCopy, false}, "1\t\r\nq\"\ta,b\r\nc\n2\tA" + nul + "B\t" + nul + "\n"},
        {"delete statements", {kOutputSql, false},
         "delete audit..orders\nwhere id = 1\nAND\ncode = char(13) + char(10) + \"q\"\"\"\nAND\n"
         "note = \"a,b\" + char(13) + char(10) + \"c\"\ngo\n"
         "delete audit..orders\nwhere id = 2\nAND\ncode = \"A\" + char(0) + \"B\"\nAND\nnote = char(0)\ngo\n"},
        {"insert statements", {kOutputSql, true},
         "insert audit..orders\n(id, code, note)\nvalues\n(1, char(13) + char(10) + \"q\"\"\", "
         "\"a,b\" + char(13) + char(10) + \"c\")\ngo\n"
         "insert audit..orders\n(id, code, note)\nvalues\n(2, \"A\" + char(0) + \"B\", char(0))\ngo\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Saved(SaveToEnd(Out().string(), c.format)), c.text) << c.what;
    EXPECT_TRUE(ui.messages.empty()) << MessageTexts().front();
}

TEST_P(SaveTest, TheCurrentPageOrTheRestOfItsChain)
{
    SampleTables();
    ASSERT_TRUE(Open());
    const Layout& bcp = kLayouts[1];
    Display(kOrdersNext);
    EXPECT_EQ(Saved(SaveCurrentPage(Out().string(), bcp.format)), bcp.orders601);
    Display(kOrdersDataPage);
    EXPECT_EQ(Saved(SaveCurrentPage(Out().string(), bcp.format)), bcp.orders600);

    // Without a selection Save to End writes the page on display and its chain (a
    // partitioned table from its first partition).
    Display(kOrdersDataPage);
    EXPECT_EQ(Saved(SaveToEnd(Out().string(), bcp.format)), Orders(bcp));
    EXPECT_EQ(SharedBlock().currentPage, Partitioned() ? kOrdersPartition : kOrdersNext) << "the last page written";
    EXPECT_EQ(CurrentPage().thispage(), SharedBlock().currentPage);
    EXPECT_EQ(ui.panes[4], Partitioned() ? "  640" : "  601");

    // With a selection Save reads the page on display again first.
    Display(kItemsFirst);
    CurrentPage().Buffer()[12] ^= 0xff;  // objid: no object's page
    Document().selectedObjectNames = {"orders"};
    EXPECT_EQ(Saved(SaveCurrentPage(Out().string(), bcp.format)), bcp.items);
    EXPECT_TRUE(ui.messages.empty()) << MessageTexts().front();
}

TEST_P(SaveTest, SeveralObjectsGoIntoOneFileAndUnknownNamesAreSkipped)
{
    SampleTables();
    ASSERT_TRUE(Open());
    const Layout& prn = kLayouts[0];
    Document().selectedObjectNames = {"orders", "items"};
    EXPECT_EQ(Saved(SaveToEnd(Out().string(), prn.format)), Orders(prn) + prn.items);
    Document().selectedObjectNames = {"alice.items", "nosuch", "dbo.orders"};
    EXPECT_EQ(Saved(SaveToEnd(Out().string(), prn.format), 0), prn.items + Orders(prn));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{": I can't find nosuch\n"});

    ui.messages.clear();
    std::remove(Out().c_str());
    Document().selectedObjectNames = {"nosuch", "dbo.items"};
    EXPECT_EQ(Saved(SaveToEnd(Out().string(), prn.format), 0), "<no file>") << "no object: no file";
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{": I can't find nosuch\n",
                                                        ": I can't find dbo.items\n"}));
}

TEST_P(SaveTest, AChainThatLoopsOrBreaksEndsThatChain)
{
    SampleTables(kOrdersDataPage);
    ASSERT_TRUE(Open());
    const Layout& bcp = kLayouts[1];
    Document().selectedObjectNames = {"orders", "items"};
    EXPECT_EQ(Saved(SaveToEnd(Out().string(), bcp.format), 0), Orders(bcp) + bcp.items);
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{
                  "Tessarok Error: The page chain comes back to page 600.\nSaving this chain stops here.\n"});

    ui.messages.clear();
    PageBuilder page601(Big());
    ASSERT_EQ(CurrentPage().ReadPage(Connection(), "audit", kOrdersNext), 1);
    std::copy_n(CurrentPage().Buffer(), kPageSize, page601.bytes.begin());
    page601.Put4(4, 5000);  // nextpage
    ASSERT_TRUE(ReplacePage(kOrdersNext, page601));
    EXPECT_EQ(Saved(SaveToEnd(Out().string(), bcp.format), 0), Orders(bcp) + bcp.items);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Tessarok Error: Failed to read page 5000"});
}

TEST_P(SaveTest, SyslogsNamesTheDumpsFirstLogPageOnlyInLogFileMode)
{
    SampleTables();
    NewPage(480);  // the catalog's log: 500 -> 480
    LogPageWriter dumpLog(Big(), 470);  // the first log page of a dump file
    PutPage(470, dumpLog.page);
    ASSERT_TRUE(Open());
    const SaveFormat bcp = kLayouts[1].format;
    Document().selectedObjectNames = {"SYSLOGS"};
    EXPECT_EQ(Saved(SaveToEnd(Out().string(), bcp), 0), "<no file>");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{": I can't find SYSLOGS\n"});
    Document().selectedObjectNames = {"syslogs"};
    EXPECT_EQ(Saved(SaveToEnd(Out().string(), bcp)), "") << "a log page has no rows to save";
    EXPECT_EQ(SharedBlock().currentPage, 480);

    ui.messages.clear();
    LogFile().mode = true;
    CurrentPage().firstLogPage = 470;
    Document().selectedObjectNames = {"SYSLOGS"};
    EXPECT_EQ(Saved(SaveToEnd(Out().string(), bcp)), "");
    EXPECT_EQ(SharedBlock().currentPage, 470);
    EXPECT_TRUE(ui.messages.empty()) << MessageTexts().front();
}

TEST_P(SaveTest, TextPagesAsTheirBytesIndexPagesAsNothing)
{
    SampleTables();
    PageBuilder text(Big());
    text.Header(kTextPage, 0, 0, kItems).IndexId(255).Status(0x20).Put2(26, 1000);
    for (int i = 32; i < 2048; ++i)
        text.Put1(i, static_cast<uint8_t>(i * 7));  // zero bytes, line ends and tabs among them
    PutPage(kTextPage, text);
    PageBuilder index(Big());
    index.Header(kItemsIndexPage, 0, 0, kItems).IndexId(2).Rows(1).Slot(0, 32).Put2(26, 40);
    PutPage(kItemsIndexPage, index);
    image_->Insert("audit", "sysindexes", {kItems, 2, "iitems", kItemsIndexPage, kItemsIndexPage, 0, 0, 0});
    ASSERT_TRUE(Open());

    Display(kTextPage);
    const std::string saved = Saved(SaveCurrentPage(Out().string(), kLayouts[2].format));
    EXPECT_EQ(saved, std::string(reinterpret_cast<const char*>(text.bytes.data()) + 32, 968));
    Display(kItemsIndexPage);
    EXPECT_EQ(Saved(SaveCurrentPage(Out().string(), kLayouts[0].format)), "");
    EXPECT_TRUE(ui.messages.empty()) << MessageTexts().front();
}

class SaveTextPageTest : public CoreTest {};

TEST_F(SaveTextPageTest, ExactlyTheBytesBeforeFreeoff)
{
    struct Case {
        int16_t freeoff;
        std::size_t bytes;
    };
    const Case cases[] = {{1000, 968}, {33, 1}, {32, 0}, {20, 0}, {-32000, 0}, {2048, 2016}, {3000, 2016}};
    for (bool big : {true, false}) {
        PageBuilder builder(big);
        builder.Header(77, 0, 0, 5).IndexId(255);
        for (int i = 32; i < 2048; ++i)
            builder.Put1(i, static_cast<uint8_t>(255 - i % 251));
        for (const Case& c : cases) {
            builder.Put2(26, static_cast<uint16_t>(c.freeoff));
            SetBigEndianPages(big);
            cPage page;
            std::copy(builder.bytes.begin(), builder.bytes.end(), page.Buffer());
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
            ASSERT_TRUE(file);
            SaveTextPage(file.get(), page);
            std::rewind(file.get());
            std::string written(3000, '\0');
            written.resize(std::fread(written.data(), 1, written.size(), file.get()));
            EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(builder.bytes.data()) + 32, c.bytes))
                << "freeoff " << c.freeoff;
        }
    }
}

TEST_P(SaveTest, FilesThatCannotBeOpenedOrWritten)
{
    SampleTables();
    ASSERT_TRUE(Open());
    const std::string missing = (dir_.path() / "no" / "such" / "dir.prn").string();
    Document().selectedObjectNames = {"orders", "items"};
    EXPECT_EQ(SaveToEnd(missing, kLayouts[0].format), 0);
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{": File " + missing + " failed to open .               \nNo such file or directory\n"});
    ui.messages.clear();
    Display(kOrdersDataPage);
    EXPECT_EQ(SaveCurrentPage(missing, kLayouts[0].format), 0);
    EXPECT_EQ(ui.messages.size(), 1u);

    for (auto save : {SaveToEnd, SaveCurrentPage}) {
        ui.messages.clear();
        EXPECT_EQ(save("/dev/full", kLayouts[1].format), 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text.rfind("Writing /dev/full failed: No space left on device", 0), 0u)
            << ui.messages[0].text;
    }
}

// Bulk-copy text writes every value as it is, with no quoting: a tab inside a value
// reads as one more field separator and a line end inside one as the end of the row.
// SQLite's .import (tab-separated) then loads other rows than the table holds: the
// field after the tab pushes the last column out ("extras ignored"), the rest of the
// value after the line end becomes a row of its own (the missing columns NULL), and a
// value between double quotes loses them (.import reads a field that starts with one as
// a quoted field).
TEST_P(SaveTest, ATabOrLineEndInAValueBreaksTheBulkCopyFields)
{
    const bool big = Big();
    NewPage(kLogFirst);
    TablePage(kOrdersDataPage, kOrders, 12, 0, 0,
              {OrdersRow(big, 1, "a\tb", "hello"), OrdersRow(big, 2, "c", "two\nlines"),
               OrdersRow(big, 3, "\"q\"", "x")});
    TablePage(kOrdersPartition, kOrders, 12, 0, 0, {});
    ASSERT_TRUE(Open());
    Document().selectedObjectNames = {"orders"};
    EXPECT_EQ(Saved(SaveToEnd(Out().string(), {kOutputBulkCopy, false})),
              "1\ta\tb\thello\n2\tc\ttwo\nlines\n3\t\"q\"\tx\n");

    const std::filesystem::path db = dir_.path() / "import.db", script = dir_.path() / "import.sql",
                                rows = dir_.path() / "rows.txt";
    std::filesystem::remove(db);
    std::ofstream(script) << "CREATE TABLE orders (id TEXT, code TEXT, note TEXT);\n.mode tabs\n.import "
                          << Out().string() << " orders\n.mode quote\nSELECT * FROM orders ORDER BY rowid;\n";
    const std::string command =
        "sqlite3 " + db.string() + " < " + script.string() + " > " + rows.string() + " 2> /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(Slurp(rows), "'1','a','b'\n'2','c','two'\n'lines',NULL,NULL\n'3','q','x'\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, SaveTest, ::testing::ValuesIn(kServerKinds), ServerName);

}  // namespace
}  // namespace report_test
