// Recovering one transaction from log pages laid out byte by byte in a server image, for
// Sybase and Microsoft servers of both row-image offsets in both byte orders: the report
// file and the scripts of transactions of every outcome, compared with texts written out
// here; transaction ids that name no begin record; a transaction that changed only
// system tables, one without an end record; logs that loop or cannot be read; a file
// that cannot be written.
#include "log/recover_transaction.h"
#include "log/report_criteria.h"
#include "log/report_state.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "unit/log/audit_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace report_test {
namespace {

// The page text is what stands between the first "(", or the start when there is none, and the
// comma; the row text goes on from there to the ")" or the end. Blanks survive, so "(2048, 3)"
// gives the row " 3", and a leading zero stays as in " 05". Without a comma, or with a bracket on
// the wrong side of it, both texts are expected empty.
TEST(ParseTransactionSelectionTest, PageAndRowTextsOfASelection)
{
    struct Case {
        const char* selected;
        const char* page;
        const char* row;
    };
    const Case cases[] = {
        {"(2048, 3)", "2048", " 3"},
        {"(1234, 05)", "1234", " 05"},
        {"x (77,8) y", "77", "8"},
        {"2048, 3", "2048", " 3"},
        {"2048,3)", "2048", "3"},
        {"(2048,3", "2048", "3"},
        {"(1, 2) (3, 4)", "1", " 2"},
        {"no comma here", "", ""},
        {"", "", ""},
        {"1, (2)", "", ""},   // "(" after the ","
        {"(1) , 2", "", ""},  // ")" before the ","
        {",", "", ""},
    };
    for (const Case& c : cases) {
        const cTransactionSelection s = ParseTransactionSelection(c.selected);
        EXPECT_EQ(s.page, c.page) << c.selected;
        EXPECT_EQ(s.row, c.row) << c.selected;
    }
}

// Tests call SampleLog first, then Open, then Recover. The slot numbers they pass in are fixed by
// the order in which SampleLog adds its records, and the expected texts are built from the same
// rows, names and times.
class RecoverTest : public AuditImageTest {
protected:
    static int32_t T(int h, int m, int s, int ms = 0) { return Ticks(h, m, s, ms); }
    std::string D(int h, int m, int s, int ms) const { return ReportDate(Server(), h, m, s, ms); }

