// The log page listing: one line per record, compared with lines written out here for
// records laid out byte by byte, for Sybase and Microsoft servers of several versions in
// both byte orders, with and without the "View filtered log" preference. Dates come from
// the image server library in the Sybase slot, which converts through FreeTDS.
#include "log/log_listing.h"
#include "pages/byte_order.h"
#include "pages/page.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/document.h"
#include "support/log_page_writer.h"
#include "support/test_paths.h"
#include "unit/server/fake_library.h"

#include <map>
#include <string>
#include <tuple>

namespace {

struct Server {
    const char* name;
    bool microsoft;
    int32_t version;
    bool big;
};

std::string CrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Day 36524 is 1 January 2000 (day 0 is 1 January 1900).
constexpr int32_t kY2k = 36524;
constexpr int32_t Ticks(int h, int m, int s, int ms) { return (h * 3600 + m * 60 + s) * 300 + ms * 300 / 1000; }

class LogListingTest : public CoreTest, public ::testing::WithParamInterface<Server> {
protected:
    // The image server library in its default slot: its conversions are FreeTDS's.
    ScopedEnv sybaseSlot{"TESSAROK_SYBDB", std::nullopt};
    ScopedEnv microsoftSlot{"TESSAROK_NTWDB", std::string(kMissingLibrary)};

    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_NE(GetLibraryVersion(), nullptr);
        const Server& s = GetParam();
        SetBigEndianPages(s.big);
        SharedBlock().serverVersion = s.version;
        ServerConnection().serverIsMicrosoft = s.microsoft;
        ServerConnection().nameAdjustment = NameAdjustmentFor(s.microsoft, s.version);

        DbObjects().Add(AllocationPageEntry());
        DbObjects().Add(cDbObject(1, 1, 10, 10, "dbo", "sysobjects", 'S', 0, 0));
        DbObjects().Add(cDbObject(8, 8, 100, 100, "dbo", "syslogs", 'S', 0, 0));
        DbObjects().Add(cDbObject(500, 600, 40, 40, "dbo", "orders", 'U', 0, 8));
        Susers().Add(cSuser{3, 5, "alice"});
    }

    // Sybase servers: FreeTDS's datetime text; Microsoft servers: the program's own.
    std::string Date(const char* sybase, const char* microsoft) const
    {
        return GetParam().microsoft ? microsoft : sybase;
    }
    static std::string Pad15(const std::string& s) { return s.size() >= 15 ? s : s + std::string(15 - s.size(), ' '); }

    // Every kind of record the listing interprets, and the odd slots.
    LogPageWriter Page() const
    {
        LogPageWriter w(GetParam().big, 100, 101, 99);
        w.Begin(100, 0, 3, 5, 17, kY2k, Ticks(12, 5, 0, 0), "upd_orders", ServerConnection().nameAdjustment);
        w.Change(4, 100, 0, 600, 40, 0x1, 0xabc, 0x1, 0xabd);        // 1 insert into orders
        w.Change(5, 100, 0, 1, 10, 0, 0, 0, 0x10);                   // 2 delete from a system table
        w.Change(9, 100, 0, 777, 41, 0xffff, 0xffffffff, 0, 0x2);    // 3 modify of an unknown table
        w.Change(6, 100, 0, 600, 40, 0, 0, 0, 0, 64);                // 4 insind
        int at = w.Record(13, 100, 0, 84);                           // 5 alloc of orders
        w.page.Put4(at + 16, 2000).Put4(at + 28, 500).Put4(at + 32, 0xabcdef).Put4(at + 80, 1999);
        at = w.Record(13, 100, 0, 84);                               // 6 alloc of an unknown object
        w.page.Put4(at + 16, 2001).Put4(at + 28, 4242).Put4(at + 32, 0x10).Put4(at + 80, 7);
        at = w.Record(17, 100, 0, 28);                               // 7 checkpoint
        w.Date(at + 20, kY2k, Ticks(0, 5, 0, 0));
        at = w.Record(17, 100, 0, 28);                               // 8 checkpoint on day 0
        w.Date(at + 20, 0, 77);
        at = w.Record(25, 103, 7, 76);                               // 9 sysindexes change of syslogs
        w.page.Put4(at + 16, 8).Put4(at + 68, static_cast<uint32_t>(-4)).Put4(at + 72, 12);
        w.End(100, 0, kY2k, Ticks(13, 5, 0, 0), 2);                  // 10 committed
        w.End(100, 12, kY2k + 1, Ticks(23, 59, 59, 990), 0);         // 11 aborted
        w.End(1234, 34, kY2k, Ticks(12, 0, 0, 0), 5);                // 12 other outcome
        at = w.Record(43, 100, 0, 40);                               // 13 stored procedure
        w.page.Put2(at + 16, 6);
        w.Text(at + 28, "sp_upd");
        w.Record(10, 100, 0, 16);                                    // 14 noop
        w.EmptySlot();                                               // 15
        w.Record(10, 100, 0, 16, 0, 3);                              // 16 row number names slot 3
        w.Record(200, 100, 0, 16);                                   // 17 unrecognized
        return w;
    }

