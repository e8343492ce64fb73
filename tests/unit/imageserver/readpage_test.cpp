// dbreadpage: pages from a database's pages table, zeros for the pages it does not hold,
// and the permission and range rules; the fault injection settings.
#include "unit/imageserver/sample_image.h"

#include <gtest/gtest.h>

#include <array>

namespace imageserver_test {
namespace {

using Page = std::array<uint8_t, 2048>;

// Besides giving expected pages, this paints buffers with 0xAA before a read. Zeros found
// afterwards were then written by the library, and 0xAA still in place shows that a failed read
// wrote nothing.
Page Filled(uint8_t value) {
    Page page;
    page.fill(value);
    return page;
}

// The shared connection is opened before each test body runs. It therefore predates any
// environment setting made in a test, and the fault injection tests use it as the unaffected one.
// A fatal failure in SetUp keeps the body from running.
class ReadPageTest : public SampleImageTest {
protected:
    void SetUp() override {
        SampleImageTest::SetUp();
        sa_ = Connect("sa", "secret");
        ASSERT_NE(sa_, nullptr);
    }
    DBPROCESS* sa_ = nullptr;
};

// Pages inside the database but not in its table must read as a full page of zeros, without a
// message. The last case, kSalesPages - 1, is the highest page in range; kSalesPages itself is
// refused in a later test.
TEST_P(ReadPageTest, StoredPagesAndZeroPagesWithinTheDatabase) {
    std::vector<uint8_t> stored = SamplePage24();
    struct Case {
        int page;
        bool stored;
    } cases[] = {{24, true}, {0, false}, {25, false}, {511, false}, {512, false}, {kSalesPages - 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        Page buffer = Filled(0xAA);
        EXPECT_EQ(lib().ReadPage(sa_, "sales", c.page, buffer.data()), 2048);
        if (c.stored)
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), stored.begin()));
        else
            EXPECT_EQ(buffer, Filled(0));
    }
    EXPECT_TRUE(MessageCalls().empty());
}

// Reads that move from page to page in any order, between stored pages, pages the table
// does not hold and rows of another size, give each page's own bytes or its failure.
TEST_P(ReadPageTest, EachReadGivesItsOwnPageWhateverCameBefore) {
    // Each page is filled with its own number, so the content tells which page was really
    // returned.
    for (uint8_t n = 40; n < 44; ++n) image_.PutPage("sales", n, std::vector<uint8_t>(2048, n));
    // One byte short of a page, so reading it must fail each time.
    image_.PutPage("sales", 45, std::vector<uint8_t>(2047, 45));
    DBPROCESS* connection = Connect("sa", "secret");
    ASSERT_NE(connection, nullptr);
    // The order covers a step forward, a skip, a step back, the same page twice (42, 42), the bad
    // page twice (45, 45), and good pages straight after a failure or an absent page.
    const int order[] = {40, 41, 43, 42, 100, 41, 45, 45, 43, 101, 102, 40, 45, 42, 42};
    for (const int page : order) {
        SCOPED_TRACE(page);
        // Cleared for each read, so the count below belongs to this page alone.
        ClearHandlerCalls();
        Page buffer = Filled(0xAA);
        const int read = lib().ReadPage(connection, "sales", page, buffer.data());
        if (page == 45) {
            EXPECT_LT(read, 0);
            EXPECT_EQ(buffer, Filled(0xAA));
            ASSERT_EQ(MessageCalls().size(), 1u);
            EXPECT_EQ(MessageCalls()[0].number, 17001);
        } else {
            EXPECT_EQ(read, 2048);
            // Stored pages are below 100 and absent ones start at 100: page 42 must be full of 42,
            // page 101 full of zeros.
            EXPECT_EQ(buffer, Filled(page < 100 ? static_cast<uint8_t>(page) : 0));
            EXPECT_TRUE(MessageCalls().empty());
        }
    }
}

