// A data page of the orders table listed on the screen and saved as spreadsheet text,
// bulk-copy text and SQL: slots 1 and 3 are empty and slot 5 holds a row whose length is
// invalid, so three rows are listed.
#include "pages/byte_order.h"
#include "pages/page.h"
#include "rows/page_listing.h"
#include "base/document.h"
#include "support/page_builder.h"
#include "unit/rows/orders_image.h"

#include "unit/rows/temp_file.h"

namespace rows_test {
namespace {


class DataPageListingTest : public OrdersImageTest {
protected:
    // Sybase servers here are big-endian, Microsoft servers little-endian.
    bool BigEndian() const { return GetParam() != Library::ImageMicrosoft; }

    // The byte order is set to the one BuildPage writes in, as the page's fields are read back
    // through it. The orders table has to be in DbObjects because the page names its table only by
    // the object id in its header.
    void SetUp() override
    {
        OrdersImageTest::SetUp();
        SetBigEndianPages(BigEndian());
        ASSERT_NE(Connect(), nullptr);
        DbObjects().Add(Orders());
        page_ = BuildPage();
    }

    // Rows of the orders table (minlen 11): id, code, flag at their offsets; note, data,
    // qty, price after the row length (big is never stored: it is beyond n).
    cPage BuildPage() const
    {
        const bool big = BigEndian();
        const Layout l(big);
        const Bytes r0 = RowWriter(big, 11)
                             .Fixed(2, l.Int4(1))
                             .Fixed(6, Text("ab  "))
                             .Fixed(10, {0x01})
                             .Var(Text("hello"))
                             .Var({0x01, 0x02})
                             .Var(l.Int2(7))
                             .Var(NumericBytes(false, 1234, 6))
                             .Build();
        // Empty variable values still take their place, so qty remains the third variable column
        // and is listed as -3 between empty fields.
        const Bytes r2 = RowWriter(big, 11)
                             .Fixed(2, l.Int4(2))
                             .Fixed(6, Text("xyz "))
                             .Fixed(10, {0x00})
                             .Var({})
                             .Var({})
                             .Var(l.Int2(-3))
                             .Var({})
                             .Build();
        // Stores only the first variable column, so data, qty and price are listed as empty, like
        // big. The four blanks of code are listed as one blank, and the flag byte 0xFF as 1.
        const Bytes r4 = RowWriter(big, 11)
                             .Fixed(2, l.Int4(3))
                             .Fixed(6, Text("    "))
                             .Fixed(10, {0xFF})
                             .Var(Text("tab\there"))
                             .Build();
        // An otherwise ordinary row whose length, the two bytes right after the 11 fixed ones, is
        // overwritten. Its text "lost" must not turn up in any listing.
        Bytes r5 = RowWriter(big, 11).Fixed(2, l.Int4(4)).Var(Text("lost")).Build();
        const Bytes badLength = l.Int2(1969);
        r5[11] = badLength[0];
        r5[12] = badLength[1];

        PageBuilder b(big);
        // Six slots are declared but only 0, 2, 4 and 5 are filled below. The word at 30 is
        // minlen, which must match the 11 given to RowWriter.
        b.Header(100, 0, 0, kOrdersId).Rows(6).Put2(30, 11);
        // Rows start right behind the 32-byte header and follow each other without gaps.
        int at = 32;
        const std::vector<std::pair<int, Bytes>> slots = {{0, r0}, {2, r2}, {4, r4}, {5, r5}};
        for (const auto& [slot, row] : slots) {
            b.Slot(slot, static_cast<uint16_t>(at)).PutBytes(at, row.data(), row.size());
            at += static_cast<int>(row.size());
        }
        cPage page;
        std::copy(b.bytes.begin(), b.bytes.end(), page.Buffer());
        return page;
    }

