// The scan of a dump file: which log pages make the chain's first and last page, what
// the loading progress shows page by page, when the scan stops, and what it refuses.
#include "pages/dump_scan.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "base/progress.h"
#include "unit/pages/dump_fixture.h"

#include <utility>

namespace {

// Records every step of the loading progress with the busy state at that moment.
class LoadingUi : public ScriptedUi {
public:
    // percent is -1 when the percentage is the same as at the step before. The defaulted
    // comparison lets whole vectors of steps be compared.
    struct Step {
        long page;
        int percent;
        bool operator==(const Step&) const = default;
    };
    void LoadingStep(long page, int percent) override
    {
        ScriptedUi::LoadingStep(page, percent);
        steps.push_back({page, percent});
        // Once false the flag stays false, so a single step without the busy bit, or with Exit
        // enabled, is enough to fail the test.
        busyDuringSteps = busyDuringSteps && IsBusy(kBusyDumpScan) && !exitEnabled;
    }
    std::vector<Step> steps;
    // Also stays true when no step arrives at all, so it means something only together with the
    // comparison of steps.
    bool busyDuringSteps = true;
};

// Each case with the scan reading by itself, and with readers ahead of it in chunks of one
// page and of two (the readers' path is taken for files of any size when they are given).
class DumpScanTest : public DumpTest, public ::testing::WithParamInterface<DumpScanReaders> {
protected:
    void SetUp() override
    {
        DumpTest::SetUp();
        // From here on messages and progress go to loading, which is why the tests read
        // loading.messages and not ui.messages.
        SetUi(&loading);
    }
    // Returns the scan's own result: 1 when it ran to the end, 3 when it was stopped, 0 when it
    // was refused. The file is kept in a member so that a test can ask for its position
    // afterwards.
    int Scan()
    {
        file = std::make_unique<cDumpFile>(dumpPath);
        EXPECT_TRUE(file->IsOpen());
        return ScanDumpFile(*file, GetParam());
    }
    // Has the same status as LogPage, so only the object id, 500 instead of 8, tells the scan that
    // this is not a log page.
    static PageBuilder DataPage(int32_t n)
    {
        PageBuilder b(false);
        b.Header(n, 0, 0, 500).Status(0x0001);
        return b;
    }
    std::pair<int32_t, int32_t> Recorded() const { return {CurrentPage().firstLogPage, CurrentPage().lastLogPage}; }