    // The log: pages 500 -> 480 (-> 470), and data page 600.
    //   T1 (500, 0) alice "t_one": insert orders (page 500), insert items, delete
    //      orders (page 480); committed on page 480.
    //   T2 (500, 1) bob "t_two": insert orders; rolled back.
    //   T3 (500, 5) sa "$ins": a sysobjects row only; committed.
    //   T4 (480, 4) bob, procedure upd_proc: insind of data page 600 row 1; outcome 7.
    //   T5 (480, 8) alice "open_one": insert orders; no end record.
    //   (470, 0) a begin record that names (470, 1) as its transaction.
    void SampleLog(int32_t after480 = 0)
    {
        // Slots count up from 0 in the order the records are added. On page 500 they are T1's
        // begin 0, T2's begin 1, two inserts 2 and 3, T2's end 4, and T3 in 5 to 7, which makes
        // slot 8 the first one past the end. Adding or moving a record shifts the ids that the
        // tests name.
        const int32_t d = kJan2nd1997;
        NewPage(kLogFirst);
        const XactId t1 = Begin(10, d, T(10, 0, 0), "t_one");
        const XactId t2 = Begin(11, d, T(10, 0, 1), "t_two");
        Change(4, t1, kOrders, OrdersRow(Big(), 1, "abc", "hello"));
        Change(4, t2, kOrders, OrdersRow(Big(), 3, "b2", std::nullopt));
        End(t2, d, T(10, 0, 3), 0);
        const XactId t3 = Begin(1, d, T(10, 1, 0), "$ins");
        Change(4, t3, kSysobjects, OrdersRow(Big(), 77, "sys", "sysrow"));
        End(t3, d, T(10, 1, 1), 2);
        NewPage(480);
        // T1 goes on here after its begin on page 500, so its recovery has to follow the chain to
        // a second page. The items row lies between its two orders rows, which lets the expected
        // texts show how changes are grouped by table.
        Change(4, t1, kItems, ItemsRow(Big(), 5, {0x0a, 0x1b}));
        Change(5, t1, kOrders, OrdersRow(Big(), 2, "x", std::nullopt));
        End(t1, d, T(10, 0, 2, 500), 2);
        // No begin record in this log has the id (460, 3). The row 10 "lost" may turn up in no
        // expected text, and the record also fills slot 3, which puts T4's begin in slot 4.
        Change(4, XactId{460, 3}, kOrders, OrdersRow(Big(), 10, "lost", std::nullopt));
        // The empty name matters: the report then takes the name from the procedure record that
        // follows and shows "sp:upd_proc".
        const XactId t4 = Begin(11, d, T(10, 2, 0), "");
        Proc(t4, "upd_proc");
        // This record carries no row image of its own, only a page and a row number. Row 1 of page
        // 600 is the one with id 51; a report showing id 50 would have read the wrong row.
        Insind(t4, kOrdersDataPage, 1);
        End(t4, d, T(10, 2, 0, 500), 7);
        const XactId t5 = Begin(10, d, T(10, 3, 0), "open_one");
        Change(4, t5, kOrders, OrdersRow(Big(), 9, "z", "left"));
        if (after480 != 0) {
            // Offset 4 of a log page holds the number of the next page. Overwriting it sends the
            // chain from 480 to the page asked for, and page 470 is then not built at all.
            Last().page.Put4(4, static_cast<uint32_t>(after480));
        } else {
            NewPage(470);
            // The id is written out by hand so that it differs from the record's place: the record
            // lies in slot 0 but names row 1. Neither (470, 0) nor (470, 1) may then be accepted.
            Last().Begin(470, 1, 1, 1, 30, d, T(10, 4, 0), "not_mine",
                         NameAdjustmentFor(Server().microsoft, Server().version));
        }
        // The data page is added after the link is patched, because Last() above still has to be
        // page 480. Row 0 is there only as a decoy for row 1.
        OrdersPage(kOrdersDataPage, {OrdersRow(Big(), 50, "p0", std::nullopt), OrdersRow(Big(), 51, "p1", "from page")});
    }

    // The lines of a report file before the status line.
    std::string Head(const char* id, const std::string& start, const std::string& end, const char* name,
                     const char* user, const char* duration) const
    {
        // The text ends without a line break, so callers start the status line with one. A
        // transaction without an end record passes an empty end and an empty duration.
        return std::string("trans_id: ") + id + "\ntrans start date time: " + start + "\ntrans\tend date time: " +
               end + "\ntrans name: " + name + "\nuser: " + user + "\nduration " + duration;
    }

    std::string T1Report() const
    {
        // Both orders changes stand under one heading although the items insert was logged between
        // them. A null note leaves nothing after its tab, as in the deleted row 2. The duration
        // 0:2:500 is 10:00:02.500 less 10:00:00.000, with the milliseconds last and not padded.
        return Head("500, 0", D(10, 0, 0, 0), D(10, 0, 2, 500), "t_one", "alice", "0:2:500") +
               "\nStatus: Committed\ntable: audit..orders\ninsert:\t1\tabc\thello\ndelete:\t2\tx\t"
               "\ntable: audit..items\ninsert:\t5\t0x0a1b\n\n";
    }

