// The report pass over log pages laid out byte by byte in a server image, for Sybase and
// Microsoft servers of both row-image offsets in both byte orders: the report file, the
// screen and the scripts, compared with texts written out here.
#include "log/report_pass.h"
#include "log/report_state.h"
#include "log/run_report.h"
#include "pages/dump_file.h"
#include "server/conversion_probe.h"
#include "server/log_dates.h"
#include "base/document.h"
#include "unit/log/audit_image.h"
#include "unit/log/failing_allocation.h"

#include <gtest/gtest.h>

#include <set>

namespace report_test {
namespace {

class ReportPassTest : public AuditImageTest {
protected:
    // A date as the report writes it: the library's text on a Sybase server, the
    // program's own on a Microsoft server.
    std::string D(int h, int m, int s, int ms, int32_t day = kJan2nd1997) const
    {
        return ReportDate(Server(), h, m, s, ms, day);
    }
    static int32_t T(int h, int m, int s, int ms = 0) { return Ticks(h, m, s, ms); }

    // Runs a report into a file; its text.
    std::string Report(ReportRequest request, int expectedResult = 1)
    {
        request.fileName = (dir_.path() / "out.txt").string();
        EXPECT_EQ(RunReport(request), expectedResult);
        return Slurp(request.fileName);
    }

    // The sample log: three pages, 500 -> 480 -> 470, and data page 600.
    //   T1 (500, 0) alice "t_one": insert orders, insert items, delete orders, a row of
    //      an unknown table; committed.  T2 (500, 2) bob: insert orders; rolled back.
    //   T3 (480, 0) sa: a sysobjects row only; committed.  T4 (480, 3) bob, procedure
    //      upd_proc: insind of data page 600 row 1; outcome 7.  T5 (480, 7) alice: insert
    //      orders, open.  T6 (470, 0) sa, open without changes; a row of a transaction
    //      whose begin is not in the log.
    void SampleLog()
    {
        const int32_t d = kJan2nd1997;
        NewPage(kLogFirst);
        const XactId t1 = Begin(10, d, T(10, 0, 0), "t_one");
        Change(4, t1, kOrders, OrdersRow(Big(), 1, "abc", "hello"));
        const XactId t2 = Begin(11, d, T(10, 0, 1), "t_two");
        Change(4, t1, kItems, ItemsRow(Big(), 5, {0x0a, 0x1b}));
        Change(4, t2, kOrders, OrdersRow(Big(), 3, "b2", std::nullopt));
        Change(5, t1, kOrders, OrdersRow(Big(), 2, "x", std::nullopt));
        Change(4, t1, 9999, OrdersRow(Big(), 8, "unknown", std::nullopt));
        End(t1, d, T(10, 0, 2, 500), 2);
        End(t2, d, T(10, 0, 3), 0);
        NewPage(480);
        const XactId t3 = Begin(1, d, T(10, 1, 0), "$ins");
        Change(4, t3, kSysobjects, OrdersRow(Big(), 77, "sys", "sysrow"));
        End(t3, d, T(10, 1, 1), 2);
        const XactId t4 = Begin(11, d, T(10, 2, 0), "");
        Proc(t4, "upd_proc");
        Insind(t4, kOrdersDataPage, 1);
        End(t4, d, T(10, 2, 0, 500), 7);
        const XactId t5 = Begin(10, d, T(10, 3, 0), "open_one");
        Change(4, t5, kOrders, OrdersRow(Big(), 9, "z", "left"));
        NewPage(470);
        Begin(1, d, T(10, 4, 0), "open_two");
        Change(4, XactId{460, 3}, kOrders, OrdersRow(Big(), 10, "lost", std::nullopt));
        OrdersPage(kOrdersDataPage, {OrdersRow(Big(), 50, "p0", std::nullopt), OrdersRow(Big(), 51, "p1", "from page")});
    }

