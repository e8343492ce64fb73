#include "base/document.h"
#include "support/test_state.h"

#include <string>

namespace {

// The cases of a full pane run at the text pane's old limit, set as a profile would.
constexpr std::size_t kBodyLimit = 31767;

class DocumentTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        Preferences().textLimit = kBodyLimit;
    }
};

TEST_F(DocumentTest, LineEndsBecomeCrLf)
{
    PrintText("a\nb");
    EXPECT_EQ(Document().body, "a\r\nb");
    PrintHeader("%5.ld \n", 0L);
    EXPECT_EQ(Document().header, "      \r\n");
    PrintStatus("data page\n");
    EXPECT_EQ(Document().status, "data page\r\n");
}

TEST_F(DocumentTest, BodyCapKeepsTheCarryOver)
{
    Document().body.assign(kBodyLimit - 2, '.');
    PrintText("xy\nz");
    EXPECT_EQ(Document().body.size(), kBodyLimit);
    EXPECT_EQ(Document().body.substr(kBodyLimit - 2), "xy");
    EXPECT_TRUE(OverflowFlag());
    EXPECT_EQ(Document().carryOver, "\nz");

    // A later append that does not fit at all carries all of its text.
    PrintText("more");
    EXPECT_EQ(Document().carryOver, "more");
    EXPECT_EQ(Document().body.size(), kBodyLimit);
}

TEST_F(DocumentTest, ALineEndThatFitsOnlyHalfIsDropped)
{
    Document().body.assign(kBodyLimit - 1, '.');
    PrintText("\n");
    EXPECT_EQ(Document().body.size(), kBodyLimit - 1);
    EXPECT_EQ(Document().carryOver, "\n");
}

TEST_F(DocumentTest, OneAppendHoldsAtMost8191Characters)
{
    std::string big(9000, 'q');
    PrintText("%s", big.c_str());
    EXPECT_EQ(Document().body.size(), 8191u);
    EXPECT_FALSE(OverflowFlag());
}

TEST_F(DocumentTest, PushesGoThroughTheUi)
{
    PrintText("a\tbb\n");
    ShowText();
    EXPECT_EQ(ui.shownText, "a\tbb\r\n");
    EXPECT_EQ(ui.shownTabStops, (std::vector<int>{15, 35}));
    ClearText();
    EXPECT_EQ(ui.shownText, "");
    EXPECT_EQ(ui.showTextCount, 2);

    PrintStatus("x");
    EXPECT_EQ(ui.shownStatus, "");  // no status window open
    Document().statusWindowOpen = true;
    PrintStatus("y");
    EXPECT_EQ(ui.shownStatus, "xy");
    ClearStatus();
    EXPECT_EQ(ui.shownStatus, "");
}

// The pane's limit is the profile's "Display"/"TextLimit": a large report by default,
// the profile's number when it is one, never less than one formatting buffer.
TEST_F(DocumentTest, TextLimitComesFromTheProfile)
{
    struct Case {
        const char* value;  // null: no such key
        long limit;
    };
    const Case cases[] = {{nullptr, kDefaultTextLimit}, {"31767", 31767},  {"40000000", 40000000},
                          {"abc", kDefaultTextLimit}, {"-5", kDefaultTextLimit}, {"100", kMinimumTextLimit}};
    for (const Case& c : cases) {
        SetProfile(std::make_unique<MemoryProfile>());
        if (c.value)
            CurrentProfile().WriteString("Display", "TextLimit", c.value);
        LoadPreferences();
        EXPECT_EQ(Preferences().textLimit, c.limit) << (c.value ? c.value : "none");
        EXPECT_EQ(BodyLimit(), static_cast<std::size_t>(c.limit));
    }
    EXPECT_GE(kDefaultTextLimit, 16L << 20) << "a report of tens of MB by default";

    // The body fills to the limit given, and only then carries over.
    Preferences().textLimit = 40000;
    Document().body.assign(39990, '.');
    PrintText("0123456789abc");
    EXPECT_EQ(Document().body.size(), 40000u);
    EXPECT_EQ(Document().carryOver, "abc");
}

TEST(TabStopTest, WidestFieldOfEveryLine)
{
    // Lines with 3, 5 and 2 fields.
    std::string body = "a\tbb\tc\r\n1\t2\t3\t4\t55555\r\nxxxx\ty\r\n";
    std::vector<int> stops = ComputeTabStops(body);
    ASSERT_EQ(stops.size(), 5u);
    // Widths 4, 2, 1, 1, 5.
    EXPECT_EQ(stops, (std::vector<int>{5 * 6, 5 * 10, 5 * 13, 5 * 16, 5 * 23}));

    // Tabs after a backslash do not separate; several tabs make empty fields.
    EXPECT_EQ(ComputeTabStops("a\\\tb\t\tc"), (std::vector<int>{5 * 6, 5 * 8, 5 * 11}));
    EXPECT_TRUE(ComputeTabStops("").empty());
}

TEST(SelectionTextTest, CutAtTheFirstCarriageReturn)
{
    EXPECT_EQ(SelectionText("(1234, 05)\r\nnext"), "(1234, 05)");
    EXPECT_EQ(SelectionText("plain"), "plain");
}

}  // namespace