    // The dates of the page's records: the begin, the checkpoint on day 36524, and the
    // three end records.
    struct PageDates {
        std::string start, checkpoint, commit, abort, other;
    };
    PageDates Dates() const
    {
        return {Date("Jan  1 2000 12:05:00:000PM", "Jan 1 2000 12:05:00:000PM"),
                Date("Jan  1 2000 12:05:00:000AM", ""),
                Date("Jan  1 2000  1:05:00:000PM", "Jan 1 2000 1:05:00:000PM"),
                Date("Jan  2 2000 11:59:59:990PM", "Jan 2 2000 11:59:59:990PM"),
                Date("Jan  1 2000 12:00:00:000PM", "Jan 1 2000 12:00:00:000PM")};
    }

    // The lines that the plain and the filtered listing share.
    struct SharedLines {
        std::string begin, insert, checkpoints, ends, proc;
    };
    SharedLines Lines() const
    {
        const auto [start, ckpt, commit, abort, other] = Dates();
        SharedLines l;
        l.begin = " 0\t( 100, 00)\tbeginxact\tupd_orders\t" + Pad15(start) + "\t" + Pad15("alice") +
                  "\tmisc: spid=17 suid= 3 uid= 5\n";
        l.insert = " 1\t( 100, 00)\tinsert\torders         \t\t\told ts=1 abc new ts=1 abd\n";
        l.checkpoints = " 7\t( 100, 00)\tcheckpoint\t\t" + ckpt + "\n" + " 8\t( 100, 00)\tcheckpoint\t\t\n";
        l.ends = "10\t( 100, 00)\tendxact\t\t" + Pad15(commit) + "\tcommitted \n" + "11\t( 100, 12)\tendxact\t\t" +
                 Pad15(abort) + "\taborted\n" + "12\t(1234, 34)\tendxact\t\t" + Pad15(other) + "\n";
        l.proc = "13\t( 100, 00)\tRS: record for stored proc begin exec\tsp_upd\n";
        return l;
    }

    std::string List() { return List(Page()); }
    std::string List(const LogPageWriter& w)
    {
        cPage& page = CurrentPage();
        std::copy(w.page.bytes.begin(), w.page.bytes.end(), page.Buffer());
        Document().body.clear();
        ListLogPage(Connection(), DbObjects(), Susers(), page);
        return Document().body;
    }
};

TEST_P(LogListingTest, EveryRecordTypeOnePlainLine)
{
    const SharedLines l = Lines();
    const std::string expected =
        l.begin + l.insert +
        " 2\t( 100, 00)\tdelete\tsysobjects     \t\t\told ts=0 0 new ts=0 10\n"
        " 3\t( 100, 00)\tmodify\tMissing object: doampg 777 page 41\n\t\told ts=ffff ffffffff new ts=0 2\n"
        " 4\t( 100, 00)\tinsind\t\n"
        " 5\t( 100, 00)\talloc\torders         \t\t\tpage: 2000 oampg 1999 ts = abcdef\n"
        " 6\t( 100, 00)\talloc\tMissing object\t\t\tpage: 2001 oampg 7 ts = 10\n" +
        l.checkpoints +
        " 9\t( 103, 07)\tdirect change to sysindexes\tsyslogs        \t\t\t\twas -4 is 12\n" +
        l.ends + l.proc +
        "14\t( 100, 00)\tnoop\t\n"
        "Row 15 deleted\n"
        " 3\t( 100, 00)\tnoop\t\nBad row number in log record\n"
        "17\t( 100, 00)\tunrecognized xact\t\n";
    EXPECT_EQ(List(), CrLf(expected));
}

