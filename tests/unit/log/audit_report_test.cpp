// The audit report's layouts (report file, text pane, unclosed block) and durations,
// compared with texts written out here. Dates are FreeTDS's ("Jan  2 1997 10:00:00:000AM")
// on a Sybase server and the program's own on a Microsoft server, alike by the library's
// route and by the own (server/log_dates.h); each connection's dates take its own route.
#include "log/audit_report.h"
#include "log/log_listing.h"
#include "log/output_file.h"
#include "log/report_criteria.h"
#include "log/screen_output.h"
#include "server/log_dates.h"
#include "base/document.h"
#include "unit/log/report_test_support.h"
#include "unit/server/variant_library.h"

#include <gtest/gtest.h>

namespace report_test {
namespace {

// Holds two tables and a sample transaction over them, and the means to write it to a file and to
// repeat a check on both date routes.
class AuditReportTest : public LibraryTest {
protected:
    std::shared_ptr<const cDbObject> orders = Table("orders", 700, {{"id", 56, 4, 2}, {"code", 47, 6, 6}});
    std::shared_ptr<const cDbObject> items = Table("items", 800, {{"qty", 52, 2, 2}});

    // 1997-01-02 10:00:00.000 to 10:00:02.500; orders: insert, delete; items: insert.
    cXact Sample(char status, int16_t code = 0) const
    {
        cXact x(1234, 5);
        x.startDate = kJan2nd1997;
        // The two times lie 2.5 seconds apart, which the expected texts show as a duration of
        // 0:2:500.
        x.startTime = Ticks(10, 0, 0, 0);
        x.endDate = kJan2nd1997;
        x.endTime = Ticks(10, 0, 2, 500);
        x.user = "alice";
        x.name = "upd_orders";
        x.status = status;
        x.statusCode = code;
        cAffectedTable& o = x.tables.FindOrAppend(700, "orders");
        o.mods.Append(Mod('I', orders, {"1001\twidget"}));
        // The deleted row has nothing after its tab, so the expected line ends in "17\t": an empty
        // last column must keep its separator.
        o.mods.Append(Mod('D', orders, {"17\t"}));
        x.tables.FindOrAppend(800, "items").mods.Append(Mod('I', items, {"3"}));
        return x;
    }

    std::string Written(const cXact& x, int kind)
    {
        // Each call uses the same file name, so a transaction that should write nothing gives ""
        // only if Create starts the file empty.
        auto file = cOutputFile::Create(File("report.rpt").string());
        EXPECT_TRUE(file);
        // The write has to succeed even where a transaction is left out of the report; leaving it
        // out is not a failure.
        EXPECT_TRUE(WriteReportTransaction(*file, x, kReportFile, kind));
        // The file is closed before it is read back, so that no text is still waiting in a buffer.
        EXPECT_TRUE(file->Close());
        return Slurp(File("report.rpt"));
    }

