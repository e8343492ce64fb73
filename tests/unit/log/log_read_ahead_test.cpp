// The log pages read ahead of a walk: in the order of the chain they give each page's
// bytes as the file holds them and its records as the walk's own parse finds them; a
// walk that asks for another page, a page the index does not hold, a link to page 0 and
// a file cut under the walk end the read-ahead, and it stays ended.
#include "log/log_read_ahead.h"
#include "support/log_page_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kHeader = 2048;
constexpr uint8_t kTypes[] = {0, 4, 30};  // begin, insert, end on every page

class LogReadAheadTest : public ::testing::Test {
protected:
    // Pages numbered first, first + 1, ... chained in that order (the last links to
    // `last`), written to the file in the order given by `order` (positions in the chain),
    // each with a begin, a row change and an end record of its own transaction.
    void Write(int count, int32_t first = 100, int32_t last = 0)
    {
        pages.clear();
        index.clear();
        for (int i = 0; i < count; ++i) {
            const int32_t number = first + i;
            LogPageWriter w(big, number, i + 1 < count ? number + 1 : last, i > 0 ? number - 1 : 0);
            w.Begin(number, 0, 1, 1, 7, 40000 + i, 300 * i, "t" + std::to_string(i), 0);
            w.Change(4, number, 0, 5000, number, 0, 1, 0, 2);
            w.End(number, 0, 40000 + i, 300 * i + 1, 2);
            pages.push_back(w.page.bytes);
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << std::string(static_cast<std::size_t>(kHeader), '\0');
        // Written backwards: the chain's pages are never where a sequential read finds them.
        for (int i = count - 1, k = 0; i >= 0; --i, ++k) {
            out.write(reinterpret_cast<const char*>(pages[static_cast<std::size_t>(i)].data()), kPageSize);
            index[first + i] = kHeader + int64_t{kPageSize} * k;
        }
    }

    // The walk's side: takes page n and checks its bytes and records.
    void ExpectTaken(cLogReadAhead& ahead, cDumpFile& file, int32_t n, std::size_t position)
    {
        SCOPED_TRACE("page " + std::to_string(n));
        cPage page;
        std::vector<cParsedRecord> records;
        std::vector<uint16_t> shardOf;
        ASSERT_TRUE(ahead.Take(n, file, page, records, shardOf));
        EXPECT_TRUE(shardOf.empty()) << "no shards asked for";
        ASSERT_EQ(std::memcmp(page.Buffer(), pages[position].data(), kPageSize), 0);
        cPage own;
        std::memcpy(own.Buffer(), pages[position].data(), kPageSize);
        ASSERT_EQ(records.size(), 3u);
        for (int slot = 0; slot < 3; ++slot) {
            const cParsedRecord expected = ParseLogRecord(own, slot, dialect);
            const cParsedRecord& got = records[static_cast<std::size_t>(slot)];
            EXPECT_EQ(got.status, expected.status);
            EXPECT_EQ(got.view.index(), expected.view.index());
            ASSERT_NE(got.Header(), nullptr);
            EXPECT_EQ(got.Header()->type, kTypes[slot]);
            EXPECT_EQ(got.Header()->xactPage, n);
            EXPECT_EQ(got.Header()->offset, expected.Header()->offset);
        }
        // The row change's row image is found where the walk's own read finds it (the
        // record's 60 bytes leave room for one).
        const cRowChangeRecord* change = records[1].As<cRowChangeRecord>();
        ASSERT_NE(change, nullptr);
        const uint8_t* data = own.RowData(1, dialect);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(change->rowData, data - own.Buffer());
        const cBeginXactRecord* begin = records[0].As<cBeginXactRecord>();
        ASSERT_NE(begin, nullptr);
        EXPECT_EQ(begin->name, "t" + std::to_string(position));
    }

    bool big = false;
    ServerDialect dialect{1100, false, false, 0};
    TempDir dir{"tessarok-readahead"};
    std::string path = (dir.path() / "log.dmp").string();
    std::vector<std::array<uint8_t, kPageSize>> pages;
    cPageIndex index;
};

TEST_F(LogReadAheadTest, GivesTheChainsPagesAndRecordsInOrder)
{
    // More pages than are read ahead at once: the pages taken are handed back and used again.
    const int count = static_cast<int>(cLogReadAhead::kPages) * 3 + 5;
    Write(count);
    cDumpFile file(path);
    cLogReadAhead ahead(file, index, dialect, 100);
    for (int i = 0; i < count; ++i)
        ExpectTaken(ahead, file, 100 + i, static_cast<std::size_t>(i));
    // The last page links to 0: there is nothing after it.
    cPage page;
    std::vector<cParsedRecord> records;
    std::vector<uint16_t> shardOf;
    EXPECT_FALSE(ahead.Take(0, file, page, records, shardOf));
}

// For a pass split by transaction: only the records its walk looks at (the row change
// is not an insind), and the shard of every slot, that of its transaction.
TEST_F(LogReadAheadTest, ForTheSplitPassItParsesWhatTheWalkLooksAtAndRoutesEverySlot)
{
    const int count = 40;
    Write(count);
    cDumpFile file(path);
    constexpr std::size_t kShards = 5;
    cLogReadAhead ahead(file, index, dialect, 100, cLogReadAhead::Records::WalkLooksAt, kShards);
    std::set<uint16_t> used;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("page " + std::to_string(100 + i));
        cPage page;
        std::vector<cParsedRecord> records;
        std::vector<uint16_t> shardOf;
        ASSERT_TRUE(ahead.Take(100 + i, file, page, records, shardOf));
        ASSERT_EQ(records.size(), 2u);
        EXPECT_NE(records[0].As<cBeginXactRecord>(), nullptr);
        EXPECT_NE(records[1].As<cEndXactRecord>(), nullptr);
        // The three records are of the page's one transaction: (page, 0).
        const uint64_t mixed = ((uint64_t{static_cast<uint32_t>(100 + i)} << 16) * 0x9E3779B97F4A7C15ull) >> 32;
        const auto shard = static_cast<uint16_t>((mixed * kShards) >> 32);
        EXPECT_EQ(shardOf, std::vector<uint16_t>(3, shard));
        used.insert(shard);
    }
    EXPECT_GT(used.size(), 2u) << "the transactions spread over the shards";
}