    LoadingUi loading;
    std::unique_ptr<cDumpFile> file;
};

// The first log page in the file starts the chain, and after that only the page named as next
// extends it. In the third case 100 expects 101, so 200 is passed over; 101 expects 102, so 300 is
// passed over; 102 has no next page, so 103 comes too late.
TEST_P(DumpScanTest, TheChainIsFollowedInFileOrder)
{
    struct Case {
        const char* what;
        std::vector<PageBuilder> pages;
        std::pair<int32_t, int32_t> firstAndLast;
    } cases[] = {
        {"in chain order", {LogPage(500, 501, 0), LogPage(501, 0, 500)}, {500, 501}},
        {"the last page before the first: the chain is complete at once",
         {LogPage(501, 0, 500), LogPage(500, 501, 0)}, {501, 501}},
        {"a page off the chain is only indexed; the expected page continues the chain, pages after its end do not",
         {LogPage(100, 101, 0), LogPage(200, 201, 0), LogPage(101, 102, 100), LogPage(300, 0, 0),
          LogPage(102, 0, 101), LogPage(103, 0, 102)},
         {100, 102}},
        {"a chain cut short: the page after the gap never comes",
         {LogPage(100, 101, 0), LogPage(102, 103, 101), LogPage(103, 0, 102)}, {100, 100}},
        {"pages of other objects between the log pages",
         {DataPage(40), LogPage(100, 101, 0), DataPage(41), LogPage(101, 0, 100)}, {100, 101}},
        {"a page naming itself as its next page", {LogPage(7, 7, 7), LogPage(7, 7, 7)}, {7, 7}},
        {"no log page at all", {DataPage(40), DataPage(41)}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded pages and the index are program-wide state: without the reset, a case would
        // start with the chain and pages of the one before.
        CurrentPage().firstLogPage = CurrentPage().lastLogPage = -1;
        PageIndex().clear();
        WriteDump(c.pages);
        // The scan takes its total from here, and a total of 0 would stop it at the first page.
        DatabaseDescriptor().pages = static_cast<int32_t>(c.pages.size());
        EXPECT_EQ(Scan(), 1);
        EXPECT_EQ(Recorded(), c.firstAndLast);
        // The page number is read from the first four bytes of each page. Page 7, written twice,
        // still has one entry.
        for (const PageBuilder& p : c.pages)
            EXPECT_EQ(PageIndex().count(static_cast<int32_t>(GetInt4(p.bytes.data(), BigEndianPages()))), 1u) << "every page is indexed";
    }
}

TEST_P(DumpScanTest, LoadingProgressPageByPage)
{
    using Step = LoadingUi::Step;
    // pages is what the file holds, total what the dialog is told. With a total of 200, page 1 is
    // 0.5 and shows 1, page 2 is exactly 1 and gives -1 as unchanged, page 3 is 1.5 and shows 2.
    // With a total of 2, page 3 would be 150, is held at 100 and so is unchanged too.
    struct Case {
        const char* what;
        int pages;
        int32_t total;
        std::string tail;
        std::vector<Step> steps;
    } cases[] = {
        {"ten whole pages and 100 bytes more", 10, 10, std::string(100, 'T'),
         {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}, {7, 70}, {8, 80}, {9, 90}, {10, 100}}},
        {"200 pages to load: 0.5 and 1.5 go up", 3, 200, "", {{1, 1}, {2, -1}, {3, 2}}},
        {"thirds to the nearest integer", 3, 3, "", {{1, 33}, {2, 67}, {3, 100}}},
        {"more pages than the total: at most 100", 3, 2, "", {{1, 50}, {2, 100}, {3, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PageBuilder> pages;
        for (int i = 0; i < c.pages; ++i)
            pages.push_back(DataPage(40 + i));
        WriteDump(pages, 14336, c.tail);
        DatabaseDescriptor().pages = c.total;
        loading.steps.clear();
        EXPECT_EQ(Scan(), 1);
        EXPECT_EQ(loading.loadingTotal, c.total) << "Pages to load";
        EXPECT_EQ(loading.steps, c.steps);
        EXPECT_TRUE(loading.busyDuringSteps) << "busy bit 0x200 held and Exit grey while loading";
        EXPECT_FALSE(loading.loadingOpen);
        EXPECT_FALSE(IsBusy(kBusyDumpScan));
        EXPECT_TRUE(loading.exitEnabled);
        // For ten pages this is 14336 + 20480 = 34816; the 100 bytes of the tail are not consumed.
        EXPECT_EQ(file->Tell(), 14336 + 2048 * c.pages) << "left after the last whole page";
    }
}

TEST_P(DumpScanTest, CancelQuitAndAZeroTotalStopTheScan)
{
    // A limit of -1 leaves that kind of stop out of the case. The total of 10 exceeds the three
    // pages written, so in the first two cases the total cannot be what ends the scan.
    struct Case {
        const char* what;
        long cancelAfter, quitAfter;
        int32_t total;
        std::pair<int32_t, int32_t> recorded;
        std::vector<int32_t> indexed;
    } cases[] = {
        // Two pumps per page: the third pump (the progress step of page 2) sees Cancel.
        {"Cancel while page 2 is loaded", 2, -1, 10, {500, 500}, {500}},
        {"the application quits while page 2 is read", -1, 2, 10, {500, 500}, {500}},
        {"no pages to load: stops at the first page", -1, -1, 0, {-1, -1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurrentPage().firstLogPage = CurrentPage().lastLogPage = -1;
        PageIndex().clear();
        WriteDump({LogPage(500, 501, 0), LogPage(501, 0, 500), LogPage(600, 0, 0)});
        DatabaseDescriptor().pages = c.total;
        loading.cancelAfterPumps = c.cancelAfter;
        loading.quitAfterPumps = c.quitAfter;
        // Cancel, quitting and a zero total all give the same result, so the caller cannot tell
        // them apart by it.
        EXPECT_EQ(Scan(), 3);
        EXPECT_EQ(Recorded(), c.recorded) << "what was recorded before the stop stays";
        std::vector<int32_t> indexed;
        for (const auto& [page, offset] : PageIndex())
            indexed.push_back(page);
        EXPECT_EQ(indexed, c.indexed);
        EXPECT_FALSE(loading.loadingOpen);
        EXPECT_FALSE(IsBusy(kBusyDumpScan));
    }
}

TEST_P(DumpScanTest, WhatTheScanRefuses)
{
    WriteDump({LogPage(500, 0, 0)});
    DatabaseDescriptor().pages = 1;
    {
        // Holds the busy bit that the scan checks. The block ends before the next check, since
        // every later scan would otherwise be refused for this reason.
        cProgressDialog running(kBusyDumpScan);
        EXPECT_EQ(Scan(), 0) << "a scan is already running";
        EXPECT_EQ(loading.loadingTotal, -1) << "nothing shown";
        EXPECT_TRUE(PageIndex().empty());
    }

    // A negative offset makes the seek fail. The single message counted below also shows that the
    // refusal above added none.
    LogFile().firstPageOffset = -1;
    EXPECT_EQ(Scan(), 0);
    ASSERT_EQ(loading.messages.size(), 1u);
    EXPECT_EQ(loading.messages[0].text, "1st fseek failed");
    EXPECT_EQ(loading.loadingTotal, -1);
    // Put back so that the short files are refused for their length and not for the seek.
    LogFile().firstPageOffset = 14336;

    // An empty file, a header with nothing after it, and a page one byte short.
    for (const std::string& bytes : {std::string(), std::string(14336, 'H'), std::string(14336 + 2047, 'H')}) {
        WriteFile(bytes);
        EXPECT_EQ(Scan(), 0) << "no whole page after H in " << bytes.size() << " bytes";
        EXPECT_FALSE(IsBusy(kBusyDumpScan));
    }
}

TEST_P(DumpScanTest, TheCurrentPageIsLeftAsItWas)
{
    PutLog(100, 0, 0);
    Show(100);
    const std::array<uint8_t, 2048> before = server->pages[100];
    WriteDump({LogPage(500, 501, 0), LogPage(501, 0, 500)});
    DatabaseDescriptor().pages = 2;
    EXPECT_EQ(Scan(), 1);
    // The scan must not read through the current page's buffer, which still shows page 100,
    // although the first and last log page kept in the same object do change.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), CurrentPage().Buffer()));
    EXPECT_EQ(Recorded(), (std::pair<int32_t, int32_t>{500, 501}));
}

INSTANTIATE_TEST_SUITE_P(Readers, DumpScanTest,
                         ::testing::Values(DumpScanReaders{}, DumpScanReaders{2, 1}, DumpScanReaders{3, 2}),
                         [](const ::testing::TestParamInfo<DumpScanReaders>& info) {
                             // The default value has no threads and is named Alone; the others
                             // become 2ReadersOf1 and 3ReadersOf2. GoogleTest needs these names to
                             // be unique and made of letters, digits and underscores.
                             return info.param.threads == 0 ? std::string("Alone")
                                                            : std::to_string(info.param.threads) + "ReadersOf" +
                                                                  std::to_string(info.param.chunkPages);
                         });

}  // namespace
