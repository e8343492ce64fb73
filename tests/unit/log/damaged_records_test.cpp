// Damaged records and pages of the log: each one is counted and marked where the pass
// meets it, in every layout (report file, screen, undo script, log listing), and the
// pass goes on; a second begin of an open transaction is one of them, however many slots
// point at the first.
#include "log/recover_transaction.h"
#include "log/report_pass.h"
#include "log/report_state.h"
#include "log/run_report.h"
#include "pages/log_file.h"
#include "base/document.h"
#include "unit/log/audit_image.h"

#include <gtest/gtest.h>

namespace report_test {
namespace {

class DamagedRecordsTest : public AuditImageTest {
protected:
    std::string D(int h, int m, int s, int ms) const { return ReportDate(Server(), h, m, s, ms); }

    std::string Report(ReportRequest request, int expectedResult = 1)
    {
        request.fileName = (dir_.path() / "out.txt").string();
        EXPECT_EQ(RunReport(request), expectedResult);
        return Slurp(request.fileName);
    }

    // Page 500: T (alice) with an empty slot, a row change whose row number names slot
    // 40, a second begin of T, an insind of a page beyond the database (its row does not
    // decode); committed. Page 480: a page of orders in the log chain. Page 470: U (bob),
    // one row, committed.
    void DamagedLog()
    {
        const int32_t d = kJan2nd1997;
        NewPage(kLogFirst);
        const XactId t = Begin(10, d, Ticks(9, 0, 0, 0), "t");
        Last().EmptySlot();
        const int wrong = Change(4, t, kOrders, OrdersRow(Big(), 5, "five", std::nullopt));
        Last().page.Put1(wrong + 1, 40);
        Last().Begin(t.page, t.row, 10, 3, 20, d, Ticks(9, 0, 0, 500), "again",
                     NameAdjustmentFor(Server().microsoft, Server().version));
        Insind(t, 90000, 0);
        End(t, d, Ticks(9, 0, 1, 0), 2);
        NewPage(480);
        const XactId lost = Begin(11, d, Ticks(9, 1, 0, 0), "lost");
        Change(4, lost, kOrders, OrdersRow(Big(), 6, "six", std::nullopt));
        End(lost, d, Ticks(9, 1, 1, 0), 2);
        pages_.back().page.Put4(12, static_cast<uint32_t>(kOrders));
        NewPage(470);
        const XactId u = Begin(11, d, Ticks(9, 2, 0, 0), "u");
        Change(4, u, kOrders, OrdersRow(Big(), 7, "seven", std::nullopt));
        End(u, d, Ticks(9, 2, 1, 0), 2);
    }