    std::string T1(bool all) const
    {
        return "trans_id: 500, 0\ntrans start date time: " + D(10, 0, 0, 0) + "\ntrans\tend date time: " +
               D(10, 0, 2, 500) + "\ntrans name: t_one\nuser: alice\nduration 0:2:500" +
               (all ? "\nStatus: Committed" : "") +
               "\ntable: audit..orders\ninsert:\t1\tabc\thello\ndelete:\t2\tx\t"
               "\ntable: audit..items\ninsert:\t5\t0x0a1b\n\n";
    }
    std::string AllTransactions() const
    {
        return T1(true) +
               "trans_id: 500, 2\ntrans start date time: " + D(10, 0, 1, 0) + "\ntrans\tend date time: " +
               D(10, 0, 3, 0) + "\ntrans name: t_two\nuser: bob\nduration 0:2:0\nStatus: Rolled Back" +
               "\ntable: audit..orders\ninsert:\t3\tb2\t\n\n" +
               "trans_id: 480, 3\ntrans start date time: " + D(10, 2, 0, 0) + "\ntrans\tend date time: " +
               D(10, 2, 0, 500) + "\ntrans name: sp:upd_proc\nuser: bob\nduration 0:0:500" +
               "\nStatus: Unrecognized Outcome. Status Code 7\ntable: audit..orders\ninsert:\t51\tp1\tfrom page\n\n" +
               "\n/*Unclosed transactions*/\n" +
               "trans_id: 470, 0\ntrans start date time: " + D(10, 4, 0, 0) +
               "\ntrans\tend date time: \ntrans name: open_two\nuser: sa\nduration \nStatus: Missing End Tran\n\n" +
               "trans_id: 480, 7\ntrans start date time: " + D(10, 3, 0, 0) +
               "\ntrans\tend date time: \ntrans name: open_one\nuser: alice\nduration \nStatus: Missing End Tran" +
               "\ntable: audit..orders\ninsert:\t9\tz\tleft\n\n" + "/*End Unclosed transactions*/\n";
    }
};

ReportRequest FileRequest(int outputKind, int kind, int redo = 0)
{
    ReportRequest r;
    r.outputKind = outputKind;
    r.transactionKind = kind;
    r.redo = redo;
    return r;
}

TEST_P(ReportPassTest, ReportFileOfCommittedAndOfAllTransactions)
{
    SampleLog();
    ASSERT_TRUE(Open());
    EXPECT_EQ(Report(FileRequest(kReportFile, kCommittedOnly)), T1(false));
    EXPECT_EQ(Report(FileRequest(kReportFile, kAllTransactions)), AllTransactions()) << "a second pass";
    EXPECT_EQ(Report(FileRequest(kReportFile, kAllTransactions)), AllTransactions()) << "the same pass again";
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    EXPECT_TRUE(Transactions().empty());
}

// With workers (the report tool's --jobs) a pass reads and assembles on its own thread,
// decodes and writes the transactions on others: the same text, result, messages and
// count as one thread, whatever the output.
TEST_P(ReportPassTest, SeveralJobsWriteWhatOneThreadWrites)
{
    SampleLog();
    ASSERT_TRUE(Open());
    const ReportRequest requests[] = {
        FileRequest(kReportFile, kCommittedOnly), FileRequest(kReportFile, kAllTransactions),
        FileRequest(kReportSqlFile, kAllTransactions), FileRequest(kReportSqlFile, kCommittedOnly, 1),
        FileRequest(kReportJson, kAllTransactions),
    };
    for (const ReportRequest& request : requests) {
        SCOPED_TRACE("output kind " + std::to_string(request.outputKind) + ", kind " +
                     std::to_string(request.transactionKind));
        const PassOutcome one = RunPassOn(request, 1, dir_.path() / "one.txt", ui);
        ASSERT_EQ(one.result, 1);
        ASSERT_FALSE(one.text.empty());
        for (const JobsCase& jobs : kSeveralJobs) {
            SCOPED_TRACE(jobs.name);
            EXPECT_EQ(RunPassOn(request, jobs, dir_.path() / "several.txt", ui), one);
        }
    }
    EXPECT_EQ(RunPassOn(FileRequest(kReportFile, kAllTransactions), 4, dir_.path() / "four.txt", ui).text,
              AllTransactions());
}

// A pass decides the route of the log's dates for its connection on its own thread, with
// one job and with several (whose workers only read it); with library conversions forced
// the dates are the library's. The texts are the same either way.
TEST_P(ReportPassTest, APassDecidesTheRouteOfItsDatesForItsConnection)
{
    SampleLog();
    ASSERT_TRUE(Open());
    ASSERT_NE(Connection(), nullptr);
    for (bool forced : {false, true}) {
        if (forced)
            ForceLibraryConversions();
        for (int jobs : {1, 4}) {
            SCOPED_TRACE(std::string(forced ? "forced, " : "") + "jobs " + std::to_string(jobs));
            Binding().dateRoute = DateRoute{};
            EXPECT_EQ(RunPassOn(FileRequest(kReportFile, kAllTransactions), jobs, dir_.path() / "out.txt", ui).text,
                      AllTransactions());
            EXPECT_TRUE(Binding().dateRoute.decided);
            EXPECT_EQ(Binding().dateRoute.connection, Connection());
            EXPECT_EQ(OwnDates(Connection()), !forced);
        }
    }
}

TEST_P(ReportPassTest, UndoAndRedoScripts)
{
    SampleLog();
    ASSERT_TRUE(Open());
    const std::string t1Undo = "begin transaction UNDO500_0\n/*trans name: t_one\tuser: alice*/\n"
                               "delete audit..items\nwhere\nqty = 5\nAND\ndata = 0x0a1b\n"
                               "insert audit..orders\n(id, code)\nvalues\n(2, \"x\")\n"
                               "delete audit..orders\nwhere\nid = 1\nAND\ncode = \"abc\"\nAND\nnote = \"hello\"\n"
                               "commit transaction\ngo\n\n";
    EXPECT_EQ(Report(FileRequest(kReportSqlFile, kCommittedOnly)), t1Undo);
    EXPECT_EQ(Report(FileRequest(kReportSqlFile, kAllTransactions)),
              t1Undo +
                  "begin transaction UNDO500_2\n/*trans name: t_two\tuser: bob*/\n"
                  "delete audit..orders\nwhere\nid = 3\nAND\ncode = \"b2\"\nrollback transaction\ngo\n\n"
                  "begin transaction UNDO480_3\n/*trans name: sp:upd_proc\tuser: bob*/\n"
                  "delete audit..orders\nwhere\nid = 51\nAND\ncode = \"p1\"\nAND\nnote = \"from page\"\n"
                  "rollback transaction\ngo\n\n"
                  "\n/*Unclosed transactions*/\n"
                  "begin transaction UNDO470_0\n/*trans name: open_two\tuser: sa*/\nrollback transaction\ngo\n\n"
                  "begin transaction UNDO480_7\n/*trans name: open_one\tuser: alice*/\n"
                  "delete audit..orders\nwhere\nid = 9\nAND\ncode = \"z\"\nAND\nnote = \"left\"\n"
                  "rollback transaction\ngo\n\n"
                  "/*End Unclosed transactions*/\n");
    EXPECT_EQ(Report(FileRequest(kReportSqlFile, kCommittedOnly, 1)),
              "begin transaction REDO500_0\n/*trans name: t_one\tuser: alice*/\n"
              "insert audit..orders\n(id, code, note)\nvalues\n(1, \"abc\", \"hello\")\n"
              "delete audit..orders\nwhere\nid = 2\nAND\ncode = \"x\"\n"
              "insert audit..items\n(qty, data)\nvalues\n(5, 0x0a1b)\n"
              "commit transaction\ngo\n\n");
    EXPECT_EQ(RedoFlag(), 1);
    EXPECT_EQ(Report(FileRequest(kReportFile, kCommittedOnly, 1)), T1(false)) << "a report never runs as redo";
}

// Values that begin, end or are made of control bytes, or hold a NUL, keep every byte
// in the scripts (no piece is an empty literal: the servers read "" as one blank) and in
// the report; a transaction whose beginxact record carries a damaged id (page -1) is
// still named by an identifier.
TEST_P(ReportPassTest, ValuesWithControlBytesAndADamagedIdInScriptsAndReports)
{
    const int32_t d = kJan2nd1997;
    NewPage(kLogFirst);
    const XactId t = Begin(10, d, T(9, 0, 0), "ctl");
    Change(4, t, kOrders, OrdersRow(Big(), 1, "\r\nab", "y\t\n"));
    Change(4, t, kOrders, OrdersRow(Big(), 2, "\x01\x02", std::string("A\0BC", 4)));
    Change(5, t, kOrders, OrdersRow(Big(), 3, "x\x7f", "\r\n"));
    End(t, d, T(9, 0, 1), 2);
    const XactId damaged{-1, 1};
    Last().Begin(damaged.page, damaged.row, 10, 3, 30, d, T(9, 0, 2), "bad_id",
                 NameAdjustmentFor(Server().microsoft, Server().version));
    Change(4, damaged, kOrders, OrdersRow(Big(), 4, "k", std::nullopt));
    End(damaged, d, T(9, 0, 3), 2);
    ASSERT_TRUE(Open());

    EXPECT_EQ(Report(FileRequest(kReportSqlFile, kCommittedOnly, 1)),
              "begin transaction REDO500_0\n/*trans name: ctl\tuser: alice*/\n"
              "insert audit..orders\n(id, code, note)\nvalues\n(1, char(13) + char(10) + \"ab\", \"y\t\" + char(10))\n"
              "insert audit..orders\n(id, code, note)\nvalues\n(2, char(1) + char(2), \"A\" + char(0) + \"BC\")\n"
              "delete audit..orders\nwhere\nid = 3\nAND\ncode = \"x\" + char(127)\nAND\nnote = char(13) + char(10)\n"
              "commit transaction\ngo\n\n"
              "begin transaction REDO_1_1\n/*trans name: bad_id\tuser: alice*/\n"
              "insert audit..orders\n(id, code)\nvalues\n(4, \"k\")\n"
              "commit transaction\ngo\n\n");
    EXPECT_EQ(Report(FileRequest(kReportSqlFile, kCommittedOnly, 0)),
              "begin transaction UNDO500_0\n/*trans name: ctl\tuser: alice*/\n"
              "insert audit..orders\n(id, code, note)\nvalues\n(3, \"x\" + char(127), char(13) + char(10))\n"
              "delete audit..orders\nwhere\nid = 2\nAND\ncode = char(1) + char(2)\nAND\nnote = \"A\" + char(0) + \"BC\"\n"
              "delete audit..orders\nwhere\nid = 1\nAND\ncode = char(13) + char(10) + \"ab\"\nAND\nnote = \"y\t\" + "
              "char(10)\n"
              "commit transaction\ngo\n\n"
              "begin transaction UNDO_1_1\n/*trans name: bad_id\tuser: alice*/\n"
              "delete audit..orders\nwhere\nid = 4\nAND\ncode = \"k\"\n"
              "commit transaction\ngo\n\n");
    const std::string report = Report(FileRequest(kReportFile, kCommittedOnly));
    EXPECT_NE(report.find("\ninsert:\t1\t\\r\\nab\ty\\t\\n\ninsert:\t2\t\\x01\\x02\tA\\x00BC\n"
                          "delete:\t3\tx\\x7f\t\\r\\n\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("trans_id: -1, 1\n"), std::string::npos) << report;
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
}

TEST_P(ReportPassTest, ScreenOfCommittedAndOfAllTransactions)
{
    SampleLog();
    ASSERT_TRUE(Open());
    const std::string t1 = "500, 0\tt_one\talice\t0:2:500\t" + D(10, 0, 0, 0) +
                           "\n\n\ttable: orders \t\ninsert:\t1\tabc\thello\ndelete:\t2\tx\t"
                           "\n\ttable: items \t\ninsert:\t5\t0x0a1b\n";
    ReportRequest screen;
    EXPECT_EQ(RunReport(screen), 1);
    EXPECT_EQ(WithoutCr(ui.shownText), t1);
    screen.transactionKind = kAllTransactions;
    EXPECT_EQ(RunReport(screen), 1);
    EXPECT_EQ(WithoutCr(ui.shownText),
              t1 + "Status: Rolled Back\n500, 2\tt_two\tbob\t0:2:0\t" + D(10, 0, 1, 0) +
                  "\n\n\ttable: orders \t\ninsert:\t3\tb2\t\n"
                  "Status: Unrecognized Outcome. Status code 7\n480, 3\tsp:upd_proc\tbob\t0:0:500\t" +
                  D(10, 2, 0, 0) + "\n\n\ttable: orders \t\ninsert:\t51\tp1\tfrom page\n" +
                  "\n#Open:\nStatus: Missing End Tran\n470, 0\topen_two\tsa\t\t" + D(10, 4, 0, 0) +
                  "\n\nStatus: Missing End Tran\n480, 7\topen_one\talice\t\t" + D(10, 3, 0, 0) +
                  "\n\n\ttable: orders \t\ninsert:\t9\tz\tleft\n");
}

TEST_P(ReportPassTest, ScreenOfAllTransactionsEndsWithTheOpenHeadingEvenWhenNoneIsOpen)
{
    NewPage(kLogFirst);
    const XactId t = Begin(10, kJan2nd1997, T(9, 0, 0), "only");
    Change(4, t, kOrders, OrdersRow(Big(), 1, "a", std::nullopt));
    End(t, kJan2nd1997, T(9, 0, 1), 2);
    ASSERT_TRUE(Open());
    ReportRequest screen;
    screen.transactionKind = kAllTransactions;
    EXPECT_EQ(RunReport(screen), 1);
    EXPECT_EQ(WithoutCr(ui.shownText), "500, 0\tonly\talice\t0:1:0\t" + D(9, 0, 0, 0) +
                                           "\n\n\ttable: orders \t\ninsert:\t1\ta\t\n\n#Open:\n");
}

// A row change whose key is -1 names no table: the catalog's lookup gives its first
// entry (a system table) for that key, and such a row must never be reported as a change
// of it, nor turn into a statement on it.
TEST_P(ReportPassTest, ARowChangeKeyedMinusOneIsNoChangeOfAnyTable)
{
    const int32_t d = kJan2nd1997;
    NewPage(kLogFirst);
    const XactId t1 = Begin(10, d, T(9, 0, 0), "mixed");
    Change(4, t1, -1, OrdersRow(Big(), 7, "neg", "minus one"));
    Change(4, t1, kOrders, OrdersRow(Big(), 1, "a", std::nullopt));
    End(t1, d, T(9, 1, 0), 2);
    const XactId t2 = Begin(11, d, T(9, 2, 0), "only_minus_one");
    Change(5, t2, -1, OrdersRow(Big(), 8, "neg", std::nullopt));
    End(t2, d, T(9, 3, 0), 2);
    ASSERT_TRUE(Open());

    EXPECT_EQ(Report(FileRequest(kReportFile, kAllTransactions)),
              "trans_id: 500, 0\ntrans start date time: " + D(9, 0, 0, 0) + "\ntrans\tend date time: " +
                  D(9, 1, 0, 0) + "\ntrans name: mixed\nuser: alice\nduration 1:0:0\nStatus: Committed" +
                  "\ntable: audit..orders\ninsert:\t1\ta\t\n\n");
    EXPECT_EQ(Report(FileRequest(kReportSqlFile, kAllTransactions)),
              "begin transaction UNDO500_0\n/*trans name: mixed\tuser: alice*/\n"
              "delete audit..orders\nwhere\nid = 1\nAND\ncode = \"a\"\ncommit transaction\ngo\n\n");

    // The filtered listing (preference off) leaves the record out and, for the second
    // transaction, writes no block: it changed no table.
    Preferences().filteredView = 0;
    ReportRequest listing = FileRequest(kReportFile, kAllTransactions);
    listing.listing = true;
    const std::string got = Report(listing);
    EXPECT_EQ(got.find("only_minus_one"), std::string::npos) << got;
    EXPECT_EQ(got.find("insert\tsysobjects"), std::string::npos) << got;
    EXPECT_NE(got.find("insert\torders"), std::string::npos) << got;
    EXPECT_TRUE(ui.messages.empty());
}

// The ids of the transactions in a report file, in order.
std::vector<std::string> TransactionIds(const std::string& report)
{
    std::vector<std::string> ids;
    const std::string tag = "trans_id: ";
    for (std::size_t at = report.find(tag); at != std::string::npos; at = report.find(tag, at + 1))
        ids.push_back(report.substr(at + tag.size(), report.find('\n', at) - at - tag.size()));
    return ids;
}

TEST_P(ReportPassTest, EachCriterionAloneAndTogether)
{
    // A (alice, 9:00, orders); B (bob, one tick before 9:10, items); C (sa, 9:10, orders
    // and items); D (alice, 9:30, items); E (bob, 9:40, items, open).
    const int32_t d = kJan2nd1997;
    NewPage(kLogFirst);
    const XactId a = Begin(10, d, T(9, 0, 0), "A");
    Change(4, a, kOrders, OrdersRow(Big(), 1, "a", std::nullopt));
    End(a, d, T(9, 0, 1), 2);
    const XactId b = Begin(11, d, T(9, 10, 0) - 1, "B");
    Change(4, b, kItems, ItemsRow(Big(), 2, {}));
    End(b, d, T(9, 10, 5), 2);
    const XactId c = Begin(1, d, T(9, 10, 0), "C");
    Change(4, c, kOrders, OrdersRow(Big(), 3, "c", std::nullopt));
    Change(5, c, kItems, ItemsRow(Big(), 3, {}));
    End(c, d, T(9, 20, 10), 2);
    const XactId dd = Begin(10, d, T(9, 30, 0), "D");
    Change(4, dd, kItems, ItemsRow(Big(), 4, {}));
    End(dd, d, T(9, 30, 1), 2);
    const XactId e = Begin(11, d, T(9, 40, 0), "E");
    Change(4, e, kItems, ItemsRow(Big(), 5, {}));
    ASSERT_TRUE(Open());

    struct Case {
        std::vector<std::string> users, tables;
        std::string start, end;
        int kind;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {{}, {}, "", "", kCommittedOnly, {"500, 0", "500, 3", "500, 6", "500, 10"}},
        {{}, {}, "1/2/1997 9:10", "", kCommittedOnly, {"500, 6", "500, 10"}},
        {{}, {}, "1/2/1997 9:09:59.99", "", kCommittedOnly, {"500, 3", "500, 6", "500, 10"}},
        {{}, {}, "", "1/2/1997 9:20:09", kCommittedOnly, {"500, 0", "500, 3"}},
        {{}, {}, "", "1/2/1997 9:20:10", kCommittedOnly, {"500, 0", "500, 3", "500, 6"}},
        {{"alice"}, {}, "", "", kCommittedOnly, {"500, 0", "500, 10"}},
        {{"bob", "sa"}, {}, "", "", kCommittedOnly, {"500, 3", "500, 6"}},
        {{}, {"orders"}, "", "", kCommittedOnly, {"500, 0", "500, 6"}},
        {{}, {"dbo.orders"}, "", "", kCommittedOnly, {"500, 0", "500, 6"}},
        {{}, {"alice.items"}, "", "", kCommittedOnly, {"500, 3", "500, 6", "500, 10"}},
        {{}, {"items", "orders"}, "", "", kCommittedOnly, {"500, 0", "500, 3", "500, 6", "500, 10"}},
        {{"alice"}, {"items"}, "1/2/1997 9:00", "1/2/1997 10:00", kCommittedOnly, {"500, 10"}},
        // Open transactions are listed whatever the end bound and the tables say.
        {{}, {"orders"}, "", "1/2/1997 9:05", kAllTransactions, {"500, 0", "500, 13"}},
        {{"bob"}, {}, "1/2/1997 9:35", "", kAllTransactions, {"500, 13"}},
        {{}, {}, "1/2/1997 9:45", "", kAllTransactions, {}},
    };
    for (const Case& k : cases) {
        ReportRequest r = FileRequest(kReportFile, k.kind);
        r.userNames = k.users;
        r.objectNames = k.tables;
        r.startTime = k.start;
        r.endTime = k.end;
        EXPECT_EQ(TransactionIds(Report(r)), k.ids)
            << "users " << k.users.size() << " tables " << k.tables.size() << " start " << k.start << " end "
            << k.end;
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_P(ReportPassTest, CriteriaThatCannotBeMetRunNoPass)
{
    NewPage(kLogFirst);
    ASSERT_TRUE(Open());
    struct Case {
        std::vector<std::string> users, tables;
        std::string start, end;
        std::string message;
    };
    const Case cases[] = {
        {{"alice", "carol"}, {}, "", "", "carol isn't a valid User Name"},
        {{}, {"dbo.items"}, "", "", "dbo.items isn't a valid Object Name"},
        {{}, {"nothing"}, "", "", "nothing isn't a valid Object Name"},
        {{}, {}, "1/2/1997 10:00", "1/2/1997 10:00", "End date/time must be greater than begin date/time"},
        {{}, {}, "12/31/9999", "", "End date/time must be greater than begin date/time"},
        {{}, {}, "not a time", "", "not a time isn't a valid Time"},
        {{}, {}, "1/2/1997 10", "", "1/2/1997 10 isn't a valid Time"},
        {{}, {"syslogs"}, "", "", "syslogs isn't a user table: a report covers the changes of user tables only"},
        {{}, {}, "", "3/32/1997", "3/32/1997 isn't a valid Time"},
    };
    for (const Case& k : cases) {
        ui.messages.clear();
        ReportRequest r = FileRequest(kReportFile, kCommittedOnly);
        r.userNames = k.users;
        r.objectNames = k.tables;
        r.startTime = k.start;
        r.endTime = k.end;
        r.fileName = (dir_.path() / "never.rpt").string();
        EXPECT_EQ(RunReport(r), 0);
        ASSERT_EQ(ui.messages.size(), 1u) << k.message;
        EXPECT_EQ(ui.messages[0].text, k.message);
        EXPECT_FALSE(std::filesystem::exists(r.fileName)) << "no output was begun";
    }
}

// Row images that do not decode: the transaction is marked (DATA PARSE ERROR in a
// script), the errors are counted from pass to pass, and in log-file mode more than 20
// of them ask whether the file is the wrong one.
// Insind records name rows of data pages, which the pass reads when it meets them: each
// record gets its own row, also when another page comes between two on one page, and a
// page number beyond the database leaves its row empty.
TEST_P(ReportPassTest, InsindsTakeTheirRowsFromThePagesTheyName)
{
    constexpr int32_t kOtherDataPage = 610;
    const int32_t d = kJan2nd1997;
    NewPage(kLogFirst);
    const XactId t = Begin(10, d, T(9, 0, 0), "moves");
    Insind(t, kOrdersDataPage, 1);
    Insind(t, kOrdersDataPage, 0);
    Insind(t, kOtherDataPage, 0);
    Insind(t, kOrdersDataPage, 1);
    Insind(t, 90000, 0);  // past the database
    Insind(t, kOrdersDataPage, 0);
    End(t, d, T(9, 0, 1), 2);
    OrdersPage(kOrdersDataPage, {OrdersRow(Big(), 50, "p0", std::nullopt), OrdersRow(Big(), 51, "p1", "from page")});
    OrdersPage(kOtherDataPage, {OrdersRow(Big(), 60, "q0", "other page")});
    ASSERT_TRUE(Open());
    EXPECT_EQ(Report(FileRequest(kReportFile, kCommittedOnly)),
              "trans_id: 500, 0\ntrans start date time: " + D(9, 0, 0, 0) + "\ntrans\tend date time: " +
                  D(9, 0, 1, 0) + "\ntrans name: moves\nuser: alice\nduration 0:1:0\ntable: audit..orders\n"
                  "insert:\t51\tp1\tfrom page\ninsert:\t50\tp0\t\ninsert:\t60\tq0\tother page\n"
                  "insert:\t51\tp1\tfrom page\ninsert:\t\t\t\nDATA PARSE ERROR: the row above did not decode"
                  "\ninsert:\t50\tp0\t\n\n");
}

// Split by transaction, the walk reads the data pages and hands the shards copies of
// them, the same copy to records that read a page the recent pages still hold: each row
// still comes from the page its record names, whether the page is read again or not,
// after the recent pages and the ring of copies went round, and in rings of every size.
TEST_P(ReportPassTest, SeveralJobsTakeEachInsindsRowFromThePageItNames)
{
    const int32_t d = kJan2nd1997;
    constexpr int kTransactions = 4, kPerLogPage = 20;
    std::vector<int32_t> named;  // the data page of each insind, in log order
    for (int i = 0; i < 40; ++i)
        named.push_back(700 + i % 3);  // three pages in turn: kept
    // Each once between reads of 700, kept: the recent pages and the ring of copies go
    // round, while the records of one log page hold the copy of 700.
    for (int i = 0; i < 300; ++i)
        named.push_back(i % 2 ? 800 + i / 2 : 700);
    for (int i = 0; i < 40; ++i)
        named.push_back(i % 2 ? 700 + i % 3 : 800 + i);  // read again
    NewPage(kLogFirst);
    std::vector<XactId> xacts;
    for (int k = 0; k < kTransactions; ++k)
        xacts.push_back(Begin(10, d, T(9, 0, k), "t" + std::to_string(k)));
    std::vector<std::string> inserts(kTransactions);  // each transaction's, as written
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (i > 0 && i % kPerLogPage == 0)
            NewPage(kLogFirst + static_cast<int32_t>(i / kPerLogPage));
        const auto row = static_cast<int16_t>(i % 2);
        Insind(xacts[i % kTransactions], named[i], row);
        inserts[i % kTransactions] += "insert:\t" + std::to_string(named[i] * 2 + row) + "\tc" +
                                      std::to_string(named[i]) + "\t\n";
    }
    for (int k = 0; k < kTransactions; ++k)
        End(xacts[k], d, T(9, 1, k), 2);
    for (int32_t page : std::set<int32_t>(named.begin(), named.end()))
        OrdersPage(page, {OrdersRow(Big(), page * 2, "c" + std::to_string(page), std::nullopt),
                          OrdersRow(Big(), page * 2 + 1, "c" + std::to_string(page), std::nullopt)});
    ASSERT_TRUE(Open());

    const PassOutcome one = RunPassOn(FileRequest(kReportFile, kCommittedOnly), 1, dir_.path() / "one.txt", ui);
    ASSERT_EQ(one.result, 1) << one;
    for (int k = 0; k < kTransactions; ++k) {
        const std::string name = "trans name: t" + std::to_string(k) + "\n";
        const std::size_t at = one.text.find(name);
        ASSERT_NE(at, std::string::npos) << one;
        const std::size_t rows = one.text.find("table: audit..orders\n", at) + 21;
        EXPECT_EQ(one.text.substr(rows, one.text.find("\n\n", rows) + 1 - rows), inserts[k]) << name;
    }
    for (const JobsCase& jobs : kSeveralJobs) {
        SCOPED_TRACE(jobs.name);
        EXPECT_EQ(RunPassOn(FileRequest(kReportFile, kCommittedOnly), jobs, dir_.path() / "several.txt", ui), one);
    }
}

TEST_P(ReportPassTest, RowsThatDoNotDecode)
{
    const int32_t d = kJan2nd1997;
    NewPage(kLogFirst);
    const XactId t = Begin(10, d, T(9, 0, 0), "bad_rows");
    for (int i = 0; i < 22; ++i)
        Change(4, t, kOrders, BadOrdersRow(Big()));
    End(t, d, T(9, 0, 1), 2);
    const XactId good = Begin(11, d, T(9, 1, 0), "good");
    Change(4, good, kOrders, OrdersRow(Big(), 4, "ok", std::nullopt));
    End(good, d, T(9, 1, 1), 2);
    ASSERT_TRUE(Open());

    const std::string goodUndo = "begin transaction UNDO500_24\n/*trans name: good\tuser: bob*/\n"
                                 "delete audit..orders\nwhere\nid = 4\nAND\ncode = \"ok\"\ncommit transaction\ngo\n\n";
    ReportPassState().parseErrors = 0;
    EXPECT_EQ(Report(FileRequest(kReportSqlFile, kCommittedOnly)),
              "/* transaction: 500_0 : DATA PARSE ERROR */\n" + goodUndo);
    EXPECT_TRUE(ui.messages.empty()) << "no question outside log-file mode";
    EXPECT_EQ(ReportPassState().parseErrors, 22);
    Report(FileRequest(kReportFile, kCommittedOnly));
    EXPECT_EQ(ReportPassState().parseErrors, 44) << "the count survives from pass to pass";

    LogFile().mode = true;  // a dump file without the log's pages: they come from the server
    CurrentPage().firstLogPage = kLogFirst;
    ReportPassState().parseErrors = 0;
    EXPECT_EQ(Report(FileRequest(kReportSqlFile, kCommittedOnly)),
              "/* transaction: 500_0 : DATA PARSE ERROR */\n" + goodUndo);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kParseErrorQuestion);
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(ReportPassState().parseErrors, 1) << "OK set the count back to 0 at the 21st error";

    ui.messages.clear();
    ui.answers.push_back(MsgAnswer::Cancel);
    ReportPassState().parseErrors = 0;
    EXPECT_EQ(Report(FileRequest(kReportSqlFile, kCommittedOnly), 3), "");
    EXPECT_EQ(ui.messages.size(), 1u);
    LogFile().mode = false;
}

// On several threads the rows that do not decode are counted where one thread counts
// them, row by row: cancelled at the 21st, the pass has written what ended before that
// row and nothing that ended after it, though another transaction ends before the one
// whose rows did not decode.
TEST_P(ReportPassTest, SeveralJobsStopAtTheQuestionWhereOneThreadAsksIt)
{
    const int32_t d = kJan2nd1997;
    NewPage(kLogFirst);
    const XactId bad = Begin(10, d, T(9, 0, 0), "bad_rows");
    const XactId first = Begin(11, d, T(9, 0, 1), "first");
    Change(4, first, kOrders, OrdersRow(Big(), 1, "a", std::nullopt));
    for (int i = 0; i < 10; ++i)
        Change(4, bad, kOrders, BadOrdersRow(Big()));
    End(first, d, T(9, 0, 2), 2);
    const XactId second = Begin(11, d, T(9, 1, 0), "second");
    Change(4, second, kOrders, OrdersRow(Big(), 2, "b", std::nullopt));
    for (int i = 0; i < 12; ++i)
        Change(4, bad, kOrders, BadOrdersRow(Big()));
    End(second, d, T(9, 1, 1), 2);
    End(bad, d, T(9, 1, 2), 2);
    ASSERT_TRUE(Open());
    LogFile().mode = true;  // the question is asked over a dump file
    CurrentPage().firstLogPage = kLogFirst;
    std::vector<JobsCase> cases{{"jobs 1", 1, ShardRings{}}};
    cases.insert(cases.end(), std::begin(kSeveralJobs), std::end(kSeveralJobs));
    PassOutcome one;
    for (const JobsCase& jobs : cases) {
        SCOPED_TRACE(jobs.name);
        ReportPassState().parseErrors = 0;
        ui.answers.push_back(MsgAnswer::Cancel);
        const PassOutcome outcome =
            RunPassOn(FileRequest(kReportFile, kCommittedOnly), jobs, dir_.path() / "out.txt", ui);
        EXPECT_EQ(outcome.result, 3);
        EXPECT_NE(outcome.text.find("trans name: first\n"), std::string::npos) << outcome;
        EXPECT_EQ(outcome.text.find("second"), std::string::npos) << outcome;
        EXPECT_EQ(outcome.messages, std::vector<std::string>{": " + std::string(kParseErrorQuestion)});
        if (jobs.jobs == 1)
            one = outcome;
        else
            EXPECT_EQ(outcome, one);
    }
    LogFile().mode = false;
}

TEST_P(ReportPassTest, BadRecordsAreReportedAndThePassGoesOn)
{
    const int32_t d = kJan2nd1997;
    NewPage(kLogFirst);
    const XactId t = Begin(10, d, T(9, 0, 0), "t");
    Last().EmptySlot();
    const int wrong = Change(4, t, kOrders, OrdersRow(Big(), 5, "five", std::nullopt));
    Last().page.Put1(wrong + 1, 40);  // the row number byte names another slot
    End(t, d, T(9, 0, 1), 2);
    ASSERT_TRUE(Open());
    EXPECT_EQ(TransactionIds(Report(FileRequest(kReportFile, kCommittedOnly))), std::vector<std::string>{"500, 0"});
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Bad rowpointer on page\n");
    EXPECT_EQ(ui.messages[1].text, "Bad number on page\n");
    EXPECT_EQ(ui.messages[1].caption, "Tessarok Error");
}

// The assembly reads no field of the kinds it ignores: an alloc or a modify record whose
// fields would run past the end of the page is no bad record for it, while an insert
// of that kind is.
TEST_P(ReportPassTest, KindsTheAssemblyIgnoresAreNotReadPastTheirHeader)
{
    const int32_t d = kJan2nd1997;
    // A header of the kind at the offset, naming its slot and the transaction.
    auto header = [](LogPageWriter& w, int at, uint8_t type, XactId x) {
        w.page.Put1(at + 1, static_cast<uint8_t>(w.slots));
        w.AddSlot(at);
        w.page.Put1(at + 2, type);
        w.page.Put4(at + 4, static_cast<uint32_t>(x.page));
        w.page.Put2(at + 8, static_cast<uint16_t>(x.row));
        w.page.Put2(at + 12, 100);
    };
    NewPage(kLogFirst);
    const XactId t = Begin(10, d, T(9, 0, 0), "t");
    Change(4, t, kOrders, OrdersRow(Big(), 5, "five", std::nullopt));
    End(t, d, T(9, 0, 1), 2);
    // At the end of the page: an alloc (its OAM page at +80) and a modify (its new
    // timestamp at +40 .. +43), both running past byte 2047.
    header(Last(), 1970, 13, t);
    header(Last(), 2006, 9, t);
    // On the next page an insert whose fields run past the page: a bad record.
    NewPage(480);
    header(Last(), 2010, 4, t);
    ASSERT_TRUE(Open());
    EXPECT_EQ(TransactionIds(Report(FileRequest(kReportFile, kCommittedOnly))), std::vector<std::string>{"500, 0"});
    ASSERT_EQ(ui.messages.size(), 1u) << ui.messages[0].text;
    EXPECT_EQ(ui.messages[0].text, "Bad log record on page 480, row 0: its fields leave the page\n");
}

TEST_P(ReportPassTest, LogChainsThatGoAstray)
{
    const int32_t d = kJan2nd1997;
    struct Case {
        const char* name;
        int32_t secondPageObject;
        int32_t secondPageNext;
        int result;
        std::vector<std::string> ids;
        std::string message;
    };
    const Case cases[] = {
        {"loop", 8, kLogFirst, 0, {"500, 0", "480, 0"},
         "The log page chain comes back to page 500.\nThe report stops here.\n"},
        {"non-log page", kOrders, 470, 1, {"500, 0", "470, 0"}, "Non-log page found in log page chain\n"},
        {"unreadable page", 8, 5000, 0, {"500, 0", "480, 0"}, "Failed to read page 5000\nThe report stops here.\n"},
    };
    for (const Case& c : cases) {
        CloseConnection();
        ResetProgramState();
        SetUi(&ui);
        SetExitHook([](int code) { throw ProgramExit{code}; });
        AllocateSharedBlock();
        if (Server().microsoft)
            CurrentProfile().WriteString("DBMS", "Vendor", "Microsoft");
        ui.messages.clear();
        pages_.clear();
        numbers_.clear();
        image_->Execute("audit", "DELETE FROM pages");
        for (int32_t page : {kLogFirst, 480, 470}) {
            NewPage(page);
            const XactId t = Begin(10, d, T(9, 0, 0), "t");
            Change(4, t, kOrders, OrdersRow(Big(), page, "p", std::nullopt));
            End(t, d, T(9, 0, 1), 2);
        }
        pages_[1].page.Put4(12, static_cast<uint32_t>(c.secondPageObject));
        pages_[1].page.Put4(4, static_cast<uint32_t>(c.secondPageNext));
        ASSERT_TRUE(Open()) << c.name;
        ReportRequest r = FileRequest(kReportFile, kCommittedOnly);
        EXPECT_EQ(TransactionIds(Report(r, c.result)), c.ids) << c.name;
        ASSERT_EQ(ui.messages.size(), 1u) << c.name;
        EXPECT_EQ(ui.messages[0].text, c.message);
    }
}

// An output that cannot be written stops the pass with a clear message and result 0,
// never a report that looks finished.
TEST_P(ReportPassTest, OutputThatCannotBeWrittenStopsThePass)
{
    const int32_t d = kJan2nd1997;
    int32_t page = kLogFirst;
    for (int p = 0; p < 12; ++p, ++page) {
        NewPage(page);
        for (int i = 0; i < 8; ++i) {
            const XactId t = Begin(10, d, T(9, p, i), "a_transaction_with_a_long_name_to_fill_the_file");
            Change(4, t, kOrders, OrdersRow(Big(), i, "row", "a note that takes room"));
            End(t, d, T(9, p, i, 500), 2);
        }
    }
    ASSERT_TRUE(Open());
    ReportRequest r = FileRequest(kReportFile, kCommittedOnly);
    r.fileName = "/dev/full";
    const long before = ui.pumps;
    EXPECT_EQ(RunReport(r), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "Writing /dev/full failed: No space left on device\nThe output is incomplete.\n");
    EXPECT_LT(ui.pumps - before, 12) << "the pass stopped at the failure, not at the end of the log";
}

// The filtered log listing (Report > Syslogs) with the "View filtered log" preference on
// and off, written out line by line.
TEST_P(ReportPassTest, FilteredListingWithThePreferenceOnAndOff)
{
    const int32_t d = kJan2nd1997;
    LogPageWriter& w = NewPage(kLogFirst);
    auto alloc = [&](XactId x) {
        const int at = w.Record(13, x.page, x.row, 84);
        w.page.Put4(at + 16, 601);
        w.page.Put4(at + 28, kOrders);
        w.page.Put4(at + 32, 0x1f);
        w.page.Put4(at + 80, 610);
    };
    alloc(XactId{kLogFirst, 0});                                    // 0: before any begin
    w.Record(10, kLogFirst, 1, 20);                                  // 1: noop
    const XactId t1 = Begin(10, d, T(9, 0, 0), "t_one");             // 2
    Change(4, t1, kOrders, OrdersRow(Big(), 1, "a", std::nullopt));  // 3
    w.Record(10, t1.page, t1.row, 20);                               // 4: noop
    Change(4, t1, kSysobjects, OrdersRow(Big(), 2, "s", "sys"));     // 5: a system table
    const int ckpt = w.Record(17, kLogFirst, 6, 28);                 // 6: checkpoint at 9:00:30
    w.Date(ckpt + 20, d, T(9, 0, 30));
    alloc(t1);                                                       // 7
    Change(9, t1, kOrders, OrdersRow(Big(), 1, "a", std::nullopt));  // 8: modify
    End(t1, d, T(9, 1, 0), 2);                                       // 9
    const XactId t2 = Begin(11, d, T(9, 2, 0), "t_two");             // 10
    Change(5, t2, kItems, ItemsRow(Big(), 3, {}));                   // 11
    End(t2, d, T(10, 0, 0), 0);                                      // 12: after the end bound
    const XactId t3 = Begin(1, d, T(9, 3, 0), "t_three");            // 13
    Change(4, t3, kItems, ItemsRow(Big(), 4, {}));                   // 14
    End(t3, d, T(9, 4, 0), 0);                                       // 15
    ASSERT_TRUE(Open());

    const std::string ts = "\t\t\told ts=0 64 new ts=0 65";
    const std::string ckptDate = Server().microsoft ? "" : D(9, 0, 30, 0);
    auto line = [](int slot, const char* xact, const char* type) {
        char text[64];
        std::snprintf(text, sizeof text, "\n%2d\t( 500, %s)\t%s\t", slot, xact, type);
        return std::string(text);
    };
    const std::string begin1 = line(2, "02", "beginxact") + "t_one\t" + D(9, 0, 0, 0) +
                               "\talice\tmisc: spid=22 suid=10 uid= 3";
    const std::string insert1 = line(3, "02", "insert") + "orders" + ts;
    const std::string checkpoint = line(6, "06", "checkpoint") + "\t" + ckptDate;
    const std::string modify = line(8, "02", "modify") + "orders" + ts;
    const std::string end1 = line(9, "02", "endxact") + "\t" + D(9, 1, 0, 0) + "\tcommitted ";
    const std::string block3 = line(13, "13", "beginxact") + "t_three\t" + D(9, 3, 0, 0) +
                               "\tsa\tmisc: spid=33 suid= 1 uid= 1" + line(14, "13", "insert") + "items" + ts +
                               line(15, "13", "endxact") + "\t" + D(9, 4, 0, 0) + "\taborted";
    const std::string on = begin1 + insert1 + checkpoint + modify + end1 + block3;
    const std::string off = line(1, "01", "noop") + begin1 + insert1 + line(4, "02", "noop") + checkpoint +
                            line(7, "02", "alloc") + "orders\t\t\tpage: 601 oampg 610 ts = 1f" + modify + end1 +
                            block3;

    ReportRequest r = FileRequest(kReportFile, kAllTransactions);
    r.listing = true;
    r.endTime = "1/2/1997 9:30";
    // The other criteria choose blocks: t_three alone is sa's, the only one after 9:02:30
    // and, with t_two past the end bound, the only one that changed items.
    Preferences().filteredView = 1;
    for (auto criterion : {&ReportRequest::userNames, &ReportRequest::objectNames}) {
        ReportRequest only = r;
        only.*criterion = {criterion == &ReportRequest::userNames ? "sa" : "items"};
        EXPECT_EQ(Report(only), block3);
    }
    ReportRequest later = r;
    later.startTime = "1/2/1997 9:02:30";
    EXPECT_EQ(Report(later), block3);

    for (int filtered : {1, 0}) {
        Preferences().filteredView = filtered;
        EXPECT_EQ(Report(r), filtered ? on : off) << "preference " << filtered;
        ReportRequest screen = r;
        screen.outputKind = kReportScreen;
        EXPECT_EQ(RunReport(screen), 1);
        EXPECT_EQ(WithoutCr(ui.shownText), (filtered ? on : off) + "\n#Open:\n") << "preference " << filtered;
    }
    EXPECT_TRUE(ui.messages.empty());
}

// Memory that runs out while a transaction's rows are kept: the transaction is dropped,
// the message asks for more filters, and the pass stops; what was written stays.
TEST_P(ReportPassTest, OutOfMemoryWhileKeepingRowsDropsTheTransactionAndStops)
{
    const int32_t d = kJan2nd1997;
    int32_t page = kLogFirst;
    NewPage(page);
    // A record of `length` bytes fits on the last page, or a new page follows.
    auto room = [&](int length) {
        if (Last().next + length > kPageSize - 2 * (Last().slots + 1) - 4)
            NewPage(++page);
    };
    const XactId t0 = Begin(10, d, T(9, 0, 0), "before");
    Change(4, t0, kOrders, OrdersRow(Big(), 1, "a", std::nullopt));
    End(t0, d, T(9, 0, 1), 2);
    const XactId big = Begin(11, d, T(9, 1, 0), "big");
    for (int i = 0; i < 2100; ++i) {
        room(64);
        Change(4, big, kOrders, OrdersRow(Big(), i, "r", std::nullopt));
    }
    room(64);
    End(big, d, T(9, 2, 0), 2);
    room(120);
    const XactId t2 = Begin(1, d, T(9, 3, 0), "after");
    room(64);
    Change(4, t2, kOrders, OrdersRow(Big(), 2, "b", std::nullopt));
    room(64);
    End(t2, d, T(9, 3, 1), 2);
    ASSERT_TRUE(Open());

    ReportRequest r = FileRequest(kReportFile, kCommittedOnly);
    std::string written;
    {
        // The transaction's list of 2100 rows needs a block of more than 64 KiB; nothing
        // else in the pass does.
        failing_allocation::Scope scope(64 * 1024);
        written = Report(r, 3);
        EXPECT_GE(failing_allocation::Refused(), 1);
    }
    EXPECT_EQ(TransactionIds(written), std::vector<std::string>{"500, 0"});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kOutOfMemoryText);
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(Transactions().empty());
    EXPECT_FALSE(ReportPassState().outOfMemory);

    const std::string all = Report(r);
    EXPECT_EQ(TransactionIds(all), (std::vector<std::string>{"500, 0", "500, 3", std::to_string(page) + ", " +
                                                                              std::to_string(t2.row)}));
    EXPECT_NE(all.find("insert:\t2099\tr\t\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, ReportPassTest, ::testing::ValuesIn(kServerKinds), ServerName);

}  // namespace
}  // namespace report_test
