// Page reads that fail in the middle of a report: a server that drops the connection
// (the image server's TESSAROK_FAIL_READS_AFTER lets the first N page reads through and
// fails every later one) and a dump file cut while it is read. The pass ends with 0 and
// its message, and the file holds, closed and whole, the transactions that ended before
// the first page it could not read.
#include "log/run_report.h"
#include "pages/dump_file.h"
#include "pages/log_file.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/shared_block.h"
#include "unit/log/audit_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace report_test {
namespace {

constexpr int kPages = 12;
constexpr int kPerPage = 6;

class ReportFaultsTest : public AuditImageTest {
protected:
    // kPages log pages from kLogFirst on, each with kPerPage committed transactions of
    // alice that insert one orders row (id = the transaction's number on its page).
    void Log()
    {
        for (int p = 0; p < kPages; ++p) {
            NewPage(kLogFirst + p);
            for (int i = 0; i < kPerPage; ++i) {
                const XactId t = Begin(10, kJan2nd1997, Ticks(9, p, i, 0), "t");
                Change(4, t, kOrders, OrdersRow(Big(), i, "row", "a note"));
                End(t, kJan2nd1997, Ticks(9, p, i, 500), 2);
            }
        }
    }

    // `pages` log pages from kLogFirst on, each with `perPage` committed transactions of
    // alice whose insind reads a data page of its own from firstDataPage on (more of them
    // than a pass keeps), which holds the orders rows 50 and 51; transaction i of a page
    // inserts row 50 + i % 2.
    void InsindLog(int pages, int perPage, int32_t firstDataPage)
    {
        for (int p = 0; p < pages; ++p) {
            NewPage(kLogFirst + p);
            for (int i = 0; i < perPage; ++i) {
                const XactId t = Begin(10, kJan2nd1997, Ticks(9, p, i, 0), "t");
                Insind(t, firstDataPage + p * perPage + i, static_cast<int16_t>(i % 2));
                End(t, kJan2nd1997, Ticks(9, p, i, 500), 2);
            }
        }
        for (int k = 0; k < pages * perPage; ++k)
            OrdersPage(firstDataPage + k,
                       {OrdersRow(Big(), 50, "p0", std::nullopt), OrdersRow(Big(), 51, "p1", "from page")});
    }

    // The report text of each transaction of InsindLog, in order, written out here.
    std::vector<std::string> InsindTransactions(int pages, int perPage) const
    {
        std::vector<std::string> transactions;
        for (int p = 0; p < pages; ++p) {
            for (int i = 0; i < perPage; ++i) {
                char id[64];
                std::snprintf(id, sizeof id, "trans_id: %d, %d\n", kLogFirst + p, 3 * i);
                transactions.push_back(std::string(id) + "trans start date time: " + ReportDate(Server(), 9, p, i, 0) +
                                       "\ntrans\tend date time: " + ReportDate(Server(), 9, p, i, 500) +
                                       "\ntrans name: t\nuser: alice\nduration 0:0:500\ntable: audit..orders\ninsert:\t" +
                                       (i % 2 ? "51\tp1\tfrom page" : "50\tp0\t") + "\n\n");
            }
        }
        return transactions;
    }

    // How many of the transactions, from the first on, written is (a failure when it is
    // not such a run of whole transactions).
    static std::size_t FirstTransactions(const std::string& written, const std::vector<std::string>& transactions)
    {
        std::string whole;
        std::size_t k = 0;
        while (k < transactions.size() && whole.size() < written.size())
            whole += transactions[k++];
        EXPECT_EQ(written, whole) << "not the first " << k << " transactions";
        return k;
    }

    // Connects anew, the image server letting `allowed` page reads through (it takes
    // the setting when the connection is made). False when the connection fails.
    bool ConnectAllowingReads(int allowed)
    {
        CloseConnection();
        ResetProgramState();
        SetUi(&ui);
        SetExitHook([](int code) { throw ProgramExit{code}; });
        AllocateSharedBlock();
        ScopedEnv faults("TESSAROK_FAIL_READS_AFTER", std::to_string(allowed));
        try {
            FillSharedBlock("srv", "sa", "audit", "");
            if (Connect() != 1)
                return false;
        } catch (const ProgramExit&) {
            return false;
        }
        ui.messages.clear();
        return true;
    }

