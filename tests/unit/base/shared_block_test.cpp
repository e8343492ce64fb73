/*
 * Checks how login values reach the shared block, how preferences are loaded from the profile, and
 * how fixed-size texts keep their limit. FillSharedBlock either accepts all four values or returns
 * false after showing one message, while FixedText itself reports a text that is too long only
 * through its result.
 */
#include "base/profile.h"
#include "base/shared_block.h"
#include "support/test_state.h"

namespace {

class SharedBlockTest : public CoreTest {};

TEST_F(SharedBlockTest, FilledFromTheLogin)
{
    ASSERT_TRUE(FillSharedBlock("srv", "alice", "sales", "pw"));
    const cSharedBlock& b = SharedBlock();
    EXPECT_EQ(b.server.view(), "srv");
    EXPECT_EQ(b.loginName.view(), "alice");
    EXPECT_EQ(b.database.view(), "sales");
    EXPECT_EQ(b.password.view(), "pw");
    EXPECT_EQ(b.applicationName.view(), "KELVORIN Tessarok");
    // No page is current after login; 0 would not do, as it is a real page number.
    EXPECT_EQ(b.currentPage, -1);
    EXPECT_EQ(b.fieldSeparator, '\t');
    EXPECT_EQ(b.rowSeparator, '\n');
}

TEST_F(SharedBlockTest, LongValuesAreRefused)
{
    // 30 characters are the longest accepted value, 31 the shortest refused.
    const std::string thirty(30, 'a');
    const std::string long31(31, 'a');
    EXPECT_TRUE(FillSharedBlock(thirty, thirty, thirty, thirty));
    EXPECT_TRUE(ui.messages.empty());

    struct Case {
        std::string server, login, database, password, message;
    } cases[] = {
        {long31, "sa", "db", "", "Argument is greater than 30 characters.\n"},
        {"s", long31, "db", "", "Argument is greater than 30 characters.\n"},
        {"s", "sa", long31, "", "Argument is greater than 30 characters.\n"},
        {"s", "sa", "db", long31, "Password is greater than 30 characters. \n"},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        EXPECT_FALSE(FillSharedBlock(c.server, c.login, c.database, c.password));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.message);
    }
}

TEST_F(SharedBlockTest, PreferencesComeFromTheProfile)
{
    // The key has to be written before LoadPreferences, which reads the profile into
    // Preferences().
    CurrentProfile().WriteInt("Preferences", "EndLog", 1);
    LoadPreferences();
    EXPECT_EQ(Preferences().startAtEnd, 1);
    EXPECT_EQ(Preferences().filteredView, 0);
}

TEST(FixedTextTest, HoldsAtMostItsSize)
{
    // All four places hold text, and a refused Set leaves the old text standing.
    FixedText<4> t;
    EXPECT_TRUE(t.Set("abcd"));
    EXPECT_FALSE(t.Set("abcde"));
    EXPECT_EQ(t.view(), "abcd");
    t.SetCut("xyzzy");
    EXPECT_EQ(t.view(), "xyzz");
    t.Wipe();
    EXPECT_TRUE(t.empty());
}

}  // namespace