    // Recovers into out.txt; the result and the file's text ("<no file>" when none).
    std::pair<int, std::string> Recover(long page, long row, int outputKind, int redo = 0)
    {
        // The flag outlives a call, so it is set on each one; otherwise a redo case would turn the
        // next undo case into a redo. An out.txt from an earlier call is left in place, and the
        // whole text is compared, so appending to it would fail a test.
        SetRedoFlag(redo);
        const std::filesystem::path file = dir_.path() / "out.txt";
        const int result = RecoverTransaction(Connection(), SharedBlock().database.c_str(), page, row, DbObjects(),
                                              Susers(), file.string(), outputKind);
        return {result, std::filesystem::exists(file) ? Slurp(file) : std::string("<no file>")};
    }

    std::vector<std::string> MessageTexts() const
    {
        // Caption and text are joined with ": ", so a message with an empty caption begins with ":
        // " in the expected texts.
        std::vector<std::string> texts;
        for (const auto& m : ui.messages)
            texts.push_back(m.caption + ": " + m.text);
        return texts;
    }
};

TEST_P(RecoverTest, TransactionsOfEveryOutcomeAsReportUndoAndRedo)
{
    SampleLog();
    ASSERT_TRUE(Open());
    struct Case {
        const char* what;
        long page, row;
        int outputKind, redo;
        std::string expected;
    };
    // Changes are grouped by table in order of first use: orders insert 1, orders delete 2, items
    // insert 5. Undo walks that list backwards and inverts each step: delete 5, insert 2, delete
    // 1. The null note of row 2 is left out of the column list instead of being written as a
    // value.
    const std::string t1Undo = "begin transaction UNDO500_0\n/*trans name: t_one\tuser: alice*/\n"
                               "delete audit..items\nwhere\nqty = 5\nAND\ndata = 0x0a1b\n"
                               "insert audit..orders\n(id, code)\nvalues\n(2, \"x\")\n"
                               "delete audit..orders\nwhere\nid = 1\nAND\ncode = \"abc\"\nAND\nnote = \"hello\"\n"
                               "commit transaction\ngo\n\n";
    // Redo keeps the grouped order and the original operations. The null note of row 2 is missing
    // from the where clause too.
    const std::string t1Redo = "begin transaction REDO500_0\n/*trans name: t_one\tuser: alice*/\n"
                               "insert audit..orders\n(id, code, note)\nvalues\n(1, \"abc\", \"hello\")\n"
                               "delete audit..orders\nwhere\nid = 2\nAND\ncode = \"x\"\n"
                               "insert audit..items\n(qty, data)\nvalues\n(5, 0x0a1b)\n"
                               "commit transaction\ngo\n\n";
    // Only outcome 2 closes a script with "commit transaction". Outcome 0 and the unrecognized 7
    // both close it with "rollback transaction", for undo as well as redo.
    const Case cases[] = {
        {"committed, over two pages", 500, 0, kReportFile, 0, T1Report()},
        {"committed, undo", 500, 0, kReportSqlFile, 0, t1Undo},
        {"committed, redo", 500, 0, kReportSqlFile, 1, t1Redo},
        {"rolled back", 500, 1, kReportFile, 0,
         Head("500, 1", D(10, 0, 1, 0), D(10, 0, 3, 0), "t_two", "bob", "0:2:0") +
             "\nStatus: Rolled Back\ntable: audit..orders\ninsert:\t3\tb2\t\n\n"},
        {"rolled back, undo", 500, 1, kReportSqlFile, 0,
         "begin transaction UNDO500_1\n/*trans name: t_two\tuser: bob*/\n"
         "delete audit..orders\nwhere\nid = 3\nAND\ncode = \"b2\"\nrollback transaction\ngo\n\n"},
        {"unrecognized outcome, row from its data page, named by its procedure", 480, 4, kReportFile, 0,
         Head("480, 4", D(10, 2, 0, 0), D(10, 2, 0, 500), "sp:upd_proc", "bob", "0:0:500") +
             "\nStatus: Unrecognized Outcome. Status Code 7\ntable: audit..orders\ninsert:\t51\tp1\tfrom page\n\n"},
        {"unrecognized outcome, redo", 480, 4, kReportSqlFile, 1,
         "begin transaction REDO480_4\n/*trans name: sp:upd_proc\tuser: bob*/\n"
         "insert audit..orders\n(id, code, note)\nvalues\n(51, \"p1\", \"from page\")\nrollback transaction\ngo\n\n"},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        const auto [result, text] = Recover(c.page, c.row, c.outputKind, c.redo);
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(text, c.expected) << c.what;
        // The text after << is evaluated only when the check fails, and then there is at least one
        // message, so front() is not called on an empty list.
        EXPECT_TRUE(ui.messages.empty()) << c.what << ": " << MessageTexts().front();
    }
}

TEST_P(RecoverTest, LeavesTheReportPassTransactionsAlone)
{
    SampleLog();
    ASSERT_TRUE(Open());
    // A foreign entry is put into the shared list first. It must be the only one there afterwards:
    // the recovery may neither clear the list nor add T1 to it.
    Transactions().Insert(std::make_unique<cXact>(123, 4));
    EXPECT_EQ(Recover(500, 0, kReportFile).first, 1);
    ASSERT_EQ(Transactions().size(), 1u);
    EXPECT_EQ(Transactions().begin()->xactPage, 123);
}

TEST_P(RecoverTest, AnIdThatNamesNoBeginRecordWritesNothing)
{
    SampleLog();
    ASSERT_TRUE(Open());
    struct Case {
        const char* what;
        long page, row;
    };
    // Slot 2 of page 500 is T1's insert and slot 2 of page 480 is T1's end. An id is valid only if
    // its slot exists, holds a begin record and that record names the same id.
    const Case cases[] = {
        {"an insert record", 500, 2},
        {"an end record", 480, 2},
        {"a slot past the last", 500, 8},
        {"a negative slot", 500, -1},
        {"a begin record of another id", 470, 0},
        {"the id it names, not its slot", 470, 1},
        {"a data page", kOrdersDataPage, 0},
        {"a row beyond every slot number", 500, 70000},
    };
    const std::filesystem::path file = dir_.path() / "out.txt";
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the recovery runs. Opening the file for writing would empty it and fail the comparison
        // below.
        std::ofstream(file) << "kept";
        ui.messages.clear();
        EXPECT_EQ(Recover(c.page, c.row, kReportSqlFile).first, 0) << c.what;
        EXPECT_EQ(Slurp(file), "kept") << c.what << ": the file is not even opened";
        char text[96];
        std::snprintf(text, sizeof text, ": %ld, %ld does not seem to be a valid transaction id\n",
                      c.page, c.row);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{text}) << c.what;
    }
}