    // The marks of the damaged log, in the order the pass meets them.
    static std::vector<std::string> Marks()
    {
        return {"BAD LOG RECORD: page 500, row 1: no record in its slot",
                "BAD LOG RECORD: page 500, row 2: the record names row 40",
                "BAD LOG RECORD: page 500, row 3: a second begin of the open transaction 500, 0",
                "BAD LOG PAGE: page 480: not a log page (object 2001): its rows are skipped"};
    }
    static std::vector<std::string> Messages()
    {
        return {"Bad rowpointer on page\n", "Bad number on page\n",
                "Bad log record on page 500, row 3: a second begin of the open transaction 500, 0\n",
                "Non-log page found in log page chain\n"};
    }
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> texts;
        for (const ScriptedUi::Message& m : ui.messages)
            texts.push_back(m.text);
        return texts;
    }
};

TEST_P(DamagedRecordsTest, EveryLayoutMarksEachDamagedRecordWhereItIsMet)
{
    DamagedLog();
    ASSERT_TRUE(Open());
    const std::vector<std::string> m = Marks();
    const std::string t = "trans_id: 500, 0\ntrans start date time: " + D(9, 0, 0, 0) + "\ntrans\tend date time: " +
                          D(9, 0, 1, 0) + "\ntrans name: t\nuser: alice\nduration 0:1:0\ntable: audit..orders"
                          "\ninsert:\t5\tfive\t\ninsert:\t\t\t\nDATA PARSE ERROR: the row above did not decode\n\n";
    const std::string u = "trans_id: 470, 0\ntrans start date time: " + D(9, 2, 0, 0) + "\ntrans\tend date time: " +
                          D(9, 2, 1, 0) + "\ntrans name: u\nuser: bob\nduration 0:1:0\ntable: audit..orders"
                          "\ninsert:\t7\tseven\t\n\n";
    ReportRequest file;
    file.outputKind = kReportFile;
    EXPECT_EQ(Report(file), m[0] + "\n\n" + m[1] + "\n\n" + m[2] + "\n\n" + t + m[3] + "\n\n" + u);
    EXPECT_EQ(DamagedRecords(), 5) << "four marks and the row that did not decode";
    EXPECT_EQ(Shown(), Messages());

    ReportRequest undo;
    undo.outputKind = kReportSqlFile;
    EXPECT_EQ(Report(undo), "/* " + m[0] + " */\n/* " + m[1] + " */\n/* " + m[2] + " */\n" +
                                "/* transaction: 500_0 : DATA PARSE ERROR */\n/* " + m[3] + " */\n" +
                                "begin transaction UNDO470_0\n/*trans name: u\tuser: bob*/\n"
                                "delete audit..orders\nwhere\nid = 7\nAND\ncode = \"seven\"\n"
                                "commit transaction\ngo\n\n");
    EXPECT_EQ(DamagedRecords(), 5) << "counted again from 0 in each pass";

    ReportRequest screen;
    EXPECT_EQ(RunReport(screen), 1);
    EXPECT_EQ(WithoutCr(ui.shownText),
              m[0] + "\n" + m[1] + "\n" + m[2] + "\n" + "500, 0\tt\talice\t0:1:0\t" + D(9, 0, 0, 0) +
                  "\n\n\ttable: orders \t\ninsert:\t5\tfive\t\ninsert:\t\t\t"
                  "\nDATA PARSE ERROR: the row above did not decode\n" +
                  m[3] + "\n" + "470, 0\tu\tbob\t0:1:0\t" + D(9, 2, 0, 0) + "\n\n\ttable: orders \t\ninsert:\t7\tseven\t\n");

    // The log listing: each mark is a line of its own, written when the record is met
    // (the block of the record's transaction follows at its end). The listing follows no
    // transaction: a second begin is no bad record to it.
    Preferences().filteredView = 0;
    ui.messages.clear();
    ReportRequest listing;
    listing.outputKind = kReportFile;
    listing.transactionKind = kAllTransactions;
    listing.listing = true;
    const std::string listed = Report(listing);
    std::size_t at = 0;
    for (const std::string& mark : {m[0], m[1], m[3]}) {
        at = listed.find("\n" + mark, at);
        ASSERT_NE(at, std::string::npos) << mark << "\n" << listed;
        at += mark.size() + 1;
        EXPECT_TRUE(at == listed.size() || listed[at] == '\n') << mark;
    }
    EXPECT_EQ(DamagedRecords(), 3) << "the listing decodes no rows and follows no transaction";
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Bad rowpointer on page\n", "Bad number on page\n",
                                                 "Non-log page found in log page chain\n"}));
    EXPECT_NE(listed.find("\n 3\t( 500, 00)\tbeginxact\tagain\t"), std::string::npos) << listed;
}

