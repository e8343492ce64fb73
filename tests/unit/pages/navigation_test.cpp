// Page-chain navigation over chains served by a stub: steps, walks with their link
// checks in each direction, rings, cancellation, and the View commands.
#include "app/page_commands.h"
#include "pages/navigation.h"
#include "server/connection.h"
#include "base/errors.h"
#include "base/progress.h"
#include "unit/pages/chain_fixture.h"

#include <functional>

namespace {

using Strings = std::vector<std::string>;

// Lays small page chains on a stub server, moves along them and checks the page reached, the
// messages and the server's reads. A test puts its pages as number, nextpage, prevpage, loads one
// with Show, then calls a step, a walk or a View command. Two places must agree after a walk: the
// shared block's currentPage, read by Current(), and the page in the buffer, read by thispage().
// Steps move only the first. Steps and walks give 0 when there is nowhere to go, 1 when they went
// and 3 when cancelled.
class NavigationTest : public ChainTest {
protected:
    int32_t Current() const { return SharedBlock().currentPage; }
    // Pages 100 <-> 200 <-> 300 <-> 400 of orders.
    void Chain()
    {
        Put(100, 200, 0);
        Put(200, 300, 100);
        Put(300, 400, 200);
        Put(400, 0, 300);
    }
};

TEST_F(NavigationTest, StepsFollowTheLinksWithoutReading)
{
    Put(512, 3, 7, 99);  // an allocation page: next is 512 + 256 whatever nextpage says
    Show(512);
    EXPECT_EQ(StepNext(), 1);
    EXPECT_EQ(Current(), 768);
    // The buffer still holds page 512, since a step reads nothing, so this follows the prevpage of
    // 512 to 7 and takes nothing from 768.
    EXPECT_EQ(StepPrev(), 1);
    EXPECT_EQ(Current(), 7);

    Put(40, 0, 0);
    Show(40);
    EXPECT_EQ(StepNext(), 0);
    EXPECT_EQ(StepPrev(), 0);
    EXPECT_EQ(Current(), 40);
    EXPECT_TRUE(server->reads.empty());

    Put(41, 42, 39);
    Show(41);
    // Page 41 has links on both sides, so only the cancel flag can keep the steps from moving.
    SetCancelFlag();
    EXPECT_EQ(StepNext(), 3);
    EXPECT_EQ(StepPrev(), 3);
    EXPECT_EQ(Current(), 41);
}

TEST_F(NavigationTest, WalksToBothEndsOfAGoodChain)
{
    Chain();
    Show(200);
    EXPECT_EQ(WalkToEnd(nullptr, "db"), 1);
    EXPECT_EQ(Current(), 400);
    EXPECT_EQ(CurrentPage().thispage(), 400);
    // The start page 200 is not read again, as the walk begins from the buffer.
    EXPECT_EQ(server->reads, (std::vector<int32_t>{300, 400}));
    // Panes 3 to 5 show previous, current and next page; a link of 0 shows as BEG or END.
    EXPECT_EQ(ui.panes[3] + "|" + ui.panes[4] + "|" + ui.panes[5], "  300|  400|END");

    EXPECT_EQ(WalkToStart(nullptr, "db"), 1);
    EXPECT_EQ(Current(), 100);
    EXPECT_EQ(ui.panes[3], "BEG");
    EXPECT_TRUE(ui.messages.empty());

    EXPECT_EQ(WalkToStart(nullptr, "db"), 0) << "already at the start";
    Show(400);
    EXPECT_EQ(WalkToEnd(nullptr, "db"), 0) << "already at the end";
}

TEST_F(NavigationTest, ABrokenLinkEndsTheWalkOnTheLastGoodPage)
{
    // A walk compares the link back in the page just read with the page it came from. Going back
    // from 400, page 300 names 400 and passes, then 200 names 250 instead of 300, so the walk ends
    // on 300. When page 999 cannot be read, the buffer still holds 300, which is why the message
    // gives thispage = 300 with its own prevpage 200.
    struct { const char* what; bool forward; int32_t from; int32_t end; std::string message; } cases[] = {
        {"forwards: 300 names 250 as its previous page", true, 200, 200,
         "Bad back pointer in page chain\nthispage = 300, prevpage = 250, prev should = 200"},
        {"backwards: 200 names 250 as its next page", false, 400, 300, "Bad forward pointer in page chain"},
        {"forwards into a page the server cannot deliver", true, 300, 300,
         "Bad back pointer in page chain\nthispage = 300, prevpage = 200, prev should = 300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts all four pages afresh, which undoes the link broken by the case before.
        Chain();
        if (c.forward && c.from == 200)
            Put(300, 400, 250);
        if (!c.forward)
            Put(200, 250, 100);
        if (c.from == 300)
            Put(300, 999, 200);
        ui.messages.clear();
        Show(c.from);
        EXPECT_EQ(c.forward ? WalkToEnd(nullptr, "db") : WalkToStart(nullptr, "db"), 1);
        EXPECT_EQ(Current(), c.end);
        // The bad page was read into the buffer, so the walk has to bring the last good page back
        // as well as its number.
        EXPECT_EQ(CurrentPage().thispage(), c.end);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, c.message);
        EXPECT_EQ(ui.messages[0].caption, "Tessarok Error");
    }
}

TEST_F(NavigationTest, ARingStopsWhereItComesBack)
{
    Put(100, 200, 300);
    Put(200, 300, 100);
    Put(300, 100, 200);
    Show(100);
    // Reads 200 and 300, then finds that 300 leads to 100, where the walk began, and stays on 300.
    EXPECT_EQ(WalkToEnd(nullptr, "db"), 1);
    EXPECT_EQ(Current(), 300);
    EXPECT_EQ(Messages(), Strings{"The page chain loops back to page 100"});
    ui.messages.clear();
    // Starts from 300, where the first walk ended, with a fresh record of pages visited: 200, 100,
    // then 300 again.
    EXPECT_EQ(WalkToStart(nullptr, "db"), 1);
    EXPECT_EQ(Current(), 100);
    EXPECT_EQ(Messages(), Strings{"The page chain loops back to page 300"});

    Put(7, 7, 7);  // a page that names itself
    Show(7);
    ui.messages.clear();
    EXPECT_EQ(WalkToEnd(nullptr, "db"), 1);
    EXPECT_EQ(Current(), 7);
    EXPECT_EQ(Messages(), Strings{"The page chain loops back to page 7"});
    // The ring walks above did read pages, so this also relies on Show(7) starting the list of
    // reads anew.
    EXPECT_TRUE(server->reads.empty());
}

TEST_F(NavigationTest, LoopsAwayFromTheFirstPageAndUnreadableSelfLinksEndTheWalk)
{
    // A page stored under a number other than its thispage.
    auto put = [&](int32_t key, int32_t thispage, int32_t next, int32_t prev) {
        PageBuilder b(false);
        b.Header(thispage, next, prev, 500);
        server->pages[key] = b.bytes;
    };
    // In the first two cases the visited pages must be remembered by the number asked for, not by
    // thispage. Pages 1, 10 and 20 call themselves 1, 5 and 1, so 10 would never be recognised and
    // the links would keep matching. In the last two, page 9 is missing and the buffer keeps page
    // 7, whose link to itself equals the expected 7, so the failed read itself must end the walk.
    // The reads 9, 7 are the failed one and the return.
    struct Case {
        const char* what;
        bool forward;
        std::function<void()> pages;
        int32_t from;
        std::vector<int32_t> reads;
        std::string message;
    } cases[] = {
        {"forwards: pages 10 and 20 call themselves 5 and 1 and lead back to 10", true,
         [&] { put(1, 1, 10, 0); put(10, 5, 20, 1); put(20, 1, 10, 5); }, 1, {10, 20},
         "The page chain loops back to page 10"},
        {"backwards: the same loop along prevpage", false,
         [&] { put(1, 1, 0, 10); put(10, 5, 1, 20); put(20, 1, 5, 10); }, 1, {10, 20},
         "The page chain loops back to page 10"},
        {"forwards from a page that is its own previous page into a page that cannot be read", true,
         [&] { put(7, 7, 9, 7); }, 7, {9, 7},
         "Bad back pointer in page chain\nthispage = 7, prevpage = 7, prev should = 7"},
        {"backwards from a page that is its own next page into a page that cannot be read", false,
         [&] { put(7, 7, 7, 9); }, 7, {9, 7}, "Bad forward pointer in page chain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pages of an earlier case must not stay readable, above all for the cases that need a
        // missing page.
        server->pages.clear();
        c.pages();
        Show(c.from);
        ui.messages.clear();
        ui.cancelAfterPumps = 1000;  // a walk that went round for ever would stop here, as a failure
        EXPECT_EQ(c.forward ? WalkToEnd(nullptr, "db") : WalkToStart(nullptr, "db"), 1);
        EXPECT_EQ(server->reads, c.reads);
        EXPECT_EQ(Messages(), Strings{c.message});
        EXPECT_FALSE(CancelFlag());
    }
}

TEST_F(NavigationTest, ACancelledWalkStopsAtThePageReached)
{
    Chain();
    Show(100);
    ui.cancelAfterPumps = 1;  // Cancel pressed while the second page is read
    EXPECT_EQ(WalkToEnd(nullptr, "db"), 3);
    // The page being read when Cancel came is kept, and 300 is not asked for.
    EXPECT_EQ(Current(), 200);
    EXPECT_EQ(server->reads, (std::vector<int32_t>{200}));
    ui.cancelAfterPumps = -1;
}

TEST_F(NavigationTest, FirstPageOnALogPageCorrectsALateCatalogFirstPage)
{
    // The catalog says the log starts at 100; the chain goes back to 60.
    PutLog(60, 80, 0);
    PutLog(80, 100, 60);
    PutLog(100, 120, 80);
    PutLog(120, 0, 100);
    Show(120);
    OnFirstPage();
    EXPECT_EQ(Current(), 60);
    EXPECT_EQ(CurrentPage().thispage(), 60);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.progressTexts, Strings{"Searching for start of page chain"});
    // The dialog and its busy bit must both be gone, since a bit left set would stop the next
    // First Page command from starting.
    EXPECT_TRUE(ui.openProgress.empty());
    EXPECT_EQ(BusyBits(), 0u);
    EXPECT_EQ(ui.panes[0], "Ready");
    EXPECT_NE(Document().body.find("noop"), std::string::npos) << "the log page is displayed";
    EXPECT_EQ(TextPaneMode(), 0);
}

TEST_F(NavigationTest, FirstAndLastAtTheEndsOfAChain)
{
    Chain();
    Show(100);
    OnFirstPage();
    Show(400);
    OnLastPage();
    EXPECT_EQ(Messages(), (Strings{"Already at beginning.\n", "Already at end.\n"}));
    OnNextPage();
    Show(100);
    OnPrevPage();
    // First and Last end their messages with a full stop and a newline, while Next and Previous
    // use the bare words.
    EXPECT_EQ(Messages(), (Strings{"Already at beginning.\n", "Already at end.\n", "Already at end", "Already at beginning"}));

    ui.messages.clear();
    OnNextPage();
    EXPECT_EQ(Current(), 200);
    OnLastPage();
    EXPECT_EQ(Current(), 400);
    OnFirstPage();
    EXPECT_EQ(Current(), 100);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(NavigationTest, LastPageOfALogInLogFileModeStartsFromTheRecordedEnd)
{
    PutLog(100, 120, 0);
    PutLog(120, 140, 100);
    PutLog(140, 160, 120);
    PutLog(160, 0, 140);
    Show(100);
    LogFile().mode = true;  // no file open: every page comes from the server
    // The recorded end is short of the real one: the chain goes on from 140 to 160, so the walk
    // must continue past it.
    CurrentPage().lastLogPage = 140;
    OnLastPage();
    EXPECT_EQ(Current(), 160);
    EXPECT_EQ(server->reads.front(), 140) << "the recorded end is read first";
}

TEST_F(NavigationTest, ABusyBitKeepsTheCommandFromStartingAgain)
{
    Chain();
    // Page 300 is at neither end, so either command would move if it started.
    Show(300);
    {
        // The dialog holds its busy bit until the block closes, so the second block tests its own
        // bit alone.
        cProgressDialog running(kBusyFirstPage, "", "Searching for start of page chain");
        OnFirstPage();
        EXPECT_EQ(Current(), 300);
        EXPECT_TRUE(server->reads.empty());
    }
    {
        cProgressDialog running(kBusyLastPage, "", "Searching for end of page chain");
        OnLastPage();
        EXPECT_EQ(Current(), 300);
        EXPECT_TRUE(server->reads.empty());
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(NavigationTest, SpecificPage)
{
    Chain();
    Show(200);
    OnSpecificPage(400);
    EXPECT_EQ(Current(), 400);
    OnSpecificPage(12345);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "12345 doesn't seem to be a valid page");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Question);
    // The failed read leaves both the current page and the buffer on 400.
    EXPECT_EQ(Current(), 400);
    EXPECT_EQ(CurrentPage().thispage(), 400);
    EXPECT_NE(Document().header.find("  400  dbo.orders"), std::string::npos);
}

TEST_F(NavigationTest, ObjectByName)
{
    Put(40, 0, 0);
    PutLog(100, 0, 0);
    PutLog(150, 0, 0);
    Show(100);
    Document().selectedObjectNames = {"orders"};
    OnObject();
    EXPECT_EQ(Current(), 40);

    Document().selectedObjectNames = {"nosuch"};
    OnObject();
    EXPECT_EQ(Current(), 40);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "I can't find nosuch\n");
    // A name the user gave: a warning under the program's name.
    EXPECT_EQ(ui.messages[0].caption, "");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);

