#include "pages/byte_order.h"
#include "pages/dump_file.h"
#include "pages/page.h"
#include "pages/recent_pages.h"
#include "base/progress.h"
#include "support/page_builder.h"
#include "support/page_server_stub.h"
#include "support/test_state.h"

#include <climits>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace {

// A server that holds a few pages and records what it was asked.
using FakeServer = PageServerStub;

class PageTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        auto server = std::make_unique<FakeServer>();
        fake = server.get();
        SetServerPageReader(std::move(server));
        path = std::filesystem::temp_directory_path() /
               ("tessarok-page-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        std::filesystem::remove(path);
        CoreTest::TearDown();
    }

    void Load(cPage& page, const PageBuilder& b) { std::copy(b.bytes.begin(), b.bytes.end(), page.Buffer()); }

    // Writes a dump: H bytes of header, then the pages.
    void WriteDump(int64_t header, const std::vector<PageBuilder>& pages, std::size_t extra = 0)
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(static_cast<std::size_t>(header), 'H');
        for (const PageBuilder& p : pages)
            out.write(reinterpret_cast<const char*>(p.bytes.data()), 2048);
        out << std::string(extra, 'T');
    }

    // Opens the dump in log-file mode and indexes every page, as the scan does.
    void OpenAndIndex(int64_t header)
    {
        LogFileState& lf = LogFile();
        lf.file = std::make_unique<cDumpFile>(path.string());
        ASSERT_TRUE(lf.file->IsOpen());
        lf.firstPageOffset = header;
        lf.file->Seek(header);
        cPage& page = CurrentPage();
        while (page.ReadFromFile(*lf.file, -1) == 1)
            page.IndexPage(*lf.file);
        lf.mode = true;
    }

    FakeServer* fake = nullptr;
    std::filesystem::path path;
};

TEST_F(PageTest, HeaderFieldsInBothByteOrders)
{
    for (bool big : {true, false}) {
        SetBigEndianPages(big);
        PageBuilder b(big);
        b.Header(1000, 1001, 999, 8).Timestamp(0x1234, 0x89ABCDEF).Rows(7).Status(0x8001);
        b.Put1(22, 3).IndexId(2).Put2(26, 1500).Put2(30, 44);
        cPage page;
        Load(page, b);
        EXPECT_EQ(page.thispage(), 1000);
        EXPECT_EQ(page.nextpage(), 1001);
        EXPECT_EQ(page.prevpage(), 999);
        EXPECT_EQ(page.objid(), 8);
        EXPECT_EQ(page.ts_low(), 0x89ABCDEFu);
        EXPECT_EQ(page.ts_high(), 0x1234);
        EXPECT_EQ(page.nextrno(), 7);
        EXPECT_EQ(page.level(), 3);
        EXPECT_EQ(page.indid(), 2);
        EXPECT_EQ(page.freeoff(), 1500);
        EXPECT_EQ(page.status(), 0x8001);
        EXPECT_EQ(page.minlen(), 44);
    }
}

// Where a walk forwards goes: a page's next page, or after an allocation page the next
// one; a damaged allocation page number at the top wraps round instead of overflowing.
TEST_F(PageTest, TheNextPageOfAWalk)
{
    struct Case {
        int32_t thispage, nextpage, objid;
        int32_t expected;
    } cases[] = {
        {1000, 1001, 8, 1001},
        {1000, 0, 8, 0},
        {512, 77, 99, 768},
        {INT32_MAX - 100, 5, 99, INT32_MIN + 155},
    };
    for (bool big : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.thispage) + (big ? " big-endian" : " little-endian"));
            PageBuilder b(big);
            b.Header(c.thispage, c.nextpage, 0, c.objid);
            cPage page;
            std::copy(b.bytes.begin(), b.bytes.end(), page.Buffer());
            EXPECT_EQ(page.NextInWalk(big), c.expected);
        }
    }
}

