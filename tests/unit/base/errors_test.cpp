/*
 * Checks that an error number and its arguments become a message shown through the ui, and that a
 * fatal error tears the program state down before it leaves. The second argument of RaiseError
 * separates the two: with 0 the call returns and the text is left in ui.messages, with 1 control
 * never comes back to the caller.
 */
#include "base/errors.h"
#include "support/test_state.h"

#include <string>

namespace {

class ErrorsTest : public CoreTest {};

TEST_F(ErrorsTest, NumberedTexts)
{
    RaiseError(23, 0, "ABC");
    // 70 is too high and -1 too low for an error number; both give the same internal error text.
    RaiseError(70, 0);
    RaiseError(-1, 0);
    RaiseError(51, 0, 1234L, 5L);
    ASSERT_EQ(ui.messages.size(), 4u);
    EXPECT_EQ(ui.messages[0].text, "I can't find ABC\n");
    EXPECT_EQ(ui.messages[0].caption, "Internal Error");
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(ui.messages[1].text, "INTERNAL ERROR: Bad error number passed to error.\n");
    EXPECT_EQ(ui.messages[2].text, "INTERNAL ERROR: Bad error number passed to error.\n");
    EXPECT_EQ(ui.messages[3].text, "1234, 5 does not seem to be a valid transaction id\n");
    EXPECT_STREQ(ErrorText(15), "");  // reserved
    EXPECT_STREQ(ErrorText(66), "Follow all page chains test(s) failed\n");
}

TEST_F(ErrorsTest, ReportErrorCutsAt511)
{
    ReportError("%s", std::string(600, 'x').c_str());
    ReportErrorText(std::string(600, 'y'));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, std::string(511, 'x'));
    EXPECT_EQ(ui.messages[0].caption, "Tessarok Error");
    EXPECT_EQ(ui.messages[1].text, std::string(511, 'y'));
}

TEST_F(ErrorsTest, FatalErrorCleansUpAndExitsWithOne)
{
    int shutdowns = 0;
    // Counts the calls, so that a shutdown left out or run twice would show.
    SetConnectionShutdown([&] { ++shutdowns; });
    try {
        RaiseError(53, 1);
        FAIL() << "a fatal error returned";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Out of memory\n");
    EXPECT_EQ(shutdowns, 1);
    EXPECT_FALSE(SharedBlockExists());
}

TEST_F(ErrorsTest, FatalErrorWithoutConnectionDoesNoShutdown)
{
    EXPECT_THROW(RaiseError(20, 1), ProgramExit);
    EXPECT_FALSE(SharedBlockExists());
}

TEST(ErrorsDeathTest, FatalErrorEndsTheProcessWithOne)
{
    // Outside the fixture the fatal error really exits; EXPECT_EXIT runs the block in a child
    // process, so the test run survives it.
    EXPECT_EXIT(
        {
            ResetProgramState();
            RaiseError(25, 1);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