TEST_P(RecoverTest, NoUserTableAffectedLeavesNoFile)
{
    SampleLog();
    ASSERT_TRUE(Open());
    // T3 has a begin, an end and an outcome of 2, but its one change is to sysobjects, so there is
    // nothing to write. The result is 0, as for an invalid id.
    const auto [result, text] = Recover(500, 5, kReportSqlFile);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text, "<no file>");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "No user tables affected!");
    EXPECT_EQ(ui.messages[0].caption, "Information Only");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
}

TEST_P(RecoverTest, ATransactionWithoutItsEndIsWrittenAsUnclosed)
{
    SampleLog();
    ASSERT_TRUE(Open());
    // T5's begin is in slot 8 of page 480 and its insert in slot 9. Finding no end takes the
    // search to page 470, the last of the chain. The text is still written, framed by the
    // unclosed-transaction lines.
    const std::string report = Recover(480, 8, kReportFile).second;
    EXPECT_EQ(report, "\n/*Unclosed transactions*/\n" +
                          Head("480, 8", D(10, 3, 0, 0), "", "open_one", "alice", "") +
                          "\nStatus: Missing End Tran\ntable: audit..orders\ninsert:\t9\tz\tleft\n\n"
                          "/*End Unclosed transactions*/\n");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Information Only: The end of transaction 480, 8 is not in "
                                                       "the log.\nIt is written as an unclosed transaction."});
    // The second run writes to the same out.txt and must replace the report from the first. Like a
    // rolled back transaction, an unclosed one ends its script with a rollback.
    EXPECT_EQ(Recover(480, 8, kReportSqlFile).second,
              "\n/*Unclosed transactions*/\nbegin transaction UNDO480_8\n/*trans name: open_one\tuser: alice*/\n"
              "delete audit..orders\nwhere\nid = 9\nAND\ncode = \"z\"\nAND\nnote = \"left\"\n"
              "rollback transaction\ngo\n\n/*End Unclosed transactions*/\n");
}