    // In log-file mode the log starts where the dump file's chain does.
    LogFile().mode = true;
    CurrentPage().firstLogPage = 150;
    Document().selectedObjectNames = {"SYSLOGS"};
    OnObject();
    // The page recorded from the file, 150, wins over the catalog's 100, and the upper-case name
    // is accepted.
    EXPECT_EQ(Current(), 150);
}

TEST_F(NavigationTest, SyslogsView)
{
    PutLog(100, 120, 0);
    PutLog(120, 0, 100);
    Put(40, 0, 0);
    Show(40);
    OnViewSyslogs();
    EXPECT_EQ(Current(), 100);
    // With this preference set the same command ends on the log's last page, 120, instead of its
    // first, 100.
    Preferences().startAtEnd = 1;
    Show(40);
    OnViewSyslogs();
    EXPECT_EQ(Current(), 120);
    EXPECT_TRUE(ui.messages.empty());

    // Without catalog objects there is no syslogs entry to take a first page from, so the command
    // only reports it.
    DbObjects().Clear();
    OnViewSyslogs();
    EXPECT_EQ(Messages(), Strings{"INTERNAL ERROR: Corrupt structure? Invalid condition inOnViewSyslogs.\n"});
}

TEST_F(NavigationTest, LogStartAndEnd)
{
    PutLog(100, 0, 0);
    Put(40, 0, 0);
    Show(40);
    // Outside log-file mode no log end is on record, so there is nothing to find.
    EXPECT_EQ(FindLogEnd(), 0);
    EXPECT_EQ(GoToLogStart(), 1);
    EXPECT_EQ(Current(), 100);
    EXPECT_EQ(CurrentPage().thispage(), 100);

    // A log start that cannot be read: back to the page before.
    server->pages.erase(100);
    Show(40);
    // The result is 1 here too, so only the current page tells that the log start was not reached.
    EXPECT_EQ(GoToLogStart(), 1);
    EXPECT_EQ(Current(), 40);
    EXPECT_EQ(CurrentPage().thispage(), 40);

    LogFile().mode = true;
    EXPECT_EQ(FindLogStart(), 0) << "no first log page recorded from the file";
    CurrentPage().firstLogPage = 7;
    CurrentPage().lastLogPage = 9;
    // Pages 7 and 9 are not on the server: the two Find functions set the current page from the
    // recorded slots and need no read.
    EXPECT_EQ(FindLogStart(), 1);
    EXPECT_EQ(Current(), 7);
    EXPECT_EQ(FindLogEnd(), 1);
    EXPECT_EQ(Current(), 9);
}

}  // namespace