TEST_F(PageTest, RowSlots)
{
    SetBigEndianPages(true);
    PageBuilder b(true);
    b.Header(5, 0, 0, 100).Rows(6).Slot(0, 32).Slot(1, 0).Slot(2, 2047).Slot(3, 2048).Slot(4, 31).Slot(5, 0x8000);
    cPage page;
    Load(page, b);
    EXPECT_EQ(page.RowPointer(0), page.Buffer() + 32);
    EXPECT_EQ(page.RowPointer(1), nullptr);  // slot holds 0
    EXPECT_EQ(page.RowPointer(2), page.Buffer() + 2047);
    EXPECT_EQ(page.RowPointer(3), nullptr);  // past the page
    EXPECT_EQ(page.RowPointer(4), nullptr);  // inside the header
    EXPECT_EQ(page.RowPointer(5), nullptr);  // negative offset
    EXPECT_EQ(page.RowPointer(-1), nullptr);
    EXPECT_EQ(page.RowPointer(6), nullptr);  // n == nextrno

    // A slot count so large that the slot words would run into the header.
    PageBuilder huge(true);
    huge.Header(5, 0, 0, 100).Rows(2000).Put2(30, 0);
    for (int n = 0; n < 1008; ++n)
        huge.Slot(n, 100);
    Load(page, huge);
    EXPECT_NE(page.RowPointer(1007), nullptr);  // slot word at 32
    // Slot 1008 would be the word at 30 (minlen, here 0); 1010 the word at 26.
    EXPECT_EQ(page.RowPointer(1008), nullptr);
    EXPECT_EQ(page.RowPointer(1999), nullptr);
}