TEST_F(LogReadAheadTest, EndsWhereTheWalkWouldReadOnByItself)
{
    struct Case {
        const char* what;
        int32_t asked;   // what the walk asks for after the first two pages
        bool unindexed;  // the third page is not in the index
    } cases[] = {
        {"a page other than the next one", 150, false},
        {"the next page, which the index does not hold", 102, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(10);
        if (c.unindexed)
            index.erase(102);
        cDumpFile file(path);
        cLogReadAhead ahead(file, index, dialect, 100);
        ExpectTaken(ahead, file, 100, 0);
        ExpectTaken(ahead, file, 101, 1);
        cPage page;
        std::vector<cParsedRecord> records;
        std::vector<uint16_t> shardOf;
        const auto before = page.Buffer()[0];
        EXPECT_FALSE(ahead.Take(c.asked, file, page, records, shardOf));
        EXPECT_EQ(page.Buffer()[0], before) << "a page not taken is left as it was";
        EXPECT_TRUE(records.empty());
        EXPECT_FALSE(ahead.Take(103, file, page, records, shardOf)) << "once ended it stays ended";
    }
}

TEST_F(LogReadAheadTest, AChainThatComesBackIsReadAheadUntilTheWalkStops)
{
    // 100 -> 101 -> 102 -> 100 ...: the walk sees the loop itself; the read-ahead only
    // waits for room, and lets go when it is destroyed.
    Write(3, 100, 100);
    cDumpFile file(path);
    {
        cLogReadAhead ahead(file, index, dialect, 100);
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < 3; ++i)
                ExpectTaken(ahead, file, 100 + i, static_cast<std::size_t>(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // room filled again
    }
}

TEST_F(LogReadAheadTest, APageTheFileNoLongerHoldsIsNotTaken)
{
    Write(6);
    cDumpFile file(path);
    cLogReadAhead ahead(file, index, dialect, 100);
    ExpectTaken(ahead, file, 100, 0);
    // The file is cut after the page written first (the chain's last): the others are
    // gone, although they were read ahead before the cut. The walk's file sees the new
    // size once a millisecond has passed.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(kHeader + kPageSize));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cPage page;
    std::vector<cParsedRecord> records;
    std::vector<uint16_t> shardOf;
    EXPECT_FALSE(ahead.Take(101, file, page, records, shardOf));
    EXPECT_FALSE(ahead.Take(105, file, page, records, shardOf));
}

}  // namespace