// A pages table without rowids is read through its query alone, page by page as well.
TEST_P(ReadPageTest, APagesTableWithoutRowidsIsReadAsWell) {
    // This drops the sample pages as well, so the table holds just the three pages stored below.
    image_.Execute("sales", "DROP TABLE pages");
    image_.Execute("sales", "CREATE TABLE pages (pageno INTEGER PRIMARY KEY, data BLOB) WITHOUT ROWID");
    for (uint8_t n = 40; n < 43; ++n) image_.PutPage("sales", n, std::vector<uint8_t>(2048, n));
    DBPROCESS* connection = Connect("sa", "secret");
    ASSERT_NE(connection, nullptr);
    for (const int page : {40, 42, 41, 100, 40, 42}) {
        SCOPED_TRACE(page);
        Page buffer = Filled(0xAA);
        EXPECT_EQ(lib().ReadPage(connection, "sales", page, buffer.data()), 2048);
        EXPECT_EQ(buffer, Filled(page < 100 ? static_cast<uint8_t>(page) : 0));
    }
    EXPECT_TRUE(MessageCalls().empty());
}

// Each case must give a negative result, an untouched buffer and exactly one message. In these
// cases 17002 goes with a page out of range, 17001 with a row of the wrong size or a database
// without its file, 911 with an unknown name and 10353 with a login lacking the role. "../sales"
// must be treated as an unknown name like any other, not followed as a path.
TEST_P(ReadPageTest, FailuresLeaveTheBufferAlone) {
    image_.PutPage("sales", 30, std::vector<uint8_t>(100, 7));   // not a whole page
    image_.PutPage("sales", 31, std::vector<uint8_t>(2049, 7));
    // With size 0 even page 0 is out of range.
    image_.AddDatabase("empty", 6, {});  // no sysusages rows: size 0
    DBPROCESS* alice = Connect("alice", "wonder");
    ASSERT_NE(alice, nullptr);
    struct Case {
        DBPROCESS* connection;
        const char* database;
        int page;
        int message;
    } cases[] = {
        {sa_, "sales", kSalesPages, 17002},
        {sa_, "sales", -1, 17002},
        {sa_, "sales", 30, 17001},
        {sa_, "sales", 31, 17001},
        {sa_, "empty", 0, 17002},
        {sa_, "nosuch", 0, 911},
        {sa_, "../sales", 0, 911},
        {sa_, "model", 0, 17001},  // listed, no file
        {alice, "sales", 24, 10353},  // no sa_role
        {alice, "master", 0, 10353},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.database) + " page " + std::to_string(c.page));
        ClearHandlerCalls();
        Page buffer = Filled(0xAA);
        EXPECT_LT(lib().ReadPage(c.connection, c.database, c.page, buffer.data()), 0);
        EXPECT_EQ(buffer, Filled(0xAA));
        ASSERT_EQ(MessageCalls().size(), 1u);
        EXPECT_EQ(MessageCalls()[0].number, c.message);
    }
    // Here there is no buffer to compare, so only the negative result is checked.
    EXPECT_LT(lib().ReadPage(sa_, "sales", 24, nullptr), 0);
}

// An empty name and a null one both stand for the current database. The first read leaves zeros in
// the buffer, so the two bytes checked at the end must come from the second read, after the switch
// to sales.
TEST_P(ReadPageTest, NoDatabaseNameReadsTheCurrentOne) {
    Page buffer = Filled(0xAA);
    EXPECT_EQ(lib().ReadPage(sa_, "", 24, buffer.data()), 2048);  // master: nothing stored
    EXPECT_EQ(buffer, Filled(0));
    ASSERT_EQ(lib().Use(sa_, "sales"), kSucceed);
    EXPECT_EQ(lib().ReadPage(sa_, nullptr, 24, buffer.data()), 2048);
    EXPECT_EQ(buffer[3], 24);
    EXPECT_EQ(buffer[200], 200);
}

