// The models behind the windowed program's pictures, on pages written here: the
// allocation map read from allocation pages of stated bytes (extents, owners, pages in
// use, units that cannot be read, the current page untouched), and the activity
// timeline's lanes, span and texts from transactions as the report pass hands them over.
#include "app/activity_timeline.h"
#include "app/allocation_map.h"
#include "app/page_on_display.h"
#include "base/status_panes.h"
#include "log/xact.h"
#include "unit/pages/chain_fixture.h"

#include <cmath>
#include <cstdint>

namespace {

class PicturesTest : public ChainTest {
protected:
    // An allocation page: extent i (objid, indid, alloc, status) at 48 + 16i.
    struct Extent {
        int i;
        int32_t objid;
        uint8_t indid, alloc, status;
    };
    void PutAllocation(int32_t n, std::initializer_list<Extent> extents, int32_t next = 0)
    {
        PageBuilder b(false);
        b.Header(n, next, n >= 256 ? n - 256 : 0, 99);
        for (const Extent& e : extents)
            b.Put4(48 + 16 * e.i + 8, static_cast<uint32_t>(e.objid))
                .Put1(48 + 16 * e.i + 12, e.alloc)
                .Put1(48 + 16 * e.i + 14, e.indid)
                .Put1(48 + 16 * e.i + 15, e.status);
        server->pages[n] = b.bytes;
    }
};

TEST_F(PicturesTest, ExtentsOwnersAndPagesFromTheAllocationPages)
{
    DatabaseDescriptor().databasePages = 768;  // three units; the middle one cannot be read
    PutAllocation(0, {{0, 8, 0, 0x0F, 0}, {1, 500, 0, 0xFF, 0}, {2, 500, 2, 0x01, 0}, {3, 777, 0, 0x03, 0},
                      {4, 500, 0, 0xFF, 0x04}});
    PutAllocation(512, {{31, 500, 0, 0x80, 0}});
    PutLog(100, 0, 0);
    Show(100);
    const std::array<uint8_t, 2048> shown = server->pages[100];

    cAllocationMap map;
    ASSERT_EQ(ReadAllocationMap(map), 1);
    EXPECT_EQ(server->reads, (std::vector<int32_t>{0, 256, 512}));
    EXPECT_EQ(std::memcmp(CurrentPage().Buffer(), shown.data(), 2048), 0) << "the current page is untouched";
    EXPECT_EQ(SharedBlock().currentPage, 100);

    ASSERT_EQ(map.Units(), 3);
    EXPECT_EQ(map.unreadUnits, std::vector<int32_t>{256});
    EXPECT_EQ(map.extents[1].firstPage, 8);
    EXPECT_EQ(map.extents[2].indid, 2);
    EXPECT_EQ(map.ExtentOfPage(8 * 32 * 2 + 31 * 8 + 7), &map.extents[95]);
    EXPECT_EQ(map.ExtentOfPage(768), nullptr);

    // Pages in use: bits of the extents in use; status 0x04 marks one that is not.
    EXPECT_EQ(map.extents[4].PagesUsed(), 0);
    EXPECT_FALSE(map.extents[4].InUse());
    EXPECT_EQ(map.PagesUsed(8), 4);
    EXPECT_EQ(map.PagesUsed(500), 8 + 1 + 1);
    EXPECT_EQ(map.PagesUsed(500, 0), 8 + 1);
    EXPECT_EQ(map.PagesUsed(500, 2), 1);
    EXPECT_EQ(map.PagesUsed(), 4 + 10 + 2);

    // Owners in id order, named by the catalog; one it does not hold by its number.
    ASSERT_EQ(map.objects.size(), 3u);
    EXPECT_EQ(map.objects[0].ShownName(), "dbo.syslogs");
    EXPECT_EQ(map.objects[1].ShownName(), "dbo.orders");
    EXPECT_EQ(map.objects[1].extents, 3);
    EXPECT_EQ(map.objects[2].ShownName(), "object 777");
    EXPECT_EQ(map.Object(777), &map.objects[2]);
    EXPECT_EQ(map.Object(12), nullptr);

    EXPECT_EQ(map.Describe(map.extents[2]), "Extent 16 (pages 16-23): dbo.orders, index 2, 1 of 8 pages in use");
    EXPECT_EQ(map.Describe(map.extents[0]), "Extent 0 (pages 0-7): dbo.syslogs, data, 4 of 8 pages in use");
    EXPECT_EQ(map.Describe(map.extents[4]), "Extent 32 (pages 32-39): free");
}

TEST_F(PicturesTest, WithoutTheDatabaseSizeTheAllocationPagesLinksAreFollowed)
{
    DatabaseDescriptor().databasePages = 0;
    PutAllocation(0, {{1, 500, 0, 0x01, 0}}, 256);
    PutAllocation(256, {{1, 500, 0, 0x03, 0}}, 0);
    PutAllocation(512, {{1, 500, 0, 0xFF, 0}});  // not linked: not read
    cAllocationMap map;
    ASSERT_EQ(ReadAllocationMap(map), 1);
    EXPECT_EQ(server->reads, (std::vector<int32_t>{0, 256}));
    EXPECT_EQ(map.Units(), 2);
    EXPECT_EQ(map.PagesUsed(500), 3);
}

TEST_F(PicturesTest, APassKeepsThePageOnDisplay)
{
    Put(40, 41, 0);
    Put(41, 0, 40);
    Show(40);
    {
        cPageOnDisplay onDisplay;
        ASSERT_EQ(CurrentPage().ReadPage(nullptr, "db", 41), 1);
        SharedBlock().currentPage = 41;
    }
    EXPECT_EQ(SharedBlock().currentPage, 40);
    EXPECT_EQ(CurrentPage().thispage(), 40);
    EXPECT_EQ(ui.panes[kPanePrevPage], "BEG");
    EXPECT_EQ(ui.panes[kPaneCurrentPage], "   40");
    EXPECT_EQ(ui.panes[kPaneNextPage], "   41");
}

cXact Transaction(int32_t page, int16_t row, const char* user, char status, dblib::DateTime start,
                  dblib::DateTime end, std::initializer_list<std::pair<int32_t, const char*>> tables)
{
    cXact x(page, row);
    x.user = user;
    x.status = status;
    x.startDate = start.days;
    x.startTime = start.ticks;
    x.endDate = end.days;
    x.endTime = end.ticks;
    for (auto [key, name] : tables)
        x.tables.FindOrAppend(key, name).mods.Append(cMod{});
    return x;
}

TEST_F(PicturesTest, TimelineLanesSpanAndTexts)
{
    // 1998-03-16 is day 35868 since 1900-01-01; 08:00:03.383 is 8641015 ticks of 1/300 s.
    EXPECT_EQ(TimeText(SecondsOf({35868, 8641015}), true), "1998-03-16 08:00:03.383");
    EXPECT_EQ(TimeText(SecondsOf({0, 0})), "1900-01-01 00:00:00");
    EXPECT_EQ(TimeText(SecondsOf({35868, 300 * 86400 - 1}), true), "1998-03-16 23:59:59.997");
    EXPECT_EQ(TimeText(35868 * 86400.0 + 86399.9996, true), "1998-03-17 00:00:00.000");  // rounds into the next day

    // A damaged time is no date: the years 1 to 9999 only (1900-01-01 is day 0).
    const struct {
        double seconds;
        const char* text;
    } edges[] = {
        {SecondsOf({2958463, 300 * 86400 - 1}), "9999-12-31 23:59:59"},
        {SecondsOf({2958464, 0}), "invalid"},
        {SecondsOf({-693595, 0}), "0001-01-01 00:00:00"},
        {SecondsOf({-693596, 300 * 86400 - 1}), "invalid"},
        {SecondsOf({INT32_MAX, 0}), "invalid"},
        {SecondsOf({INT32_MIN, 0}), "invalid"},
        {1e300, "invalid"},
        {std::nan(""), "invalid"},
    };
    for (const auto& e : edges) {
        EXPECT_EQ(TimeText(e.seconds), e.text) << e.seconds;
        EXPECT_EQ(TimeText(e.seconds, true).substr(0, 19), e.text) << e.seconds;
    }

    DbObjects().Add(cDbObject(900, 910, 70, 70, "alice", "items", 'U', 0, 8));
    cActivityTimeline timeline;
    std::function<void(const cXact&)> record = TimelineRecorder(timeline);
    record(Transaction(40, 2, "bob", 'C', {35868, 3000}, {35868, 6000}, {{600, "orders"}, {910, "items"}}));
    record(Transaction(40, 5, "alice", 'R', {35868, 1500}, {35868, 1800}, {{910, "items"}}));
    record(Transaction(41, 0, "bob", 'X', {35868, 9000}, {35868, 9300}, {{600, "orders"}}));
    record(Transaction(41, 3, "bob", 'B', {35868, 12000}, {}, {{600, "orders"}}));
    ASSERT_EQ(timeline.xacts.size(), 4u);
    const cTimelineXact& open = timeline.xacts[3];
    EXPECT_FALSE(open.ended);
    EXPECT_EQ(open.outcome, XactOutcome::Open);
    EXPECT_EQ(timeline.xacts[0].tables, (std::vector<std::string>{"dbo.orders", "alice.items"}));
    EXPECT_EQ(timeline.xacts[0].rows, 2u);
    EXPECT_EQ(OutcomeText(timeline.xacts[1]), "rolled back");
    timeline.xacts[2].outcomeCode = 7;
    EXPECT_EQ(OutcomeText(timeline.xacts[2]), "unrecognized (7)");

    // From the first begin to the last begin or end; an open bar runs to that end.
    EXPECT_DOUBLE_EQ(timeline.SpanStart(), SecondsOf({35868, 1500}));
    EXPECT_DOUBLE_EQ(timeline.SpanEnd(), SecondsOf({35868, 12000}));
    EXPECT_DOUBLE_EQ(timeline.BarEnd(open), timeline.SpanEnd());
    EXPECT_DOUBLE_EQ(timeline.BarEnd(timeline.xacts[0]), SecondsOf({35868, 6000}));

    const std::vector<cTimelineLane> users = timeline.Lanes(LaneKind::User);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].name, "alice");
    EXPECT_EQ(users[0].xacts, std::vector<std::size_t>{1});
    EXPECT_EQ(users[1].xacts, (std::vector<std::size_t>{0, 2, 3}));
    const std::vector<cTimelineLane> tables = timeline.Lanes(LaneKind::Table);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].name, "alice.items");
    EXPECT_EQ(tables[0].xacts, (std::vector<std::size_t>{1, 0}));  // in begin order
    EXPECT_EQ(tables[1].xacts, (std::vector<std::size_t>{0, 2, 3}));
}

}  // namespace