TEST_P(LogListingTest, BadRecordsSayWhyWithOrWithoutFilter)
{
    LogPageWriter w(GetParam().big, 100);
    w.AddSlot(2010);  // an insert whose fields run past byte 2047
    w.page.Put1(2011, 0).Put1(2012, 4).Put4(2014, 100);
    w.AddSlot(2040);  // a header that runs past byte 2047
    const std::string expected = " 0\t( 100, 00)\tinsert\tbad log record: its fields leave the page\n"
                                 "Row 1: bad log record, its header leaves the page\n";
    EXPECT_EQ(List(w), CrLf(expected));
    Preferences().filteredView = 1;
    EXPECT_EQ(List(w), CrLf(expected));
    for (int n = 0; n < 2; ++n)
        EXPECT_EQ(ListLogRecord(Connection(), CurrentPage(), n, DbObjects(), Susers()), 0);
}

TEST_P(LogListingTest, FilteredViewKeepsTheAuditingTypes)
{
    Preferences().filteredView = 1;
    const SharedLines l = Lines();
    const std::string expected =
        l.begin + l.insert +
        " 2\t( 100, 00)\tdelete\t\n"   // a system table: the prefix only
        " 3\t( 100, 00)\tmodify\t\n"   // an unknown table: the prefix only
        " 4\t( 100, 00)\tinsind\t\n" +
        l.checkpoints +
        l.ends + l.proc +
        "Row 15 deleted\n";
    EXPECT_EQ(List(), CrLf(expected));
}

// The filtered view's prefix-only line is for an insert, delete or modify that names no
// user table; the key -1 names none (the catalog's lookup gives its first entry for it).
// An insind record of a system table has no detail either, and its row number is still
// checked.
TEST_P(LogListingTest, FilteredViewKeyMinusOneAndAnInsindOfASystemTable)
{
    Preferences().filteredView = 1;
    LogPageWriter w(GetParam().big, 100);
    w.Change(4, 100, 0, -1, 40, 0, 1, 0, 2);                 // 0 insert keyed -1
    w.Change(5, 100, 0, -1, 40, 0, 1, 0, 2);                 // 1 delete keyed -1
    w.Change(6, 100, 0, 10, 40, 0, 1, 0, 2, 64);             // 2 insind of sysobjects
    const int at = w.Change(6, 100, 0, 10, 40, 0, 1, 0, 2, 64);  // 3 the same, row number 9
    w.page.Put1(at + 1, 9);
    const std::string expected = " 0\t( 100, 00)\tinsert\t\n"
                                 " 1\t( 100, 00)\tdelete\t\n"
                                 " 2\t( 100, 00)\tinsind\t\n"
                                 " 9\t( 100, 00)\tinsind\t\nBad row number in log record\n";
    EXPECT_EQ(List(w), CrLf(expected));
    EXPECT_EQ(ListLogRecord(Connection(), CurrentPage(), 3, DbObjects(), Susers()), 0);
}

// Without the filter a row change keyed -1 lists as a missing object, not as the
// catalog's first entry (which the lookup gives for that key).
TEST_P(LogListingTest, KeyMinusOneNamesNoObject)
{
    LogPageWriter w(GetParam().big, 100);
    w.Change(4, 100, 0, -1, 40, 0, 1, 0, 2);
    EXPECT_EQ(List(w), CrLf(" 0\t( 100, 00)\tinsert\tMissing object: doampg -1 page 40\n\t\told ts=0 1 new ts=0 2\n"));
    const cParsedRecord record = ParseLogRecord(CurrentPage(), 0);
    std::string out;
    AppendRecordDetail(Connection(), record, DbObjects(), Susers(), DetailStyle::Filtered, CurrentDialect(), out);
    EXPECT_EQ(out, "Missing object: doampg -1 page 40\t\told ts=0 1 new ts=0 2");
}

