// How the connection fails: the fatal errors with their texts and exit code, the
// failures that are not fatal, and the clean-up that a fatal error runs.
#include "app/open_database.h"
#include "pages/page.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/progress.h"
#include "unit/server/server_image.h"

#include <functional>
#include <string>
#include <vector>

namespace {

const char kLoginFailed[] = "Login to server failed.                \n";
const char kUnknownHost[] = "Unknown host.\nPlease check your interfaces file.";
// Messages are compared as whole strings, so the blank before the line break belongs to the
// expected text.
const char kIncorrectPassword[] =
    "SQL Server: Incorrect Password.\nCheck user name and (case sensitive) password, \nand try again.";

struct FatalCase {
    const char* name;
    // Null leaves the image as Build() made it.
    std::function<void(ServerImageBuilder&)> spoil;  // changes the image
    const char* login;
    const char* password;
    const char* server;
    const char* failQueriesAfter;  // image server fault injection, or null
    // Other messages may come in between; only the last one must also be the last one shown.
    std::vector<std::string> texts;  // the messages that must be shown, in order, the last one last
    bool connected;                  // the connection existed when the error came
};

class ConnectionFailureTest : public ServerImageTest {};

TEST_F(ConnectionFailureTest, FatalErrorsExitWithOneAndTheirText)
{
    // A wrong password and an unknown login must give the same text. The numbers 4 and 5 depend on
    // how many queries Connect runs before each list, so a query added ahead of them shifts both
    // cases.
    const FatalCase cases[] = {
        {"unknown host", nullptr, "sa", "secret", "nosuchserver", nullptr, {kUnknownHost, kLoginFailed}, false},
        {"wrong password", nullptr, "sa", "wrong-one", kServerName, nullptr, {kIncorrectPassword, kLoginFailed}, false},
        {"unknown login", nullptr, "mallory", "secret", kServerName, nullptr, {kIncorrectPassword, kLoginFailed}, false},
        {"no objects", [](ServerImageBuilder& i) { i.Execute("sales", "DELETE FROM sysindexes"); }, "sa", "secret",
         kServerName, nullptr, {"Failure to retrieve list of objects in sales\n"}, true},
        {"database list", nullptr, "sa", "secret", kServerName, "4", {"Failure to retrieve list of databases in srv\n"}, true},
        {"user list", nullptr, "sa", "secret", kServerName, "5", {"Failure to retrieve list of users in sales\n"}, true},
        {"no syslogs", [](ServerImageBuilder& i) { i.Execute("sales", "DELETE FROM sysobjects WHERE id = 8"); }, "sa",
         "secret", kServerName, nullptr, {"INTERNAL ERROR: Corrupt structure? Invalid condition in\nMissing syslogs.\n"},
         true},
        // alice is a user of sales but may not read pages.
        {"first log page", nullptr, "alice", "alicepw", kServerName, nullptr,
         {"You must be 'sa' to copy out master.   \n"}, true},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fatal error of the previous case has freed the shared block, so each case builds up
        // the program state, the hook and the block again.
        ResetProgramState();
        SetUi(&ui);
        SetExitHook([](int code) { throw ProgramExit{code}; });
        AllocateSharedBlock();
        ui.messages.clear();
        // Without this, rows deleted by an earlier case, such as all of sysindexes, could still be
        // missing in the next one.
        std::filesystem::remove_all(ImageDirectory());
        ServerImageBuilder& image = Build();
        if (c.spoil)
            c.spoil(image);
        // The variable lives for one turn of the loop, so the injected fault cannot reach the next
        // case.
        ScopedEnv faults("TESSAROK_FAIL_QUERIES_AFTER",
                         c.failQueriesAfter ? std::optional<std::string>(c.failQueriesAfter) : std::nullopt);
        EXPECT_EQ(ExitCodeOf([&] { ConnectAs(c.login, c.password, "sales", c.server); }), 1);

        // This has to stop the test, because back() on an empty list is undefined.
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages.back().text, c.texts.back());
        EXPECT_EQ(ui.messages.back().caption, "Internal Error");
        std::size_t next = 0;
        // Steps through the expected texts in order and moves on only at a match, so next ends as
        // the number of texts found in sequence.
        for (const auto& m : ui.messages) {
            if (next < c.texts.size() && m.text == c.texts[next])
                ++next;
            EXPECT_EQ(m.text.find(c.password), std::string::npos) << "the password was shown";
        }
        EXPECT_EQ(next, c.texts.size()) << "a message is missing or out of order";
        // The clean-up ran: the connection's shutdown only when there was one.
        EXPECT_FALSE(SharedBlockExists());
        // A failed login leaves the library loaded, since there is no connection to shut down; a
        // failure after that, such as a missing object list, unloads it.
        EXPECT_EQ(LibraryLoaded(), !c.connected);
        EXPECT_EQ(Connection(), nullptr);
    }
}