TEST_P(ReadPageTest, ReadsFailAfterTheFirstN) {
    // Must be set before Connect, because the setting is taken up when the connection opens.
    ScopedEnv reads("TESSAROK_FAIL_READS_AFTER", "2");
    DBPROCESS* connection = Connect("sa", "secret");
    ASSERT_NE(connection, nullptr);
    Page buffer;
    // With a limit of 2 this read is the first. The out-of-range read below is the second and
    // fails for its own reason, and the three after it are refused with one message each.
    EXPECT_EQ(lib().ReadPage(connection, "sales", 24, buffer.data()), 2048);
    EXPECT_EQ(lib().ReadPage(connection, "sales", kSalesPages, buffer.data()), -1);  // counts too
    ClearHandlerCalls();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lib().ReadPage(connection, "sales", 24, buffer.data()), -1);
    ASSERT_EQ(MessageCalls().size(), 3u);
    EXPECT_EQ(MessageCalls()[0].number, 17003);
    // Batches go on working; the earlier connection is not affected.
    EXPECT_TRUE(lib().Run(connection, {"select @@version"}));
    EXPECT_EQ(lib().ReadPage(sa_, "sales", 24, buffer.data()), 2048);
}

// With a limit of 1 the first batch runs and the next two are refused. The refusal has to come
// from dbsqlexec, giving an empty optional; a refused dbcmd would make Run throw. Page reads are
// not held to this limit, as the last line shows.
TEST_P(ReadPageTest, QueriesFailAfterTheFirstN) {
    ScopedEnv queries("TESSAROK_FAIL_QUERIES_AFTER", "1");
    DBPROCESS* connection = Connect("sa", "secret");
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(lib().Run(connection, {"select @@version"}));
    ClearHandlerCalls();
    EXPECT_FALSE(lib().Run(connection, {"select @@version"}));
    EXPECT_FALSE(lib().Run(connection, {"select @@version"}));
    ASSERT_EQ(MessageCalls().size(), 2u);
    EXPECT_EQ(MessageCalls()[0].number, 17003);
    Page buffer;
    EXPECT_EQ(lib().ReadPage(connection, "sales", 24, buffer.data()), 2048);
}

TEST_P(ReadPageTest, SettingsAreReadWhenTheConnectionOpens) {
    DBPROCESS* before = sa_;
    DBPROCESS* zero = nullptr;
    {
        // 0 is a valid limit and refuses the very first read. The variable is restored at the end
        // of this block, before any read, so the failure below shows that the connection kept the
        // value it opened with.
        ScopedEnv reads("TESSAROK_FAIL_READS_AFTER", "0");
        zero = Connect("sa", "secret");
        ASSERT_NE(zero, nullptr);
    }
    Page buffer;
    EXPECT_EQ(lib().ReadPage(before, "sales", 24, buffer.data()), 2048);
    EXPECT_EQ(lib().ReadPage(zero, "sales", 24, buffer.data()), -1);
    // Values that are no whole number are ignored.
    for (const char* value : {"", "abc", "-1", "2x", " 1"}) {
        SCOPED_TRACE(value);
        ScopedEnv reads("TESSAROK_FAIL_READS_AFTER", value);
        ScopedEnv queries("TESSAROK_FAIL_QUERIES_AFTER", value);
        DBPROCESS* connection = Connect("sa", "secret");
        ASSERT_NE(connection, nullptr);
        // Three rounds are enough to expose a lenient parser: "2x" read as 2 would fail on the
        // third read, " 1" read as 1 on the second, and "abc" read as 0 on the first.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(lib().ReadPage(connection, "sales", 24, buffer.data()), 2048);
            EXPECT_TRUE(lib().Run(connection, {"select @@version"}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothFlavours, ReadPageTest, ::testing::Values(Flavour::Sybase, Flavour::Microsoft),
                         FlavourParamName);

}  // namespace
}  // namespace imageserver_test
