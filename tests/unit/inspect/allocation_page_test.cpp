// The body of an allocation page: one line for the page, one per extent.
#include "inspect/allocation_page.h"
#include "pages/byte_order.h"
#include "base/document.h"
#include "support/page_builder.h"
#include "support/page_server_stub.h"
#include "support/test_state.h"

#include <cstdio>
#include <map>

namespace {

// Checks the text written for an allocation page and the in-use test of its extents, in both byte
// orders. Page() lays out the raw bytes from a map of extents, and Expected() builds the matching
// text from the same map without using the code under test. The page reaches that code through the
// stub server or by being copied into a page buffer.
struct ExtentBytes {
    uint32_t objid;
    uint8_t alloc, dealloc, indid, status;
};

class AllocationPageTest : public CoreTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // Has to agree with the order given to PageBuilder in Page(), or the numbers would be read
        // back with their bytes reversed.
        SetBigEndianPages(GetParam());
        server = &PageServerStub::Install();
    }

    // Allocation page n with the extents given; every other extent is all zero, and the
    // uninterpreted words hold noise.
    PageBuilder Page(int32_t n, const std::map<int, ExtentBytes>& extents) const
    {
        PageBuilder b(GetParam());
        b.Header(n, 0, 0, 99).Status(0x8000);
        // Fills bytes 32 to 47, between the page header and the first extent, with noise that must
        // not show up in the output.
        for (int i = 32; i < 48; ++i)
            b.Put1(i, 0xEE);
        for (const auto& [i, e] : extents) {
            // Extents are 16 bytes each and start at byte 48: extent 3 is at 96, and the last, 31,
            // at 544.
            const int at = 48 + 16 * i;
            b.Put4(at, 0xDEADBEEF).Put4(at + 4, 0x01020304).Put4(at + 8, e.objid);
            b.Put1(at + 12, e.alloc).Put1(at + 13, e.dealloc).Put1(at + 14, e.indid).Put1(at + 15, e.status);
        }
        return b;
    }
    static std::string Expected(int32_t n, const std::map<int, ExtentBytes>& extents)
    {
        std::string out = "page: " + std::to_string(n) + " \r\n";
        for (int i = 0; i < 32; ++i) {
            // Extents missing from the map are expected as lines of zeros, so there are always 32
            // lines.
            ExtentBytes e{};
            if (auto it = extents.find(i); it != extents.end())
                e = it->second;
            char line[160];
            // An extent is named by its first page, 8 pages apart: extent 3 of page 512 is 512 +
            // 24 = 536. The status has four digits although it is stored in one byte.
            std::snprintf(line, sizeof line, "EXTID: %d\t objid: %u\t indid: %u\t alloc: %s\t dealloc: %s\t status: %s\r\n",
                          n + 8 * i, e.objid, e.indid, Hex(e.alloc, 2).c_str(), Hex(e.dealloc, 2).c_str(),
                          Hex(e.status, 4).c_str());
            out += line;
        }
        return out;
    }
    // Lower-case hexadecimal, zero-padded to width digits.
    static std::string Hex(unsigned v, int width)
    {
        const char* digits = "0123456789abcdef";
        std::string s;
        // Takes the lowest digit first and puts each next one in front: 0x7E gives "e", then "7e".
        // Digits beyond width are dropped.
        for (int i = 0; i < width; ++i, v >>= 4)
            s.insert(s.begin(), digits[v & 0xF]);
        return s;
    }

    PageServerStub* server = nullptr;
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, AllocationPageTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

// Values such as 0x80 and 0xFF have the top bit set and would print wrongly if the bytes were
// treated as signed.
const std::map<int, ExtentBytes> kExtents = {
    {0, {99, 0x01, 0x00, 0, 0x00}},
    {3, {500, 0x7E, 0x81, 0, 0x04}},
    {4, {500, 0xFF, 0x00, 2, 0x10}},
    {30, {1234567, 0x80, 0x00, 255, 0xFF}},
};

TEST_P(AllocationPageTest, EveryExtentIsWritten)
{
    server->pages[512] = Page(512, kExtents).bytes;
    // With 1 as second argument the page is read from the server; with 0, as in the next test, the
    // current page is used.
    EXPECT_EQ(ShowAllocationPage(512, 1), 1);
    EXPECT_EQ(Document().body, Expected(512, kExtents));
    EXPECT_NE(Document().body.find("EXTID: 536\t objid: 500\t indid: 0\t alloc: 7e\t dealloc: 81\t status: 0004\r\n"),
              std::string::npos);
    EXPECT_NE(Document().body.find("EXTID: 760\t objid: 0\t"), std::string::npos) << "the last extent is 760";
}

TEST_P(AllocationPageTest, TheCurrentPageWithoutARead)
{
    const PageBuilder b = Page(0, kExtents);
    std::copy(b.bytes.begin(), b.bytes.end(), CurrentPage().Buffer());
    EXPECT_EQ(ShowAllocationPage(0, 0), 1);
    EXPECT_EQ(Document().body, Expected(0, kExtents));
    EXPECT_TRUE(server->reads.empty());
}

TEST_P(AllocationPageTest, AFailedOrCancelledReadWritesNothing)
{
    Document().body = "before";
    // The stub does not hold page 768 yet, so the read fails with 0. Once it does, a cancelled
    // read gives 3 instead.
    EXPECT_EQ(ShowAllocationPage(768, 1), 0);
    EXPECT_EQ(Document().body, "before");
    server->pages[768] = Page(768, {}).bytes;
    ui.cancelAfterPumps = 0;
    EXPECT_EQ(ShowAllocationPage(768, 1), 3);
    EXPECT_EQ(Document().body, "before");
}

TEST_P(AllocationPageTest, ExtentsInUse)
{
    cAllocationPage page;
    const PageBuilder b = Page(256, kExtents);
    std::copy(b.bytes.begin(), b.bytes.end(), page.Buffer());
    // Extent 0 has status 0x00 and extent 4 has 0x10, and both are in use. Extent 3 has an objid
    // too, but its 0x04 rules it out.
    EXPECT_TRUE(GetExtent(page, 0).InUse());
    EXPECT_FALSE(GetExtent(page, 3).InUse()) << "status 0x04";
    EXPECT_TRUE(GetExtent(page, 4).InUse());
    EXPECT_FALSE(GetExtent(page, 5).InUse()) << "objid 0";
    EXPECT_EQ(GetExtent(page, 30).objid, 1234567);
    // Valid indexes are 0 to 31; one past the end gives an empty extent.
    EXPECT_EQ(GetExtent(page, 32).objid, 0) << "past the last extent";
}

}  // namespace
