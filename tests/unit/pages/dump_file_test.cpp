// The dump file reader: sequential reads served from blocks give the file's bytes
// whatever the read sizes and wherever the blocks end; positioned reads leave the
// sequential position alone; whole-page reads take a whole page or nothing; only regular
// files open; page counts by header size.
#include "pages/dump_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

class DumpFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three and a half blocks of a pattern in which no byte repeats nearby.
        bytes.resize(cDumpFile::kBlockSize * 7 / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    TempDir dir{"tessarok-dumpfile"};
    std::string path = (dir.path() / "f.dmp").string();
    std::vector<uint8_t> bytes;
};

TEST_F(DumpFileTest, SequentialReadsGiveTheFileAsItIs)
{
    struct Case {
        int64_t from;
        std::size_t chunk;
    } cases[] = {{0, 2048}, {2130, 2048}, {14336, 2048}, {1000, 3000}, {5, cDumpFile::kBlockSize + 17}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " in reads of " + std::to_string(c.chunk));
        cDumpFile file(path);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Seek(c.from));
        std::vector<uint8_t> got, chunk(c.chunk);
        std::size_t n;
        while ((n = file.Read(chunk.data(), chunk.size())) > 0) {
            got.insert(got.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
            if (c.chunk == 1 && got.size() > 100000)
                break;  // enough of the byte-by-byte case
        }
        const std::vector<uint8_t> expected(bytes.begin() + c.from, bytes.begin() + c.from + static_cast<long>(got.size()));
        EXPECT_EQ(got, expected);
        if (c.chunk != 1) {
            EXPECT_EQ(got.size(), bytes.size() - static_cast<std::size_t>(c.from));
            EXPECT_EQ(file.Tell(), static_cast<int64_t>(bytes.size()));
        }
        EXPECT_FALSE(file.Error());
    }
}

TEST_F(DumpFileTest, PositionedAndWholePageReads)
{
    cDumpFile file(path);
    ASSERT_TRUE(file.Seek(4096));
    std::vector<uint8_t> page(2048);
    ASSERT_TRUE(file.ReadExactly(page.data(), 2048));
    EXPECT_EQ(page, std::vector<uint8_t>(bytes.begin() + 4096, bytes.begin() + 6144));

    const int64_t far = static_cast<int64_t>(cDumpFile::kBlockSize) * 3 + 99;
    EXPECT_EQ(file.ReadAt(far, page.data(), 2048), 2048u);
    EXPECT_EQ(page, std::vector<uint8_t>(bytes.begin() + far, bytes.begin() + far + 2048));
    EXPECT_EQ(file.Tell(), 6144) << "a positioned read leaves the sequential position";
    ASSERT_TRUE(file.ReadExactly(page.data(), 2048));
    EXPECT_EQ(page, std::vector<uint8_t>(bytes.begin() + 6144, bytes.begin() + 8192));

    // The last 1000 bytes are not a whole page: nothing is taken.
    const int64_t tail = static_cast<int64_t>(bytes.size()) - 1000;
    ASSERT_TRUE(file.Seek(tail));
    std::vector<uint8_t> untouched(2048, 0xAB);
    EXPECT_FALSE(file.ReadExactly(untouched.data(), 2048));
    EXPECT_EQ(untouched, std::vector<uint8_t>(2048, 0xAB));
    EXPECT_EQ(file.Tell(), tail);
    EXPECT_EQ(file.ReadAt(tail, page.data(), 2048), 1000u);
    EXPECT_EQ(file.ReadAt(static_cast<int64_t>(bytes.size()) + 5, page.data(), 2048), 0u);

    EXPECT_FALSE(file.Seek(-1));
    EXPECT_EQ(file.Tell(), tail);
    EXPECT_EQ(file.Size(), static_cast<int64_t>(bytes.size()));
}