TEST_F(PageTest, SlotCountIsWhatThePageCanHold)
{
    SetBigEndianPages(false);
    // (2046 - 32) / 2 + 1 = 1008 slot words lie between the header and the page's end.
    const struct {
        int16_t rows;
        int slots;
    } cases[] = {{0, 0}, {7, 7}, {1007, 1007}, {1008, 1008}, {1009, 1008}, {27759, 1008}, {32767, 1008},
                 {-1, 0}, {-32768, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        PageBuilder b(false);
        b.Header(5, 0, 0, 8).Rows(c.rows);
        cPage page;
        Load(page, b);
        EXPECT_EQ(page.nextrno(), c.rows);
        EXPECT_EQ(page.SlotCount(), c.slots);
    }
}

TEST_F(PageTest, RowDataSkipsTheLogRecordHeader)
{
    SetBigEndianPages(false);
    PageBuilder b(false);
    b.Header(7, 0, 0, 8).Rows(3).Slot(0, 100).Slot(1, 200).Slot(2, 2020);
    b.Put1(100 + 2, 4);   // insert
    b.Put1(200 + 2, 11);  // inoop
    b.Put1(2020 + 2, 4);  // too close to the end for its header
    cPage page;
    Load(page, b);
    SharedBlock().serverVersion = 1000;
    EXPECT_EQ(page.RowData(0), page.Buffer() + 144);
    EXPECT_EQ(page.RowData(1), page.Buffer() + 216);
    EXPECT_EQ(page.RowData(2), nullptr);
    SharedBlock().serverVersion = 1100;
    EXPECT_EQ(page.RowData(0), page.Buffer() + 148);
    EXPECT_EQ(page.RowData(1), page.Buffer() + 232);

    b.Header(7, 0, 0, 50);  // a data page: the row itself
    Load(page, b);
    EXPECT_EQ(page.RowData(0), page.Buffer() + 100);
}

TEST_F(PageTest, ServerReads)
{
    SetBigEndianPages(true);
    PageBuilder p(true);
    p.Header(300, 301, 299, 8);
    fake->pages[300] = p.bytes;

    cPage& page = CurrentPage();
    EXPECT_EQ(page.ReadPage(nullptr, "db", 300), 1);
    EXPECT_EQ(page.thispage(), 300);

    EXPECT_EQ(page.ReadPage(nullptr, "db", 301), 0);
    EXPECT_EQ(fake->uses, 1);  // the database is selected again after a failed read
    EXPECT_EQ(page.thispage(), 300);  // the buffer keeps the page read last

    EXPECT_EQ(page.ReadPage(nullptr, "db", -4), 0);
    EXPECT_EQ(fake->reads, (std::vector<int32_t>{300, 301}));  // nothing read for -4
}

TEST_F(PageTest, CancelAndQuitGiveThreeBeforeAnyRead)
{
    SetBigEndianPages(true);
    PageBuilder p(true);
    p.Header(256, 0, 0, 99).Status(0);
    WriteDump(2048, {p});
    OpenAndIndex(2048);
    fake->pages[256] = p.bytes;

    SetCancelFlag();
    EXPECT_EQ(CurrentPage().ReadPage(nullptr, "db", 256), 3);  // even an indexed page

    EXPECT_TRUE(fake->reads.empty());

    // A quit request met while pumping: 3 as well, and nothing read.
    ResetProgramState();
    SetUi(&ui);
    auto server = std::make_unique<FakeServer>();
    fake = server.get();
    fake->pages[256] = p.bytes;
    SetServerPageReader(std::move(server));
    ui.quitAfterPumps = 0;
    EXPECT_EQ(CurrentPage().ReadPage(nullptr, "db", 256), 3);
    EXPECT_TRUE(fake->reads.empty());
    EXPECT_EQ(CurrentPage().ReadPage(nullptr, "db", 256), 1);  // the next read goes ahead
}

TEST_F(PageTest, RecentPagesReadEachPageOnceWhileItIsKept)
{
    SetBigEndianPages(true);
    constexpr int kept = cRecentPages::kRecentPages;
    for (int32_t n = 1000; n <= 1000 + kept; ++n) {
        PageBuilder p(true);
        p.Header(n, 0, 0, 70);
        fake->pages[n] = p.bytes;
    }
    cRecentPages recent;
    const cPage* page = nullptr;
    auto read = [&](int32_t n) {
        page = nullptr;
        const std::size_t before = fake->reads.size();
        bool wasKept = true;
        const Result result = recent.Read(nullptr, "db", n, page, &wasKept);
        if (result == kDone) {
            EXPECT_NE(page, nullptr);
            EXPECT_EQ(page->thispage(), n);  // the page asked for, never another kept one
            // Given as the kept copy exactly when the server was not asked.
            EXPECT_EQ(wasKept, fake->reads.size() == before) << "page " << n;
        } else {
            EXPECT_FALSE(wasKept) << "page " << n;
        }
        return result;
    };
    std::vector<int32_t> expected;
    // The pages kept are read once, whatever the order they are asked for again.
    for (int32_t n = 1000; n < 1000 + kept; ++n) {
        EXPECT_EQ(read(n), kDone);
        expected.push_back(n);
    }
    for (int32_t n = 1000 + kept - 1; n >= 1000; --n)
        EXPECT_EQ(read(n), kDone);
    EXPECT_EQ(fake->reads, expected);

    // One page more takes the place of the one asked for longest ago (1000 + kept - 1,
    // as 1000 was asked for last above), which is read again when it is asked for.
    EXPECT_EQ(read(1000 + kept), kDone);
    EXPECT_EQ(read(1000), kDone);
    EXPECT_EQ(read(1000 + kept - 1), kDone);
    expected.insert(expected.end(), {1000 + kept, 1000 + kept - 1});
    EXPECT_EQ(fake->reads, expected);

    // A read that fails keeps nothing: the page is asked for again, and given once the
    // server has it.
    EXPECT_EQ(read(2000), kFailed);
    EXPECT_EQ(read(2000), kFailed);
    PageBuilder late(true);
    late.Header(2000, 0, 0, 70);
    fake->pages[2000] = late.bytes;
    EXPECT_EQ(read(2000), kDone);
    EXPECT_EQ(read(2000), kDone);
    expected.insert(expected.end(), {2000, 2000, 2000});
    EXPECT_EQ(fake->reads, expected);

    // Cancel stops a read of a kept page too.
    SetCancelFlag();
    EXPECT_EQ(read(2000), kStopped);
    EXPECT_EQ(fake->reads, expected);
}

TEST_F(PageTest, LogFileModeReadsTheFileThenTheServer)
{
    SetBigEndianPages(false);
    PageBuilder inFile(false), onServer(false);
    inFile.Header(500, 501, 0, 8).Status(0);
    onServer.Header(499, 500, 0, 8).Status(0);
    fake->pages[499] = onServer.bytes;
    WriteDump(14336, {inFile});
    OpenAndIndex(14336);

    cPage& page = CurrentPage();
    EXPECT_EQ(page.ReadPage(nullptr, "db", 500), 1);
    EXPECT_EQ(page.thispage(), 500);
    EXPECT_TRUE(fake->reads.empty());
    EXPECT_EQ(page.ReadPage(nullptr, "db", 499), 1);
    EXPECT_EQ(page.thispage(), 499);
    EXPECT_EQ(fake->reads, std::vector<int32_t>{499});
    EXPECT_EQ(page.ReadPage(nullptr, "db", -1), 0);
}

TEST_F(PageTest, DuplicatePagesKeepTheLaterTimestamp)
{
    struct Case {
        uint16_t firstHigh;
        uint32_t firstLow;
        uint16_t secondHigh;
        uint32_t secondLow;
        int kept;  // 0: first copy, 1: second copy
    } cases[] = {
        {0, 5, 0, 7, 1},
        {1, 0, 0, 0xFFFFFFFF, 0},
        {0, 7, 0, 7, 0},  // equal: the earlier copy stays
        {0, 0xFFFFFFFF, 1, 0, 1},
    };
    for (const Case& c : cases) {
        ResetProgramState();
        SetUi(&ui);
        SetBigEndianPages(true);
        PageBuilder first(true), second(true);
        first.Header(1000, 1001, 999, 8).Timestamp(c.firstHigh, c.firstLow).Put2(26, 111);
        second.Header(1000, 1001, 999, 8).Timestamp(c.secondHigh, c.secondLow).Put2(26, 222);
        WriteDump(2048, {first, second});
        OpenAndIndex(2048);
        ASSERT_EQ(PageIndex().count(1000), 1u);
        EXPECT_EQ(PageIndex()[1000], 2048 + 2048 * c.kept);
        cPage page;
        ASSERT_EQ(page.ReadFromIndex(*LogFile().file, 1000), 1);
        EXPECT_EQ(page.freeoff(), c.kept ? 222 : 111);
    }
}

TEST_F(PageTest, WhichPagesAreIndexed)
{
    SetBigEndianPages(false);
    std::vector<PageBuilder> pages;
    auto add = [&](int32_t no, int32_t objid, uint16_t status, uint8_t indid) {
        PageBuilder b(false);
        b.Header(no, 0, 0, objid).Status(status).IndexId(indid);
        pages.push_back(b);
    };
    add(512, 99, 0x8000, 0);   // allocation page
    add(513, 8, 0x000E, 0);    // only bits 2, 4, 8
    add(514, 8, 0x8002, 0);    // bit 0x8000: not by the status rule
    add(515, 20, 0x0101, 1);   // data page bit, clustered
    add(516, 20, 0x0041, 0);   // data page bit with 0x40: no
    add(517, 20, 0x0001, 2);   // index id 2: no
    add(768, 20, 0x0001, 0);   // multiple of 256 that is not an allocation page: no
    add(0, 8, 0, 0);           // page 0 by the status rule: no (thispage must be > 0)
    WriteDump(2130, pages, 100);  // and a partial last page
    OpenAndIndex(2130);
    std::map<int32_t, int64_t> indexed(PageIndex().begin(), PageIndex().end());
    EXPECT_EQ(indexed, (std::map<int32_t, int64_t>{
                           {512, 2130}, {513, 2130 + 2048}, {515, 2130 + 3 * 2048}}));
}

TEST_F(PageTest, ReadFromFileScansForAPage)
{
    SetBigEndianPages(false);
    PageBuilder a(false), b(false);
    a.Header(10, 0, 0, 8);
    b.Header(11, 0, 0, 8);
    WriteDump(2048, {a, b});
    cDumpFile file(path.string());
    LogFile().mode = true;
    LogFile().firstPageOffset = 2048;
    cPage page;
    EXPECT_EQ(page.ReadFromFile(file, 11), 1);
    EXPECT_EQ(page.thispage(), 11);
    EXPECT_EQ(page.ReadFromFile(file, 12), 0);
    EXPECT_EQ(page.ReadFromFile(file, 10), 1);  // the error state was cleared
    EXPECT_EQ(page.thispage(), 10);

    file.Seek(2048 + 2048);
    EXPECT_EQ(page.ReadFromFile(file, -1), 1);
    EXPECT_EQ(page.fileOffset, 4096);
    EXPECT_EQ(page.ReadFromFile(file, -1), 0);
    EXPECT_EQ(page.fileOffset, -1);
}

TEST_F(PageTest, IsNewerThan)
{
    SetBigEndianPages(false);
    PageBuilder x(false), y(false);
    x.Timestamp(0, 7);
    y.Timestamp(0, 5);
    cPage px, py;
    Load(px, x);
    Load(py, y);
    EXPECT_TRUE(px.IsNewerThan(py));
    EXPECT_FALSE(py.IsNewerThan(px));
    EXPECT_FALSE(px.IsNewerThan(px));
}

TEST(DumpOffsetTest, FirstPageOffsetByVersion)
{
    EXPECT_EQ(FirstPageOffsetForVersion(490), 2048);
    EXPECT_EQ(FirstPageOffsetForVersion(599), 2048);
    EXPECT_EQ(FirstPageOffsetForVersion(600), 2130);
    EXPECT_EQ(FirstPageOffsetForVersion(601), 14336);
    EXPECT_EQ(FirstPageOffsetForVersion(1100), 14336);
    EXPECT_EQ((100000 - FirstPageOffsetForVersion(1100)) / 2048, 41);
}

}  // namespace