TEST_F(ConnectionFailureTest, NoLibraryIsErrorTwenty)
{
    // Both variables name a missing file, so neither vendor's library can serve as a fallback for
    // the other.
    ScopedEnv syb("TESSAROK_SYBDB", std::string(kMissingLibrary));
    ScopedEnv ms("TESSAROK_NTWDB", std::string(kMissingLibrary));
    Build();
    EXPECT_EQ(ExitCodeOf([&] { ConnectAs("sa", "secret", "sales"); }), 1);
    // Of the first message only the beginning is compared: rfind with position 0 matches at the
    // start or not at all. The reason that follows the library's name is left open.
    ASSERT_EQ(ui.messages.size(), 2u);
    // Why, then the login message.
    EXPECT_EQ(ui.messages[0].text.rfind(std::string("No client library can be loaded: ") + kMissingLibrary + ": ", 0),
              0u)
        << ui.messages[0].text;
    EXPECT_EQ(ui.messages[1].text, kLoginFailed);
}

TEST_F(ConnectionFailureTest, NoLoginRecordIsOutOfMemory)
{
    FakeLibrary fake(TESSAROK_FAKE_SYBDB);
    // The test and the program use the same library file, so a switch set through this handle also
    // affects the program's own call of dblogin.
    fake.Call<void(int)>("fake_set_login_fails", 1);
    ScopedEnv syb("TESSAROK_SYBDB", std::string(TESSAROK_FAKE_SYBDB));
    EXPECT_EQ(ExitCodeOf([&] { ConnectAs("sa", "secret", "sales"); }), 1);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Could not allocate Login Record");
    EXPECT_EQ(ui.messages[0].caption, "System Error");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(ui.messages[1].text, "Out of memory\n");
    // Connect has to give up before it tries to open a connection without a login record.
    EXPECT_EQ(fake.Log().find("dbopen"), std::string::npos);
}

TEST_F(ConnectionFailureTest, LoginSequenceAndWhatTheLibraryIsGiven)
{
    FakeLibrary fake(TESSAROK_FAKE_SYBDB);
    ScopedEnv syb("TESSAROK_SYBDB", std::string(TESSAROK_FAKE_SYBDB));
    // The stand-in executes no batch: the size query fails and Connect gives 0, which
    // is not fatal by itself.
    EXPECT_EQ(ConnectAs("sa", "secret", "sales"), 0);
    // The password must be gone from the shared block after the login, even when Connect goes on
    // to return 0.
    EXPECT_TRUE(SharedBlock().password.empty());
    // The order matters: the login timeout is set before dbopen, and the login record is freed
    // only after dbopen has used it. The switch to master follows directly on the one to sales,
    // and the shared block then names master, not the database asked for.
    const std::string expected =
        "dbinit\n"
        "dbsetversion 2\n"
        "dbsetlogintime 10\n"
        "dbsettime 100\n"
        "dblogin\n"
        "dbsetlname 5 KELVORIN Tessarok\n"
        "dbsetlname 2 sa\n"
        "dbsetlname 3 secret\n"
        "dbopen srv\n"
        "dbloginfree login\n"
        "dbuse sales\n"
        "dbuse master\n";
    // Only the beginning of the log is compared, so the calls after the switch to master are left
    // open.
    EXPECT_EQ(fake.Log().substr(0, expected.size()), expected);
    EXPECT_EQ(SharedBlock().database.str(), "master");
}