    // A report file of the committed transactions, on the threads given: the pass's
    // result; the file's text into written.
    int ReportToFile(std::string& written, int jobs = 1, const ShardRings& rings = {})
    {
        ReportRequest r;
        r.outputKind = kReportFile;
        r.transactionKind = kCommittedOnly;
        r.jobs = jobs;
        r.rings = rings;
        r.fileName = (dir_.path() / "audit.rpt").string();
        const int result = RunReport(r);
        written = Slurp(r.fileName);
        return result;
    }

    // The page of the one message of a pass that stopped at a page it could not read;
    // -1 (and a failure) for any other messages.
    int32_t StoppedAt() const
    {
        int32_t page = -1;
        if (ui.messages.size() != 1 ||
            std::sscanf(ui.messages[0].text.c_str(), "Failed to read page %d", &page) != 1 ||
            ui.messages[0].text != "Failed to read page " + std::to_string(page) + "\nThe report stops here.\n") {
            ADD_FAILURE() << "not the message of a page that could not be read";
            return -1;
        }
        return page;
    }

    // The report file of the transactions of the pages before `page`, written out here.
    std::string ReportBefore(int32_t page) const
    {
        std::string out;
        for (int p = 0; kLogFirst + p < page; ++p) {
            for (int i = 0; i < kPerPage; ++i) {
                char id[64];
                std::snprintf(id, sizeof id, "trans_id: %d, %d\n", kLogFirst + p, 3 * i);
                out += id;
                out += "trans start date time: " + ReportDate(Server(), 9, p, i, 0) +
                       "\ntrans\tend date time: " + ReportDate(Server(), 9, p, i, 500) +
                       "\ntrans name: t\nuser: alice\nduration 0:0:500\ntable: audit..orders\ninsert:\t" +
                       std::to_string(i) + "\trow\ta note\n\n";
            }
        }
        return out;
    }
};

TEST_P(ReportFaultsTest, ConnectionDroppedInTheMiddleEndsThePassWithWhatWasWritten)
{
    Log();
    ASSERT_TRUE(Open());  // the image with the log; each run below connects anew
    int dropped = 0;     // runs that lost the connection after writing something
    bool finished = false;
    for (int allowed = 0; allowed <= 40 && !finished; ++allowed) {
        SCOPED_TRACE("reads allowed: " + std::to_string(allowed));
        if (!ConnectAllowingReads(allowed))
            continue;  // the connection itself needs the first reads
        std::string written;
        const int result = ReportToFile(written);
        if (result == 1) {
            EXPECT_EQ(written, ReportBefore(kLogFirst + kPages));
            EXPECT_TRUE(ui.messages.empty());
            finished = true;
            continue;
        }
        ASSERT_EQ(result, 0);
        const int32_t page = StoppedAt();
        ASSERT_GE(page, kLogFirst);
        ASSERT_LT(page, kLogFirst + kPages);
        EXPECT_EQ(written, ReportBefore(page));
        dropped += page > kLogFirst;
    }
    EXPECT_TRUE(finished) << "no run had reads enough to finish";
    EXPECT_GE(dropped, kPages - 2) << "the drop never came in the middle of the log";
}

// An insind record's row is read from its data page: when that read fails (the server
// dropped the connection) the pass stops there, instead of writing the row as one that
// did not decode. A data page number outside the database is a damaged record: its row
// is written as one that did not decode and the pass goes on.
TEST_P(ReportFaultsTest, DataPageThatCannotBeReadStopsThePass)
{
    const int pages = 6, perPage = 4;
    const int32_t firstDataPage = 700;  // the data pages of the insinds, one each
    InsindLog(pages, perPage, firstDataPage);
    // Each transaction's report text, in order.
    std::vector<std::string> transactions = InsindTransactions(pages, perPage);
    // A last transaction whose insind names a page beyond the database's 1024.
    NewPage(kLogFirst + pages);
    const XactId damaged = Begin(10, kJan2nd1997, Ticks(10, 0, 0, 0), "damaged");
    Insind(damaged, 5000, 0);
    End(damaged, kJan2nd1997, Ticks(10, 0, 0, 500), 2);
    char id[64];
    std::snprintf(id, sizeof id, "trans_id: %d, 0\n", kLogFirst + pages);
    transactions.push_back(std::string(id) + "trans start date time: " + ReportDate(Server(), 10, 0, 0, 0) +
                           "\ntrans\tend date time: " + ReportDate(Server(), 10, 0, 0, 500) +
                           "\ntrans name: damaged\nuser: alice\nduration 0:0:500\ntable: audit..orders\ninsert:\t\t\t"
                           "\nDATA PARSE ERROR: the row above did not decode\n\n");
    ASSERT_TRUE(Open());

    int atDataPage = 0;
    bool finished = false;
    for (int allowed = 0; allowed <= 80 && !finished; ++allowed) {
        SCOPED_TRACE("reads allowed: " + std::to_string(allowed));
        if (!ConnectAllowingReads(allowed))
            continue;
        std::string written;
        const int result = ReportToFile(written);
        std::vector<std::string> messages;
        for (const auto& m : ui.messages)
            messages.push_back(m.text);
        // Workers stop at the same read, after the same text, with the same message: the
        // pass's own thread reads every page, in the order one thread reads them.
        for (const JobsCase& jobs : kSeveralJobs) {
            SCOPED_TRACE(jobs.name);
            ASSERT_TRUE(ConnectAllowingReads(allowed));
            std::string withWorkers;
            EXPECT_EQ(ReportToFile(withWorkers, jobs.jobs, jobs.rings), result);
            EXPECT_EQ(withWorkers, written);
            std::vector<std::string> workerMessages;
            for (const auto& m : ui.messages)
                workerMessages.push_back(m.text);
            EXPECT_EQ(workerMessages, messages);
        }
        const std::size_t k = FirstTransactions(written, transactions);
        if (result == 1) {
            EXPECT_EQ(k, transactions.size());
            EXPECT_TRUE(ui.messages.empty());
            finished = true;
            continue;
        }
        ASSERT_EQ(result, 0);
        const int32_t page = StoppedAt();
        const bool dataPage = page >= firstDataPage && page < firstDataPage + pages * perPage;
        EXPECT_TRUE(dataPage || (page >= kLogFirst && page <= kLogFirst + pages)) << page;
        atDataPage += dataPage;
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(atDataPage, pages * perPage / 2) << "the data page reads were seldom the ones to fail";
}

// The same with the log read from a dump file: the dump's page count (1 here) bounds
// the log pages it holds, not the database's data pages. Its insind's data page 600,
// within the database's 1024 pages, that the server no longer gives stops the pass.
TEST_P(ReportFaultsTest, DataPageThatCannotBeReadStopsThePassOverADump)
{
    NewPage(kLogFirst);
    const XactId t = Begin(10, kJan2nd1997, Ticks(9, 0, 0, 0), "t");
    Insind(t, kOrdersDataPage, 0);
    End(t, kJan2nd1997, Ticks(9, 0, 0, 500), 2);
    OrdersPage(kOrdersDataPage, {OrdersRow(Big(), 50, "p0", std::nullopt)});
    ASSERT_TRUE(Open());
    const std::string dump = WriteLogDump();
    // The first connection that gets its reads: every page read after it fails.
    bool connected = false;
    for (int allowed = 0; allowed <= 20 && !connected; ++allowed)
        connected = ConnectAllowingReads(allowed);
    ASSERT_TRUE(connected);
    ASSERT_EQ(EnterLogFileMode(dump), 1);
    ASSERT_EQ(DatabaseDescriptor().pages, 1);
    ui.messages.clear();

    std::string written;
    EXPECT_EQ(ReportToFile(written), 0);
    EXPECT_EQ(StoppedAt(), kOrdersDataPage);
    EXPECT_EQ(written, "") << "no row written as one that did not decode";
    LeaveLogFileMode();
}

// Over a dump file, a pass with workers reads the data pages on a thread of its own,
// behind the walk and ahead of the shards. A data page read that fails, and a Cancel at
// any read (log page or data page), stop it where one thread stops: the same result,
// text and messages, also with rings so small that every thread waits for the others.
TEST_P(ReportFaultsTest, OverADumpWorkersStopAtTheReadOrCancelOfOneThread)
{
    const int pages = 4, perPage = 3;
    InsindLog(pages, perPage, 700);
    const std::vector<std::string> transactions = InsindTransactions(pages, perPage);
    ASSERT_TRUE(Open());
    const std::string dump = WriteLogDump();

    struct Outcome {
        int result = -1;
        std::string written;
        std::vector<std::string> messages;
    };
    // A pass over the dump with `allowed` page reads from the server and Cancel at the
    // pump given (-1: none); nothing when the connection itself needs more reads.
    const auto pass = [&](int allowed, long cancelAt, int jobs, const ShardRings& rings) -> std::optional<Outcome> {
        if (!ConnectAllowingReads(allowed))
            return std::nullopt;
        if (EnterLogFileMode(dump) != 1) {
            ADD_FAILURE() << "the dump did not open";
            return std::nullopt;
        }
        ui.messages.clear();
        ui.cancelAfterPumps = cancelAt;
        Outcome outcome;
        outcome.result = ReportToFile(outcome.written, jobs, rings);
        ui.cancelAfterPumps = -1;
        for (const auto& m : ui.messages)
            outcome.messages.push_back(m.text);
        LeaveLogFileMode();
        return outcome;
    };
    const auto compare = [&](int allowed, long cancelAt) -> std::optional<Outcome> {
        SCOPED_TRACE("reads allowed: " + std::to_string(allowed) + ", cancel at pump " + std::to_string(cancelAt));
        const std::optional<Outcome> one = pass(allowed, cancelAt, 1, ShardRings{});
        if (!one)
            return std::nullopt;
        // One thread writes whole transactions, from the first on; all of them when it
        // finishes.
        const std::size_t k = FirstTransactions(one->written, transactions);
        if (one->result == 1)
            EXPECT_EQ(k, transactions.size());
        for (const JobsCase& jobs : kSeveralJobs) {
            SCOPED_TRACE(jobs.name);
            const std::optional<Outcome> several = pass(allowed, cancelAt, jobs.jobs, jobs.rings);
            if (!several) {
                ADD_FAILURE() << "no connection the second time";
                continue;
            }
            EXPECT_EQ(several->result, one->result);
            EXPECT_EQ(several->written, one->written);
            EXPECT_EQ(several->messages, one->messages);
        }
        return one;
    };

    std::optional<Outcome> whole;
    int stoppedInTheMiddle = 0;
    for (int allowed = 0; allowed <= 60; ++allowed) {
        const std::optional<Outcome> one = compare(allowed, -1);
        if (!one)
            continue;
        if (one->result == 1) {
            whole = one;
            break;
        }
        stoppedInTheMiddle += !one->written.empty();
    }
    ASSERT_TRUE(whole) << "no run had reads enough to finish";
    EXPECT_GE(stoppedInTheMiddle, pages * perPage / 2) << "the data page reads were seldom the ones to fail";

    int cancelled = 0;
    for (long cancelAt = 0; cancelAt <= 3 * pages * perPage; ++cancelAt)
        if (const std::optional<Outcome> one = compare(1000, cancelAt); one && one->result != whole->result)
            ++cancelled;
    EXPECT_GE(cancelled, pages * perPage) << "Cancel came after the pass more often than not";
}

// The log read from a dump file that is cut while the report reads it: the pages the
// file lost fail with their message, the pass ends with 0 and keeps what it wrote, and
// the server's log pages of those numbers are not read in their place.
TEST_P(ReportFaultsTest, DumpFileCutWhileTheReportReadsIt)
{
    Log();
    ASSERT_TRUE(Open());
    const std::string dump = WriteLogDump();
    const int64_t header = FirstPageOffsetForVersion(Server().version);
    ASSERT_EQ(EnterLogFileMode(dump), 1);
    ASSERT_EQ(PageIndex().size(), static_cast<std::size_t>(kPages));
    // The server's own pages of these numbers now hold nothing of the log.
    for (int p = 0; p < kPages; ++p)
        ASSERT_TRUE(ReplacePage(kLogFirst + p, PageBuilder(Big())));
    // Four whole pages are left, and a part of the fifth.
    const int32_t lost = kLogFirst + 4;
    std::filesystem::resize_file(dump, header + 4 * 2048 + 700);

    // With workers the pages are read ahead of the walk: the first that the file lost
    // stops it there all the same.
    std::vector<JobsCase> cases{{"jobs 1", 1, ShardRings{}}};
    cases.insert(cases.end(), std::begin(kSeveralJobs), std::end(kSeveralJobs));
    for (const JobsCase& jobs : cases) {
        SCOPED_TRACE(jobs.name);
        ui.messages.clear();
        std::string written;
        EXPECT_EQ(ReportToFile(written, jobs.jobs, jobs.rings), 0);
        EXPECT_EQ(written, ReportBefore(lost));
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[0].text, "Page " + std::to_string(lost) + " of the dump file " + dump +
                                           " cannot be read: the file is shorter than when it was opened.\n");
        EXPECT_EQ(ui.messages[1].text, "Failed to read page " + std::to_string(lost) + "\nThe report stops here.\n");
    }
    LeaveLogFileMode();
}

INSTANTIATE_TEST_SUITE_P(Servers, ReportFaultsTest, ::testing::ValuesIn(kServerKinds), ServerName);

}  // namespace
}  // namespace report_test