    // The checks with the library's dates (no route decided), then with the own (the route
    // decided, and proven, for the connection).
    template <typename Check>
    void OnBothRoutes(Check check)
    {
        {
            // This pass has to come first, because the decision made below stays in force for the
            // connection. The inner braces end its trace, so failures of the second pass do not
            // carry both labels.
            SCOPED_TRACE("the library's dates");
            ASSERT_FALSE(OwnDates(Connection()));
            check();
        }
        SCOPED_TRACE("the own dates");
        DecideDateRoute(Connection());
        ASSERT_TRUE(OwnDates(Connection()));
        check();
    }
};

// There is no newline after the duration, since either a status line or the first table follows
// and each brings its own.
const char kHead[] =
    "trans_id: 1234, 5\n"
    "trans start date time: Jan  2 1997 10:00:00:000AM\n"
    "trans\tend date time: Jan  2 1997 10:00:02:500AM\n"
    "trans name: upd_orders\n"
    "user: alice\n"
    "duration 0:2:500";
const char kTables[] =
    "\ntable: sales..orders"
    "\ninsert:\t1001\twidget"
    "\ndelete:\t17\t"
    "\ntable: sales..items"
    "\ninsert:\t3"
    "\n\n";

TEST_F(AuditReportTest, ReportFileByStatusAndTransactionKind)
{
    struct Case {
        char status;
        int16_t code;
        int kind;
        std::string expected;
    };
    // With kCommittedOnly a committed transaction has no status line and the others write nothing.
    // With kAllTransactions every status is written and named, and the code shows only for an
    // outcome that is not recognized.
    const Case cases[] = {
        {'C', 0, kCommittedOnly, std::string(kHead) + kTables},
        {'C', 0, kAllTransactions, std::string(kHead) + "\nStatus: Committed" + kTables},
        {'R', 0, kCommittedOnly, ""},
        {'R', 0, kAllTransactions, std::string(kHead) + "\nStatus: Rolled Back" + kTables},
        {'X', 7, kCommittedOnly, ""},
        {'X', 7, kAllTransactions, std::string(kHead) + "\nStatus: Unrecognized Outcome. Status Code 7" + kTables},
    };
    OnBothRoutes([&] {
        for (const Case& c : cases)
            EXPECT_EQ(Written(Sample(c.status, c.code), c.kind), c.expected) << c.status << " kind " << c.kind;
    });
}

TEST_F(AuditReportTest, OpenTransactionHasNoEndAndNothingAfterDuration)
{
    cXact x = Sample('B');
    x.endDate = 0;
    x.endTime = 0;
    // The end date and the duration stay empty, but their labels remain, and the status line and
    // the tables still follow.
    EXPECT_EQ(Written(x, kAllTransactions),
              "trans_id: 1234, 5\n"
              "trans start date time: Jan  2 1997 10:00:00:000AM\n"
              "trans\tend date time: \n"
              "trans name: upd_orders\n"
              "user: alice\n"
              "duration \nStatus: Missing End Tran" +
                  std::string(kTables));
}

TEST_F(AuditReportTest, MicrosoftDatesInTheProgramsOwnForm)
{
    ServerConnection().serverIsMicrosoft = true;
    cXact x = Sample('C');
    // Five past midnight has to read 12:05 AM and 13:05 has to read 1:05 PM. The day stands
    // without the padding of the Sybase form, "Jan 2" and not "Jan  2".
    x.startTime = Ticks(0, 5, 0, 0);
    x.endDate = kJan2nd1997 + 1;
    x.endTime = Ticks(13, 5, 0, 10);
    OnBothRoutes([&] {
        const std::string text = Written(x, kCommittedOnly);
        EXPECT_EQ(text.substr(0, text.find("trans name")),
                  "trans_id: 1234, 5\n"
                  "trans start date time: Jan 2 1997 12:05:00:000AM\n"
                  "trans\tend date time: Jan 3 1997 1:05:00:010PM\n");
        // From 0:05 on one day to 13:05 on the next is 37 hours, too long to be written as a time.
        EXPECT_NE(text.find("\nduration more than a day\n"), std::string::npos) << text;
    });
}

TEST_F(AuditReportTest, Durations)
{
    struct Case {
        int32_t startDay, startTicks, endDay, endTicks;
        const char* expected;
    };
    const int32_t d = kJan2nd1997;
    // Fields are not padded, and the hours are left out when zero, so "0:0:10" is ten
    // milliseconds. From 10:30 to 11:29:59.990 the hour number changes but less than an hour
    // passes. A span of 24 hours and 10 ms is still written out, while 25 hours is "more than a
    // day"; crossing midnight alone does not make it a day.
    const Case cases[] = {
        {d, Ticks(23, 59, 59, 0), d + 1, Ticks(0, 0, 1, 500), "0:2:500"},
        {d, Ticks(10, 0, 0, 0), d, Ticks(12, 30, 15, 250), "2:30:15:250"},
        {d, Ticks(10, 0, 0, 0), d + 1, Ticks(12, 0, 0, 0), "more than a day"},
        {d, Ticks(10, 0, 0, 0), d + 1, Ticks(10, 0, 0, 0), "24:0:0:0"},
        {d, Ticks(10, 0, 0, 0), d + 1, Ticks(10, 0, 0, 10), "24:0:0:10"},
        {d, Ticks(10, 0, 0, 0), d + 1, Ticks(11, 0, 0, 0), "more than a day"},
        {d, Ticks(10, 0, 0, 0), d, Ticks(9, 59, 59, 990), "end before start"},
        {d, Ticks(10, 0, 0, 0), d, Ticks(10, 0, 0, 0), "0:0:0"},
        {d, Ticks(10, 59, 59, 990), d, Ticks(11, 0, 0, 0), "0:0:10"},
        {d, Ticks(10, 30, 0, 0), d, Ticks(11, 29, 59, 990), "59:59:990"},
    };
    OnBothRoutes([&] {
        for (const Case& c : cases)
            EXPECT_EQ(Duration(Connection(), {c.startDay, c.startTicks}, {c.endDay, c.endTicks}), c.expected)
                << c.expected;
    });
}

TEST(DurationWithoutLibraryTest, DatesThatCannotBeCrackedGiveInvalid)
{
    // No fixture prepares the program state here, so the test resets it itself.
    ResetProgramState();
    // The start lies before the end on the same day, so "invalid" comes from the dates not being
    // cracked and not from their order.
    EXPECT_EQ(Duration(nullptr, {kJan2nd1997, 0}, {kJan2nd1997, 300}), "invalid");
}

// The variant library (unit/server/variant_library.h) gives other texts and milliseconds
// of half a second for dates of 1977, a year the probe set does not hold: proven all the
// same, it leaves the dates and durations of a connection the route is decided for to the
// own path, those of another to its own.
class LogDatesByConnectionTest : public CoreTest {
protected:
    VariantLibrary variant;
};

TEST_F(LogDatesByConnectionTest, EachConnectionsDatesTakeItsRoute)
{
    // The library's text for these dates says 1976 in place of 1977, and its cracked milliseconds
    // say 400 in place of 500. Either change tells the library's route from the own one.
    variant.Set(61, "1977", "1976");
    variant.SetCrack(10, 500, 400);
    variant.CrackYear(1977);
    // Both variables have to be set before the library is asked for its version below. The
    // Microsoft one names a missing library, which leaves the variant as the one to load.
    ScopedEnv sybaseSlot("TESSAROK_SYBDB", variant.Path());
    ScopedEnv microsoftSlot("TESSAROK_NTWDB", std::string(kMissingLibrary));
    ASSERT_NE(GetLibraryVersion(), nullptr);
    // These are only two distinct values to tell connections apart; no connection stands behind
    // them.
    DBPROCESS* const first = reinterpret_cast<DBPROCESS*>(uintptr_t{0x1000});
    DBPROCESS* const second = reinterpret_cast<DBPROCESS*>(uintptr_t{0x2000});
    // Days are counted from 1 January 1900: 77 years with 19 leap days make 28124 for 1 January
    // 1977, and 165 more reach 15 June.
    const int32_t june15th1977 = 28289;
    const dblib::DateTime start{june15th1977, Ticks(10, 0, 0, 0)};
    const dblib::DateTime end{june15th1977, Ticks(10, 0, 2, 500)};
    struct Expected {
        const char* text;
        const char* microsoftText;
        const char* duration;
    };
    const Expected own{"Jun 15 1977 10:00:02:500AM", "Jun 15 1977 10:00:02:500AM", "0:2:500"};
    // The Sybase form takes the library's text, hence 1976. The Microsoft form and the duration
    // are built from the cracked parts, hence the right year but 400 ms.
    const Expected library{"Jun 15 1976 10:00:02:500AM", "Jun 15 1977 10:00:02:400AM", "0:2:400"};
    auto check = [&](DBPROCESS* connection, const Expected& e) {
        EXPECT_EQ(FormatLogDate(connection, end, false), e.text);
        EXPECT_EQ(FormatLogDate(connection, end, true), e.microsoftText);
        EXPECT_EQ(Duration(connection, start, end), e.duration);
    };
    check(first, library);
    check(second, library);
    // Deciding for the second connection must leave the first on the library's route.
    DecideDateRoute(second);
    ASSERT_TRUE(OwnDates(second));
    check(second, own);
    check(first, library);
    DecideDateRoute(first);
    ASSERT_TRUE(OwnDates(first));
    check(first, own);
    // The decision holds for one connection at a time: deciding for the first puts the second back
    // on the library's route.
    check(second, library);
}

TEST_F(AuditReportTest, ScreenLayoutByStatusAndTransactionKind)
{
    // Unlike the report file, the pane has no end date and names a table without its database.
    const std::string line = "1234, 5\tupd_orders\talice\t0:2:500\tJan  2 1997 10:00:00:000AM\n"
                             "\n\ttable: orders \t"
                             "\ninsert:\t1001\twidget"
                             "\ndelete:\t17\t"
                             "\n\ttable: items \t"
                             "\ninsert:\t3"
                             "\n";
    struct Case {
        char status;
        int kind;
        std::string expected;
    };
    // A committed transaction has no status line here even with kAllTransactions; for the others
    // it comes before the transaction's line. The code 4 is given to every sample but shows only
    // for 'X'.
    const Case cases[] = {
        {'C', kCommittedOnly, line},
        {'C', kAllTransactions, line},
        {'R', kCommittedOnly, ""},
        {'R', kAllTransactions, "Status: Rolled Back\n" + line},
        {'X', kAllTransactions, "Status: Unrecognized Outcome. Status code 4\n" + line},
    };
    for (const Case& c : cases) {
        // The body is emptied for each case because the writer adds to the text already there.
        Document().body.clear();
        EXPECT_EQ(WriteScreenTransaction(Sample(c.status, 4), c.kind), 1);
        EXPECT_EQ(WithoutCr(Document().body), c.expected) << c.status << " kind " << c.kind;
    }
    cXact open = Sample('B');
    // With no end the duration field is empty, which leaves two tabs side by side after the user.
    open.endDate = open.endTime = 0;
    Document().body.clear();
    EXPECT_EQ(WriteScreenTransaction(open, kAllTransactions), 1);
    const std::string head = "Status: Missing End Tran\n1234, 5\tupd_orders\talice\t\tJan  2 1997 10:00:00:000AM\n";
    EXPECT_EQ(WithoutCr(Document().body).substr(0, head.size()), head);
}

// Records the pane's text each time the report asks whether to clear it.
class PaneRecorder : public ScriptedUi {
public:
    MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon) override
    {
        // Other message boxes are not recorded. The text is taken before the answer is given,
        // while the full pane still stands.
        if (text == kScreenFullQuestion)
            panes.push_back(WithoutCr(shownText));
        return ScriptedUi::MessageBox(text, caption, buttons, icon);
    }
    std::vector<std::string> panes;
};

// A full text pane: the question, and on OK the text that did not fit comes first in
// the cleared pane, so that the panes shown one after the other hold the whole report.
TEST_F(AuditReportTest, FullPaneLosesNoTextWhenTheUserGoesOn)
{
    constexpr std::size_t kBodyLimit = 31767;  // the text pane's old limit, set as a profile would
    Preferences().textLimit = kBodyLimit;
    cXact x = Sample('C');
    std::string expected = "1234, 5\tupd_orders\talice\t0:2:500\tJan  2 1997 10:00:00:000AM\n"
                           "\n\ttable: orders \t\ninsert:\t1001\twidget\ndelete:\t17\t"
                           "\n\ttable: items \t\ninsert:\t3"
                           "\n\ttable: big \t";
    cAffectedTable& big = x.tables.FindOrAppend(900, "big");
    // Each row takes about 106 characters with its "insert:" label, so the 400 rows come to some
    // 42000.
    for (int i = 0; i < 400; ++i) {
        const std::string row = "row " + std::to_string(i) + std::string(90, 'v');
        big.mods.Append(Mod('I', orders, {row}));
        expected += "\ninsert:\t" + row;
    }
    expected += "\n";

    for (bool cancel : {false, true}) {
        PaneRecorder recorder;
        SetUi(&recorder);
        if (cancel)
            recorder.answers.push_back(MsgAnswer::Cancel);
        // Only 5000 characters are left free, so the first question comes early. Those and one
        // whole pane hold under 37000 characters, so a second question has to follow.
        const std::string before(kBodyLimit - 5000, 'p');
        Document().body = before;
        ScreenReset();

        const int result = WriteScreenTransaction(x, kCommittedOnly);
        ASSERT_FALSE(recorder.panes.empty());
        ASSERT_EQ(recorder.panes.front().substr(0, before.size()), before);
        // On Cancel the writer returns 3 instead of 1 and asks no more.
        if (cancel) {
            EXPECT_EQ(result, 3);
            EXPECT_EQ(recorder.panes.size(), 1u) << "Cancel stops at once";
            EXPECT_EQ(WithoutCr(Document().body), recorder.panes.front()) << "the pane keeps what it shows";
            continue;
        }
        EXPECT_EQ(result, 1);
        ASSERT_GE(recorder.panes.size(), 2u) << "about 40000 characters fill the pane twice";
        // The panes recorded at each question and the text left in the body, put end to end, have
        // to give the earlier text and then the whole report.
        std::string all;
        for (const std::string& pane : recorder.panes)
            all += pane;
        all += WithoutCr(Document().body);
        EXPECT_EQ(all.size(), before.size() + expected.size());
        EXPECT_TRUE(all.substr(before.size()) == expected) << "text was lost or doubled at a full pane";
        // WithoutCr took one character from each line end, so the newlines are counted again to
        // get the size the limit applies to.
        for (const std::string& pane : recorder.panes)
            EXPECT_LE(pane.size() + std::count(pane.begin(), pane.end(), '\n'), kBodyLimit);
    }
    // The recorders lived only inside the loop, so the fixture's own interface is put back before
    // anything else asks for one.
    SetUi(&ui);
}

TEST_F(AuditReportTest, UnclosedBlockOnlyWhenTransactionsAreOpen)
{
    // With no open transactions the call succeeds and writes nothing, not even the heading lines.
    cXactArray xacts;
    {
        auto file = cOutputFile::Create(File("none.rpt").string());
        ASSERT_TRUE(WriteUnclosed(xacts, *file, kReportFile));
        ASSERT_TRUE(file->Close());
        EXPECT_EQ(Slurp(File("none.rpt")), "");
    }
    // Page 90 goes in before page 12, while the expected text has 12 first: the block is in page
    // order, not in order of insertion.
    for (auto [page, row] : {std::pair<int32_t, int16_t>{90, 4}, {12, 7}}) {
        auto x = std::make_unique<cXact>(page, row);
        // Only the start day is set. The start time shows as midnight, the end stays empty and the
        // transaction counts as open.
        x->startDate = kJan2nd1997;
        x->user = "bob";
        x->name = "t";
        xacts.Insert(std::move(x));
    }
    auto file = cOutputFile::Create(File("open.rpt").string());
    ASSERT_TRUE(WriteUnclosed(xacts, *file, kReportFile));
    ASSERT_TRUE(file->Close());
    auto block = [](const char* id) {
        return std::string("trans_id: ") + id +
               "\ntrans start date time: Jan  2 1997 12:00:00:000AM\ntrans\tend date time: \n"
               "trans name: t\nuser: bob\nduration \nStatus: Missing End Tran\n\n";
    };
    EXPECT_EQ(Slurp(File("open.rpt")),
              "\n/*Unclosed transactions*/\n" + block("12, 7") + block("90, 4") + "/*End Unclosed transactions*/\n");
}

}  // namespace
}  // namespace report_test