// A recovery marks the damaged records of its transaction in its file, as the pass does.
// Marks, bad records and rows that do not decode come out of several threads where one
// thread puts them, with the same messages and count; also from a dump file, whose pages
// the workers' pass reads ahead (the non-log page among them).
TEST_P(DamagedRecordsTest, SeveralJobsMarkWhatOneThreadMarks)
{
    DamagedLog();
    ASSERT_TRUE(Open());
    for (const bool dump : {false, true}) {
        if (dump) {
            ASSERT_EQ(EnterLogFileMode(WriteLogDump()), 1);
        }
        for (const int outputKind : {kReportFile, kReportSqlFile, kReportJson}) {
            SCOPED_TRACE(std::string(dump ? "dump" : "server") + ", output kind " + std::to_string(outputKind));
            ReportRequest request;
            request.outputKind = outputKind;
            request.transactionKind = kAllTransactions;
            const PassOutcome one = RunPassOn(request, 1, dir_.path() / "one.txt", ui);
            ASSERT_EQ(one.damaged, 5) << "the four marks and the row that did not decode";
            for (const JobsCase& jobs : kSeveralJobs) {
                SCOPED_TRACE(jobs.name);
                EXPECT_EQ(RunPassOn(request, jobs, dir_.path() / "several.txt", ui), one);
            }
        }
    }
    LeaveLogFileMode();
}

TEST_P(DamagedRecordsTest, ARecoveryMarksTheDamagedRecordsOfItsTransaction)
{
    DamagedLog();
    ASSERT_TRUE(Open());
    const std::filesystem::path file = dir_.path() / "recovered.rpt";
    EXPECT_EQ(RecoverTransaction(Connection(), SharedBlock().database.c_str(), 500, 0, DbObjects(), Susers(),
                                 file.string(), kReportFile),
              1);
    const std::vector<std::string> m = Marks();
    EXPECT_EQ(Slurp(file), m[1] + "\n\n" + m[2] + "\n\n" + "trans_id: 500, 0\ntrans start date time: " + D(9, 0, 0, 0) +
                               "\ntrans\tend date time: " + D(9, 0, 1, 0) +
                               "\ntrans name: t\nuser: alice\nduration 0:1:0\nStatus: Committed\ntable: audit..orders"
                               "\ninsert:\t5\tfive\t\ninsert:\t\t\t\nDATA PARSE ERROR: the row above did not decode\n\n");
    EXPECT_EQ(DamagedRecords(), 3) << "the records of other transactions are not looked at";
}

// Every slot of a page points at one begin record: the transaction begins once, each
// other slot is a bad record marked once, and the open transaction is listed once.
TEST_P(DamagedRecordsTest, SlotsThatAllPointAtOneBeginRecord)
{
    constexpr int kSlots = 600;
    NewPage(kLogFirst);
    const XactId t = Begin(10, kJan2nd1997, Ticks(9, 0, 0, 0), "t");
    for (int n = 1; n < kSlots; ++n)
        Last().AddSlot(32);  // the first record of a page, t's begin
    ASSERT_TRUE(Open());

    ReportRequest undo;
    undo.outputKind = kReportSqlFile;
    undo.transactionKind = kAllTransactions;
    std::string expected;
    for (int n = 1; n < kSlots; ++n)
        expected += "/* BAD LOG RECORD: page 500, row " + std::to_string(n) +
                    ": a second begin of the open transaction 500, 0 */\n";
    expected += "\n/*Unclosed transactions*/\nbegin transaction UNDO500_0\n/*trans name: t\tuser: alice*/\n"
                "rollback transaction\ngo\n\n/*End Unclosed transactions*/\n";
    EXPECT_EQ(Report(undo), expected);
    EXPECT_EQ(DamagedRecords(), kSlots - 1);
    ASSERT_EQ(ui.messages.size(), static_cast<std::size_t>(kSlots - 1));
    EXPECT_EQ(ui.messages.back().text, "Bad log record on page 500, row " + std::to_string(kSlots - 1) +
                                           ": a second begin of the open transaction 500, 0\n");
    EXPECT_EQ(t.row, 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, DamagedRecordsTest, ::testing::ValuesIn(kServerKinds), ServerName);

}  // namespace
}  // namespace report_test