    cPage page_;
};

TEST_P(DataPageListingTest, OnTheScreen)
{
    // Without a file the rows go to the document's text, and ListPageRows does not show it: the
    // single ShowText counted below is the test's own call.
    ASSERT_TRUE(ListPageRows(connection_, nullptr, 0, DbObjects(), page_, DisplayColumns()));
    ShowText();  // the caller pushes the text into the pane
    // The tab inside the note is written as a backslash and a t, so it cannot be taken for a
    // column separator. Each row ends in a tab because the last column, big, is empty.
    const std::string expected =
        "id\tcode\tflag\tnote\tdata\tqty\tprice\tbig\r\n"
        "\r\n"
        "1\tab\t1\thello\t0x0102\t7\t12.34\t\r\n"
        "2\txyz\t0\t\t\t-3\t\t\r\n"
        "3\t \t1\ttab\\there\t\t\t\t\r\n";
    EXPECT_EQ(Document().body, expected);
    EXPECT_EQ(ui.showTextCount, 1);
    EXPECT_EQ(ui.shownText, expected);
    // The columns stay loaded, their value texts are released.
    ASSERT_EQ(DisplayColumns().size(), 8u);
    for (const cColumn& c : DisplayColumns())
        EXPECT_EQ(c.value, "") << c.name;
    EXPECT_TRUE(ui.messages.empty());
}

TEST_P(DataPageListingTest, SavedAsSpreadsheetAndBulkCopyText)
{
    struct Case {
        int kind;
        std::string text;
    };
    // Neither format has a heading line. Spreadsheet text quotes character values, so an empty
    // note is "" while an empty number or binary value is blank; bulk-copy text quotes nothing and
    // writes binary without 0x.
    const std::vector<Case> cases = {
        {kOutputSpreadsheet,
         "1, \"ab\", 1, \"hello\", 0x0102, 7, 12.34, \n"
         "2, \"xyz\", 0, \"\", , -3, , \n"
         "3, \" \", 1, \"tab\there\", , , , \n"},
        {kOutputBulkCopy,
         "1\tab\t1\thello\t0102\t7\t12.34\t\n"
         "2\txyz\t0\t\t\t-3\t\t\n"
         "3\t \t1\ttab\there\t\t\t\t\n"},
    };
    for (const Case& c : cases) {
        TempFile file = MakeTempFile();
        // Cleared for each case, so that any text found afterwards comes from this save.
        Document().body.clear();
        ASSERT_TRUE(ListPageRows(connection_, file.get(), c.kind, DbObjects(), page_, DisplayColumns()));
        EXPECT_EQ(Contents(file.get()), c.text) << c.kind;
        EXPECT_EQ(Document().body, "") << "nothing on the screen";
    }
    EXPECT_EQ(ui.showTextCount, 0);
}

TEST_P(DataPageListingTest, SavedAsSqlThroughItsWriter)
{
    TempFile file = MakeTempFile();
    // Without the writer: refused, nothing loaded or written.
    EXPECT_FALSE(ListPageRows(connection_, file.get(), kOutputSql, DbObjects(), page_, DisplayColumns()));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Cannot save rows as SQL: no writer for it in this build");

    std::vector<std::vector<std::string>> rows;
    std::vector<int> slots;
    PageWriters writers;
    // The writer gets the decoded row in columns and copies the texts out during the call, since
    // the same columns serve the next row.
    writers.writeRowSql = [&](std::FILE* f, cColumnArray& columns, int count, const cDbObject& object,
                              int32_t page, int slot) {
        EXPECT_EQ(f, file.get());
        EXPECT_EQ(object.name, "orders");
        EXPECT_EQ(page, 100);
        slots.push_back(slot);
        std::vector<std::string> values;
        for (int i = 0; i < count; ++i)
            values.push_back(columns[i].value);
        rows.push_back(values);
    };
    EXPECT_TRUE(ListPageRows(connection_, file.get(), kOutputSql, DbObjects(), page_, DisplayColumns(), &writers));
    const std::vector<std::vector<std::string>> expected = {
        {"1", "ab", "1", "hello", "0102", "7", "12.34", ""},
        {"2", "xyz", "0", "", "", "-3", "", ""},
        {"3", " ", "1", "tab\there", "", "", "", ""},
    };
    EXPECT_EQ(rows, expected);
    // The writer is told the real slot numbers, not a running count, and is not called for the
    // empty slots or for slot 5.
    EXPECT_EQ(slots, (std::vector<int>{0, 2, 4}));
}

// The library also decides the page's byte order through BigEndian, so both orders are covered.
INSTANTIATE_TEST_SUITE_P(Flavours, DataPageListingTest,
                         ::testing::Values(Library::ImageSybase, Library::ImageMicrosoft), LibraryParamName);

}  // namespace
}  // namespace rows_test
