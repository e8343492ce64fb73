// The library's error and message handlers: what the user sees for each error.
#include "server/handlers.h"
#include "support/test_state.h"

#include <optional>
#include <string>

namespace {

class HandlersTest : public CoreTest {};

struct HandlerCase {
    int severity;
    int error;
    const char* libraryText;
    // The message expected on screen; nullopt means that the handler must stay silent.
    std::optional<ScriptedUi::Message> shown;
};

TEST_F(HandlersTest, ErrorHandlerShowsByErrorAndSeverity)
{
    const std::string unknownHost = "Unknown host.\nPlease check your interfaces file.";
    const std::string password =
        "SQL Server: Incorrect Password.\nCheck user name and (case sensitive) password, \nand try again.";
    // The rows fix the order of the checks. 20013 is silent at severity 4 yet shown at severity 1,
    // so severity 4 is tested before the error number, and the error number before the rule that
    // hides severities 0 and 1. Errors without a text of their own show the library's text under
    // the "DB-LIBRARY error" caption.
    const HandlerCase cases[] = {
        {4, 20050, "Syntax error converting", std::nullopt},  // conversion errors: nothing
        {4, 20013, "conversion", std::nullopt},               // severity 4 goes first
        {2, 20013, "Unknown host machine name", ScriptedUi::Message{unknownHost, "", MsgButtons::Ok, MsgIcon::None}},
        {9, 20013, "Unknown host machine name", ScriptedUi::Message{unknownHost, "", MsgButtons::Ok, MsgIcon::None}},
        {1, 20013, "Unknown host machine name", ScriptedUi::Message{unknownHost, "", MsgButtons::Ok, MsgIcon::None}},
        {2, 20014, "Login incorrect.", ScriptedUi::Message{password, "", MsgButtons::Ok, MsgIcon::None}},
        {9, 20009, "Unable to connect", ScriptedUi::Message{"Unable to connect", "DB-LIBRARY error", MsgButtons::Ok, MsgIcon::Error}},
        {2, 20012, "Server name not found", ScriptedUi::Message{"Server name not found", "DB-LIBRARY error", MsgButtons::Ok, MsgIcon::Error}},
        {1, 20018, "informational", std::nullopt},
        {0, 20018, "informational", std::nullopt},
    };
    for (const HandlerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.severity) + "/" + std::to_string(c.error));
        // The rows share one ui, so a message left from the row before would spoil the count.
        ui.messages.clear();
        // A fresh copy, because the handler takes a mutable char pointer.
        std::string text = c.libraryText;
        char os[] = "";
        // 2 is DB-Library's INT_CANCEL; it is expected for silent errors as well as shown ones.
        EXPECT_EQ(ErrorHandler(nullptr, c.severity, c.error, 0, text.data(), os), 2);
        if (!c.shown) {
            EXPECT_TRUE(ui.messages.empty());
            continue;
        }
        // Must stop the test on a wrong count, since the checks below read messages[0].
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.shown->text);
        EXPECT_EQ(ui.messages[0].caption, c.shown->caption);
        EXPECT_EQ(ui.messages[0].icon, c.shown->icon);
        EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
    }
}

TEST_F(HandlersTest, ServerMessagesAreNeverShown)
{
    char text[] = "Changed database context to 'master'.";
    char server[] = "image";
    char procedure[] = "";
    // Severities from informational to fatal are tried with one message number, so that none of
    // them makes the handler show something; it returns 0 each time.
    for (int severity : {0, 10, 16, 20})
        EXPECT_EQ(MessageHandler(nullptr, 5701, 1, severity, text, server, procedure, 1), 0);
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
