// Log-file mode: opening a dump and walking to the start of its log (on the server when
// the file does not hold the earlier pages), the way back to the server's log, the
// status-bar label, the profile, and files that are not dumps, which leave everything
// as it was.
#include "app/log_file_commands.h"
#include "pages/log_file.h"
#include "pages/navigation.h"
#include "server/catalog.h"
#include "base/profile.h"
#include "base/progress.h"
#include "unit/pages/dump_fixture.h"

#include <random>

namespace {

using Strings = std::vector<std::string>;

class LogFileTest : public DumpTest {
protected:
    void SetUp() override
    {
        DumpTest::SetUp();
        // The server's log: 100 <-> 101, the catalog's first page of syslogs is 100.
        PutLog(100, 101, 0);
        PutLog(101, 0, 100);
        Show(100);
        CurrentPage().firstLogPage = 11;  // values in force before any file is opened
        CurrentPage().lastLogPage = 12;
        DatabaseDescriptor().pages = 768;
        CurrentProfile().WriteString("Dump", "Log", "previous.dmp");
    }
    std::pair<int32_t, int32_t> Slots() const { return {CurrentPage().firstLogPage, CurrentPage().lastLogPage}; }
};

TEST_F(LogFileTest, ReadLogFromFileAndBackToTheServer)
{
    // The log of the dump, shuffled: 300 <-> 301 <-> 302, stored as 301, 302, 300.
    WriteDump({LogPage(301, 302, 300), LogPage(302, 0, 301), LogPage(300, 301, 0)});
    EXPECT_STREQ(ReadLogMenuText(), "Read &Log from File");
    EXPECT_EQ(LogFileDialogName(), "previous.dmp");

    ASSERT_EQ(ReadLogFromFile(dumpPath), 1);
    EXPECT_TRUE(LogFileMode());
    EXPECT_EQ(Slots(), (std::pair<int32_t, int32_t>{300, 302})) << "first: the walk's end; last: the scan's";
    EXPECT_EQ(SharedBlock().currentPage, 300);
    EXPECT_EQ(CurrentPage().thispage(), 300);
    EXPECT_EQ(DatabaseDescriptor().pages, 3);
    EXPECT_EQ(LogFile().label, "log.dmp");
    EXPECT_EQ(ui.panes[1], "log.dmp") << "the label in place of the server";
    EXPECT_EQ(CurrentProfile().GetString("Dump", "Log", ""), dumpPath);
    EXPECT_STREQ(ReadLogMenuText(), "Read &Log from Server");
    EXPECT_TRUE(server->reads.empty()) << "every page came from the file";
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(EnterLogFileMode(dumpPath), 0) << "a second file only after going back";

    ASSERT_EQ(ReadLogFromServer(), 1);
    EXPECT_FALSE(LogFileMode());
    EXPECT_EQ(LogFile().file, nullptr);
    EXPECT_TRUE(PageIndex().empty());
    EXPECT_EQ(Slots(), (std::pair<int32_t, int32_t>{11, 12}));
    EXPECT_EQ(DatabaseDescriptor().pages, 768);
    EXPECT_EQ(SharedBlock().currentPage, 100) << "the catalog's first page of syslogs";
    EXPECT_EQ(CurrentPage().thispage(), 100);
    EXPECT_EQ(server->reads, std::vector<int32_t>{100});
    EXPECT_EQ(ui.panes[1], "server");
    EXPECT_STREQ(ReadLogMenuText(), "Read &Log from File");
    EXPECT_EQ(ReadLogFromServer(), 0) << "already on the server's log";
    CloseLogFile();  // nothing open: nothing happens
}

TEST_F(LogFileTest, TheWalkToTheStartGoesOnOnTheServer)
{
    struct Case {
        const char* what;
        int32_t serverNext;  // nextpage of page 200 on the server
        int32_t first;
        Strings messages;
        std::vector<int32_t> reads;
        int32_t brokenStart;  // where the log's start cannot be reached, -1 none
    } cases[] = {
        {"the log before the dump's first page is on the server", 300, 100, {}, {200, 100}, -1},
        {"page 200 on the server has gone to another chain", 999, 300, {"Bad forward pointer in page chain"},
         {200}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadLogFromServer();
        ui.messages.clear();
        PutLog(100, 200, 0);
        PutLog(200, c.serverNext, 100);
        WriteDump({LogPage(300, 301, 200), LogPage(301, 0, 300)});
        server->reads.clear();
        ASSERT_EQ(EnterLogFileMode(dumpPath), 1);
        EXPECT_EQ(CurrentPage().firstLogPage, c.first);
        EXPECT_EQ(CurrentPage().lastLogPage, 301);
        EXPECT_EQ(SharedBlock().currentPage, c.first);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(server->reads, c.reads) << "only the pages the file does not hold";
        EXPECT_EQ(LogFile().brokenStart, c.brokenStart);
    }
}

TEST_F(LogFileTest, ChainsThatLieEndTheWalk)
{
    struct Case {
        const char* what;
        std::vector<PageBuilder> pages;
        int32_t first;
        std::string message;
    } cases[] = {
        {"a ring of three pages", {LogPage(300, 301, 302), LogPage(301, 302, 300), LogPage(302, 300, 301)}, 301,
         "The page chain loops back to page 300"},
        {"a page naming itself on both sides", {LogPage(300, 300, 300)}, 300, "The page chain loops back to page 300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadLogFromServer();
        ui.messages.clear();
        ui.cancelAfterPumps = 10000;  // a walk that went round for ever would end here, as a failure
        WriteDump(c.pages);
        ASSERT_EQ(EnterLogFileMode(dumpPath), 1);
        EXPECT_EQ(CurrentPage().firstLogPage, c.first);
        EXPECT_EQ(Messages(), Strings{c.message});
        EXPECT_FALSE(CancelFlag());
    }
}

TEST_F(LogFileTest, AFileThatIsNotADumpChangesNothing)
{
    std::mt19937 random(7);
    std::string noise(14336 + 20 * 2048, '\0');
    for (char& b : noise)
        b = static_cast<char>(random());
    for (int k = 0; k < 20; ++k)  // no page of the noise may read as a log page
        ASSERT_NE(GetInt4(reinterpret_cast<const uint8_t*>(noise.data()) + 14336 + 2048 * k + 12, BigEndianPages()), 8);
    std::string text;
    while (text.size() < 40000)
        text += "This is not a dump of a transaction log.\n";
    std::string truncated(14336, 'H');
    truncated += std::string(reinterpret_cast<const char*>(LogPage(300, 0, 0).bytes.data()), 1000);

    struct Case {
        const char* what;
        std::string bytes;   // written to the dump's path, unless missing
        bool missing;
        bool cancel;
    } cases[] = {
        {"text", text, false, false},
        {"zeros", std::string(14336 + 8 * 2048, '\0'), false, false},
        {"random bytes", noise, false, false},
        {"truncated in the middle of its first page", truncated, false, false},
        {"a header only", std::string(14336, 'H'), false, false},
        {"an empty file", "", false, false},
        {"a file that is not there", "", true, false},
        {"a folder", "", true, false},
        {"a dump whose scan is cancelled", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dumpPath;
        if (std::string(c.what) == "a folder")
            path = dir.path().string();
        else if (c.missing)
            path = (dir.path() / "no-such.dmp").string();
        else if (c.cancel)
            WriteDump({LogPage(300, 301, 0), LogPage(301, 0, 300)});
        else
            WriteFile(c.bytes);
        ui.messages.clear();
        ui.cancelAfterPumps = c.cancel ? 2 : -1;
        server->reads.clear();
        const std::array<uint8_t, 2048> before = server->pages[100];

        EXPECT_EQ(ReadLogFromFile(path), 0);

        Strings expected;
        if (c.missing)
            expected.push_back("fopenLog: failed to open " + path + "\n");
        expected.push_back(kUnableToParseLogFile);
        EXPECT_EQ(Messages(), expected);
        EXPECT_EQ(ui.messages.back().icon, MsgIcon::Question);
        EXPECT_FALSE(LogFileMode());
        EXPECT_EQ(LogFile().file, nullptr);
        EXPECT_TRUE(PageIndex().empty());
        EXPECT_EQ(Slots(), (std::pair<int32_t, int32_t>{11, 12}));
        EXPECT_EQ(DatabaseDescriptor().pages, 768);
        EXPECT_EQ(CurrentProfile().GetString("Dump", "Log", ""), "previous.dmp");
        EXPECT_EQ(LogFile().label, "");
        EXPECT_EQ(SharedBlock().currentPage, 100);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), CurrentPage().Buffer())) << "the page shown";
        EXPECT_TRUE(server->reads.empty());
        EXPECT_FALSE(IsBusy(kBusyDumpScan));
    }
}

TEST_F(LogFileTest, CancelledDialogAndARunningScan)
{
    WriteDump({LogPage(300, 0, 0)});
    EXPECT_EQ(ReadLogFromFile(std::nullopt), 0);
    EXPECT_FALSE(LogFileMode());
    {
        cProgressDialog scanning(kBusyDumpScan);
        EXPECT_EQ(ReadLogFromFile(dumpPath), 0);
        EXPECT_FALSE(LogFileMode());
        EXPECT_EQ(LogFile().file, nullptr);
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ReadLogFromFile(dumpPath), 1) << "once the scan is over";
}

TEST_F(LogFileTest, StatusBarLabels)
{
    struct Case {
        std::string name, label;
    } cases[] = {
        {"db.log", "db.log"},
        {"/var/dumps/db.log", "db.log"},
        {"C:\\dumps\\db.log", "db.log"},
        {"d:db.log", "db.log"},
        {"db", "db"},
        {"/var/dumps.old/db", "db"},
        {"db.tran.log", "db.log"},
        {"db.", "db"},
        {"/tmp/.hidden", ".hidden"},
        {"a_very_long_dump_file_name_for_sales.log", "a_very_long_dump_file_name_for"},
        {"abcdefghijklmnopqrstuvwxyz.log", "abcdefghijklmnopqrstuvwxyz.log"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogFileLabel(c.name), c.label) << c.name;
}


// The chain's first page may be one that the page index does not take (status 0x0010:
// neither the status rule nor the data-page rule holds). It is then searched for in the
// file from the first page at offset H, never from the file's first byte: at H 2130 the
// header would put every 2048-byte step off the pages, and at H 2048 a header whose
// first bytes read as page 300 would be taken for it.
TEST_F(LogFileTest, AnUnindexedFirstLogPageIsFoundFromTheFirstPageOffset)
{
    const PageBuilder first =
        PageBuilder(false).Header(300, 301, 0, 8).Status(0x0010).Timestamp(0, 1).Put4(100, 0x5E5E5E5E);
    PageBuilder decoy(false);  // a header that begins like page 300, owned by no log
    decoy.Header(300, 0, 0, 0);
    const PageBuilder second = LogPage(301, 0, 300);

    struct Case {
        const char* what;
        int64_t offset;
        std::string header;
    } cases[] = {
        {"version 600: H 2130", 2130, std::string(2130, 'H')},
        {"H 2048 behind a header that reads as page 300",
         2048, std::string(reinterpret_cast<const char*>(decoy.bytes.data()), 2048)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadLogFromServer();
        ui.messages.clear();
        server->reads.clear();
        LogFile().firstPageOffset = c.offset;
        std::string bytes = c.header;
        for (const PageBuilder* p : {&first, &second})
            bytes.append(reinterpret_cast<const char*>(p->bytes.data()), 2048);
        WriteFile(bytes);

        ASSERT_EQ(OpenLogFile(dumpPath), 1);
        EXPECT_EQ(PageIndex().count(300), 0u) << "the first page is not indexed";
        EXPECT_EQ(PageIndex().count(301), 1u);
        EXPECT_EQ(Slots(), (std::pair<int32_t, int32_t>{300, 301}));
        EXPECT_TRUE(std::equal(first.bytes.begin(), first.bytes.end(), CurrentPage().Buffer()))
            << "the page in the file at H, with its own bytes";
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_TRUE(server->reads.empty());
    }
    LeaveLogFileMode();
}

// A dump file cut after it was opened: the pages that the index holds but the file no
// longer gives fail with a message, and the server's pages of those numbers are never
// read in their place; pages still in the file and pages the file never held read as
// before.
TEST_F(LogFileTest, DumpCutAfterItWasOpenedFailsItsLostPages)
{
    PutLog(302, 0, 0);  // the server has a page 302 of its own
    PutLog(303, 0, 0);
    WriteDump({LogPage(300, 301, 0), LogPage(301, 302, 300), LogPage(302, 0, 301)});
    ASSERT_EQ(OpenLogFile(dumpPath), 1);
    ASSERT_TRUE(LogFileMode());
    ASSERT_EQ(PageIndex().count(302), 1u);
    // Cut in the middle of page 301: 301 and 302 are gone.
    std::filesystem::resize_file(dumpPath, 14336 + 2048 + 1000);
    ui.messages.clear();
    server->reads.clear();

    cPage& page = CurrentPage();
    ASSERT_EQ(page.ReadPage(nullptr, "db", 300), 1);
    EXPECT_EQ(page.thispage(), 300);
    for (int32_t lost : {301, 302}) {
        EXPECT_EQ(page.ReadPage(nullptr, "db", lost), 0) << lost;
        EXPECT_EQ(page.thispage(), 300) << "the buffer keeps the page read last";
    }
    EXPECT_TRUE(server->reads.empty()) << "a lost page was asked of the server";
    const std::string lost = "of the dump file " + dumpPath + " cannot be read: the file is shorter than when it was opened.\n";
    EXPECT_EQ(Messages(), (Strings{"Page 301 " + lost, "Page 302 " + lost}));
    // A page the file never held still comes from the server.
    ASSERT_EQ(page.ReadPage(nullptr, "db", 303), 1);
    EXPECT_EQ(server->reads, (std::vector<int32_t>{303}));
    CloseLogFile();
}

}  // namespace