TEST_P(LogListingTest, DetailTextsInTheFilteredListingsStyle)
{
    const auto [start, ckpt, commit, abort, other] = Dates();
    const std::map<int, std::string> expected = {
        {0, "upd_orders\t" + start + "\talice\tmisc: spid=17 suid= 3 uid= 5"},
        {1, "orders\t\t\told ts=1 abc new ts=1 abd"},
        {2, "sysobjects\t\t\told ts=0 0 new ts=0 10"},
        {3, "Missing object: doampg 777 page 41\t\told ts=ffff ffffffff new ts=0 2"},
        {4, "orders\t\t\told ts=0 0 new ts=0 0"},
        {5, "orders\t\t\tpage: 2000 oampg 1999 ts = abcdef"},
        {6, "Missing object\t\t\tpage: 2001 oampg 7 ts = 10"},
        {7, "\t" + ckpt},
        {8, "\t"},
        {9, "syslogs\t\t\t\twas -4 is 12"},
        {10, "\t" + commit + "\tcommitted "},
        {11, "\t" + abort + "\taborted"},
        {12, "\t" + other},
        {13, ""},
        {14, ""},
        {16, ""},
        {17, ""},
    };
    const LogPageWriter w = Page();
    cPage& page = CurrentPage();
    std::copy(w.page.bytes.begin(), w.page.bytes.end(), page.Buffer());
    for (const auto& [slot, text] : expected) {
        const cParsedRecord record = ParseLogRecord(page, slot);
        std::string out = "kept:";
        AppendRecordDetail(Connection(), record, DbObjects(), Susers(), DetailStyle::Filtered, CurrentDialect(), out);
        EXPECT_EQ(out, "kept:" + text) << "slot " << slot;
    }
}

TEST_P(LogListingTest, ResultsOfEachSlot)
{
    const LogPageWriter w = Page();
    cPage& page = CurrentPage();
    std::copy(w.page.bytes.begin(), w.page.bytes.end(), page.Buffer());
    for (int n = 0; n < w.slots; ++n) {
        const bool fails = n == 15 || n == 16;
        EXPECT_EQ(ListLogRecord(Connection(), page, n, DbObjects(), Susers()), fails ? 0 : 1) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, LogListingTest,
    ::testing::Values(Server{"Sybase492Big", false, 492, true}, Server{"Sybase1000Little", false, 1000, false},
                      Server{"Sybase1100Big", false, 1100, true}, Server{"Microsoft421Little", true, 421, false},
                      Server{"Microsoft600Big", true, 600, true}),
    [](const auto& info) { return std::string(info.param.name); });

class LogDateTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_NE(GetLibraryVersion(), nullptr);
        ServerConnection().serverIsMicrosoft = true;
    }
    // The image server library in its default slot: its conversions are FreeTDS's.
    ScopedEnv sybaseSlot{"TESSAROK_SYBDB", std::nullopt};
    ScopedEnv microsoftSlot{"TESSAROK_NTWDB", std::string(kMissingLibrary)};
};

TEST_F(LogDateTest, MicrosoftTwelveHourClock)
{
    struct { int32_t days; int32_t ticks; const char* text; } cases[] = {
        {kY2k, Ticks(12, 5, 0, 0), "Jan 1 2000 12:05:00:000PM"},
        {kY2k, Ticks(0, 5, 0, 0), "Jan 1 2000 12:05:00:000AM"},
        {kY2k, Ticks(13, 5, 0, 0), "Jan 1 2000 1:05:00:000PM"},
        {kY2k, Ticks(11, 59, 59, 0), "Jan 1 2000 11:59:59:000AM"},
        {kY2k + 334, Ticks(23, 0, 7, 500), "Nov 30 2000 11:00:07:500PM"},
        {0, 0, "Jan 1 1900 12:00:00:000AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogDate(nullptr, dblib::DateTime{c.days, c.ticks}), c.text);
}

TEST_F(LogDateTest, MicrosoftDateThatCannotBeCracked)
{
    UnloadClientLibrary();  // nothing cracks the date any more
    EXPECT_EQ(FormatLogDate(nullptr, dblib::DateTime{kY2k, 0}), "invalid");
}

TEST(RecordLinePrefixTest, AppendsOrPrints)
{
    cLogRecord r;
    r.rowNumber = 7;
    r.type = 48;
    r.xactPage = 123456;
    r.xactRow = 3;
    std::string target = "x";
    RecordLinePrefix(r, &target);
    EXPECT_EQ(target, "x 7\t(123456, 03)\tRS: load database sync\t");
    // The start alone, as the windowed program looks a transaction's begin line up.
    EXPECT_EQ(RecordLineStart(12, 5, 7), "12\t(   5, 07)\t");
}

}  // namespace