TEST_F(DumpFileTest, ReadAheadGivesTheFileAsItIsAndIsReadAgainOnceItEnds)
{
    cDumpFile file(path);
    ASSERT_TRUE(file.IsOpen());
    std::vector<uint8_t> page(2048);
    auto expect = [&](int64_t at, std::size_t got) {
        const std::size_t have = static_cast<std::size_t>(std::max<int64_t>(0, static_cast<int64_t>(bytes.size()) - at));
        EXPECT_EQ(got, std::min<std::size_t>(have, 2048)) << at;
        EXPECT_TRUE(std::equal(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(got),
                               bytes.begin() + at))
            << at;
    };
    {
        const cReadAheadScope scope(&file);
        // Page after page over the ends of blocks, jumps back and forward, a read at an
        // odd offset, a page that runs past the end of the file and one after it.
        std::vector<int64_t> offsets;
        for (int64_t at = 2130; at < static_cast<int64_t>(bytes.size()); at += 2048)
            offsets.push_back(at);
        offsets.insert(offsets.end(), {99, 2048 * 5, 2048 * 6, 2048 * 7, 1, 2049,
                                       static_cast<int64_t>(bytes.size()) - 1000,
                                       static_cast<int64_t>(bytes.size()) + 5});
        for (int64_t at : offsets)
            expect(at, file.ReadAt(at, page.data(), 2048));
        EXPECT_FALSE(file.Error());
        for (int64_t at = 0; at < 2048 * 8; at += 2048)  // in the block read ahead now
            expect(at, file.ReadAt(at, page.data(), 2048));
    }
    // The file is cut while a walk reads it: what it lost is not given from the block
    // once the walk goes on.
    {
        const cReadAheadScope scope(&file);
        expect(0, file.ReadAt(0, page.data(), 2048));
        expect(2048, file.ReadAt(2048, page.data(), 2048));  // the block from here on
        std::filesystem::resize_file(path, 2048 * 4 + 100);
        // Its size is asked for again once a millisecond has passed.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        expect(2048 * 2, file.ReadAt(2048 * 2, page.data(), 2048));
        EXPECT_EQ(file.ReadAt(2048 * 4, page.data(), 2048), 100u);
        EXPECT_EQ(file.ReadAt(2048 * 5, page.data(), 2048), 0u);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    // The file changes between two walks: the second reads it as it is now.
    ASSERT_NE(bytes[2048 * 3], 0x5A);
    bytes[2048 * 3] = 0x5A;
    {
        std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(2048 * 3);
        out.put('\x5A');
    }
    {
        const cReadAheadScope scope(&file);
        for (int64_t at = 0; at < 2048 * 8; at += 2048)
            expect(at, file.ReadAt(at, page.data(), 2048));
    }
    EXPECT_EQ(file.Tell(), 0) << "positioned reads leave the sequential position";
}

TEST_F(DumpFileTest, OnlyRegularFilesOpen)
{
    for (const std::string& other : {dir.path().string(), std::string("/dev/null"), path + ".missing"}) {
        cDumpFile file(other);
        EXPECT_FALSE(file.IsOpen()) << other;
        uint8_t b[16];
        EXPECT_EQ(file.Read(b, sizeof b), 0u);
        EXPECT_EQ(file.Size(), -1);
    }
}

TEST(DumpPageCountTest, WholePagesAfterTheHeader)
{
    struct Case {
        int64_t size, header;
        int32_t pages;
    } cases[] = {
        {100000, 14336, 41},
        {14336 + 10 * 2048 + 100, 14336, 10},
        {2130 + 2048, 2130, 1},
        {2048 + 2047, 2048, 0},
        {2048, 2048, 0},   // a header only
        {1000, 14336, 0},  // shorter than the header
        {0, 2048, 0},
        {2048 + 2048LL * 3000000000LL, 2048, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DumpPageCount(c.size, c.header), c.pages) << c.size << " bytes, header " << c.header;
}

}  // namespace
