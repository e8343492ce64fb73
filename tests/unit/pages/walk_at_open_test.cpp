// The walk to the end of the log when a database is opened with "Start at End of the
// log" on: once the walk at opening is enabled, over an image's log chain.
#include "app/open_database.h"
#include "pages/navigation.h"
#include "server/connection.h"
#include "unit/server/server_image.h"

namespace {

class WalkAtOpenTest : public ServerImageTest, public ::testing::WithParamInterface<bool> {
protected:
    // The log of "other" runs 640 -> 641 -> 642 -> 700.
    void BuildWithLongLog()
    {
        ServerImageBuilder& image = Build(ImageSpec{kSybase11Version, 1100, GetParam()});
        image.Execute("other", "DELETE FROM pages WHERE pageno = 640");
        PutLogChain(image, "other", {640, 641, 642, 700}, GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, WalkAtOpenTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST_P(WalkAtOpenTest, ChangeDatabaseWalksToTheEndOfTheLog)
{
    BuildWithLongLog();
    ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
    EnableWalkToEndOnOpen();
    Preferences().startAtEnd = 1;
    ASSERT_EQ(ChangeDatabase("other"), 1);
    EXPECT_EQ(SharedBlock().currentPage, 700);
    EXPECT_EQ(CurrentPage().thispage(), 700);
    EXPECT_NE(std::find(ui.progressTexts.begin(), ui.progressTexts.end(), "Searching for end of syslogs"),
              ui.progressTexts.end());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_P(WalkAtOpenTest, WithoutThePreferenceTheFirstLogPageStays)
{
    BuildWithLongLog();
    ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
    EnableWalkToEndOnOpen();
    ASSERT_EQ(ChangeDatabase("other"), 1);
    EXPECT_EQ(SharedBlock().currentPage, 640);
}

}  // namespace