TEST_P(RecoverTest, ALogThatLoopsOrCannotBeReadEndsTheRecoveryWithoutAFile)
{
    SampleLog(kLogFirst);
    ASSERT_TRUE(Open());
    struct Case {
        const char* what;
        int32_t after480;
        const char* message;
    };
    // T5 has no end record, so its recovery must go past page 480 and meets each bad link. In the
    // first case it goes from 480 to 500 and back to 480, the page it started on, which is why the
    // message names 480 and not 500.
    const Case cases[] = {
        {"back to the first page", kLogFirst, "The log page chain comes back to page 480.\nThe recovery stops here.\n"},
        {"a page past the database", 5000, "Failed to read page 5000\nThe recovery stops here.\n"},
        {"a page that is not a log page", kOrdersDataPage, "Non-log page found in log page chain\n"},
    };
    for (const Case& c : cases) {
        // Index 1 is page 480 because SampleLog adds it second. The image is already open by now,
        // so changing the builder is not enough: ReplacePage has to put the altered page into it.
        PageBuilder& page480 = pages_[1].page;
        page480.Put4(4, static_cast<uint32_t>(c.after480));
        ASSERT_TRUE(ReplacePage(480, page480));
        ui.messages.clear();
        const auto [result, text] = Recover(480, 8, kReportFile);
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(text, "<no file>") << c.what;
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{std::string("Tessarok Error: ") + c.message}) << c.what;
    }
}

TEST_P(RecoverTest, AStoppedRecoveryLeavesNoFile)
{
    SampleLog();
    ASSERT_TRUE(Open());
    // T1 ends on page 480, so its recovery needs a second page and the cancel comes before the
    // transaction is complete. The result 3 tells a stop by the user from a failure, which gives
    // 0.
    ui.cancelAfterPumps = 1;  // the read of the second log page
    const auto [result, text] = Recover(500, 0, kReportFile);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(text, "<no file>");
}

TEST_P(RecoverTest, FilesThatCannotBeOpenedOrWritten)
{
    SampleLog();
    ASSERT_TRUE(Open());
    const std::string missing = (dir_.path() / "no" / "such" / "dir.sql").string();
    EXPECT_EQ(RecoverTransaction(Connection(), "audit", 500, 0, DbObjects(), Susers(), missing, kReportSqlFile), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{": File " + missing +
                                                       " failed to open .               \nNo such file or directory\n"});
    ui.messages.clear();
    // This device opens normally but refuses every write with "No space left on device", so it
    // reaches the write error that a missing directory cannot. The test needs a system that has
    // it.
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    EXPECT_EQ(RecoverTransaction(Connection(), "audit", 500, 0, DbObjects(), Susers(), "/dev/full", kReportSqlFile), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind with position 0 matches only at the start, so the check passes whatever follows the
    // system's error text.
    EXPECT_EQ(ui.messages[0].text.rfind("Writing /dev/full failed: No space left on device", 0), 0u)
        << ui.messages[0].text;
    EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "only a regular file is deleted";
}

// Each TEST_P above runs once for every entry of kServerKinds, so the expected texts must hold for
// all of them. Only dates are built per server, through D.
INSTANTIATE_TEST_SUITE_P(Servers, RecoverTest, ::testing::ValuesIn(kServerKinds), ServerName);

}  // namespace
}  // namespace report_test