TEST_F(ConnectionFailureTest, SizeQueryThatCannotRunEndsConnectWithZero)
{
    Build();
    // With 1 the size query already fails. Unlike the failures of the later lists, this shows no
    // message, loads no objects and keeps the connection open.
    ScopedEnv faults("TESSAROK_FAIL_QUERIES_AFTER", std::string("1"));
    EXPECT_EQ(ConnectAs("sa", "secret", "sales"), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(DbObjects().empty());
    EXPECT_NE(Connection(), nullptr);
}

// A fatal error once connected: the Microsoft library gets dbexit, the Sybase library
// does not; both are unloaded.
TEST_F(ConnectionFailureTest, FatalErrorWhileConnectedShutsTheLibraryDown)
{
    FakeLibrary sybase(TESSAROK_FAKE_SYBDB);
    FakeLibrary microsoft(TESSAROK_FAKE_NTWDB);
    ScopedEnv syb("TESSAROK_SYBDB", std::string(TESSAROK_FAKE_SYBDB));
    ScopedEnv ms("TESSAROK_NTWDB", std::string(TESSAROK_FAKE_NTWDB));
    for (bool preferMicrosoft : {false, true}) {
        SCOPED_TRACE(preferMicrosoft ? "Microsoft" : "Sybase");
        ResetProgramState();
        SetUi(&ui);
        SetExitHook([](int code) { throw ProgramExit{code}; });
        AllocateSharedBlock();
        // The two libraries stay loaded across both turns, so their logs are emptied to keep calls
        // of the first turn out of the second.
        sybase.Reset();
        microsoft.Reset();
        // An empty vendor selects the Sybase library.
        CurrentProfile().WriteString("DBMS", "Vendor", preferMicrosoft ? "Microsoft" : "");
        EXPECT_EQ(ConnectAs("sa", "secret", "sales"), 0);
        ASSERT_NE(Connection(), nullptr);
        EXPECT_EQ(ExitCodeOf([] { RaiseError(45, 1, 7L, "sales"); }), 1);
        EXPECT_FALSE(LibraryLoaded());
        EXPECT_EQ(Connection(), nullptr);
        const std::string log = (preferMicrosoft ? microsoft : sybase).Log();
        EXPECT_EQ(log.find("dbexit") != std::string::npos, preferMicrosoft) << log;
    }
}

TEST_F(ConnectionFailureTest, EndOfProgramShutsDownOnce)
{
    Build();
    ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
    ASSERT_TRUE(LibraryLoaded());
    EndOfProgramCleanup();
    EXPECT_FALSE(LibraryLoaded());
    EXPECT_EQ(Connection(), nullptr);
    Shutdown();  // nothing left to do
    EXPECT_FALSE(LibraryLoaded());
}

TEST_F(ConnectionFailureTest, PageReadsGoThroughTheLibrary)
{
    Build();
    ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
    // One buffer serves all the reads. Page 301 leaves its number at 0, so the 300 seen next must
    // come from the second read.
    cPage& page = CurrentPage();
    EXPECT_EQ(page.ReadPage(Connection(), "sales", 301), 1);  // not stored: zeros
    EXPECT_EQ(page.thispage(), 0);
    EXPECT_EQ(page.ReadPage(Connection(), "sales", 300), 1);
    EXPECT_EQ(page.thispage(), 300);
    EXPECT_EQ(page.ReadPage(Connection(), "sales", 768), 0);  // past the end of the database
    EXPECT_EQ(page.thispage(), 300);                          // the buffer keeps the page read last
    EXPECT_EQ(page.ReadPage(Connection(), "other", 640), 1);
    EXPECT_EQ(page.thispage(), 640);
    EXPECT_EQ(page.ReadPage(nullptr, "sales", 300), 0);  // no server, no read
}

// The client library's page reads, each with whether the walk's busy bit was set.
class RecordingPageReader : public PageServerReader {
public:
    // Keeps a reference to the caller's list, which therefore has to outlive this reader.
    explicit RecordingPageReader(std::vector<std::pair<int32_t, bool>>& reads)
        : library_(DefaultServerPageReader()), reads_(reads)
    {
    }
    int ReadServerPage(DBPROCESS* connection, const char* database, int32_t n, uint8_t* buffer) override
    {
        // Recorded before the call is passed on, so a read that fails is listed too, with the busy
        // bit as it was when the read began.
        reads_.emplace_back(n, IsBusy(kBusyLastPage));
        return library_->ReadServerPage(connection, database, n, buffer);
    }
    int UseDatabase(DBPROCESS* connection, const char* database) override
    {
        return library_->UseDatabase(connection, database);
    }

private:
    std::unique_ptr<PageServerReader> library_;
    std::vector<std::pair<int32_t, bool>>& reads_;
};

TEST_F(ConnectionFailureTest, StartAtEndWalksInsideItsProgressDialog)
{
    ServerImageBuilder& image = Build();
    // The image already holds a page 640 in this database; it is removed so that the chain can
    // bring its own.
    image.Execute("other", "DELETE FROM pages WHERE pageno = 640");
    PutLogChain(image, "other", {640, 641, 642, 700}, true);
    Preferences().startAtEnd = 1;
    // At start-up the dialog opens and closes without a walk, even when the walk is
    // enabled: the byte order of the pages is not known before the connection ends.
    EnableWalkToEndOnOpen();
    ASSERT_EQ(ConnectAs("sa", "secret", "other"), 1);
    EXPECT_EQ(SharedBlock().currentPage, 640);
    EXPECT_EQ(std::count(ui.progressTexts.begin(), ui.progressTexts.end(), "Searching for end of syslogs"), 1);
    EXPECT_TRUE(ui.openProgress.empty());
    EXPECT_EQ(BusyBits(), 0u);

    std::vector<std::pair<int32_t, bool>> reads;
    // Installed only after the connection is made, so the reads of the start-up are not in the
    // list.
    SetServerPageReader(std::make_unique<RecordingPageReader>(reads));
    EXPECT_EQ(ChangeDatabase("other"), 1);
    EXPECT_EQ(SharedBlock().currentPage, 700);
    // The first log page is read before the walk begins and so without the busy bit. The walk then
    // follows the chain from 641 to its last page, 700.
    const std::vector<std::pair<int32_t, bool>> expected = {{640, false}, {641, true}, {642, true}, {700, true}};
    EXPECT_EQ(reads, expected);
    EXPECT_EQ(BusyBits(), 0u);

    Preferences().startAtEnd = 0;
    ui.progressTexts.clear();
    EXPECT_EQ(ChangeDatabase("other"), 1);
    EXPECT_EQ(SharedBlock().currentPage, 640);
    EXPECT_TRUE(ui.progressTexts.empty());
}

TEST_F(ConnectionFailureTest, CancelledFirstReadIsPassedOnWithoutAWalk)
{
    ServerImageBuilder& image = Build();
    image.Execute("other", "DELETE FROM pages WHERE pageno = 640");
    PutLogChain(image, "other", {640, 641, 642, 700}, true);
    // The connection is made before the walk is switched on, so the cancel below can only meet the
    // change of database.
    ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
    Preferences().startAtEnd = 1;
    EnableWalkToEndOnOpen();
    ui.cancelAfterPumps = 0;
    // The result 3 is passed on to the caller, but the change itself is not undone: the shared
    // block already names the new database and its first log page.
    EXPECT_EQ(ChangeDatabase("other"), 3);
    EXPECT_EQ(SharedBlock().currentPage, 640);
    EXPECT_EQ(SharedBlock().database.str(), "other");
}

}  // namespace
