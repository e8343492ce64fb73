// Dumps written by the generator, opened as Read Log from File opens them: the header
// size by server version, shuffled pages, older copies of pages (the later timestamp wins,
// also when the older copy comes later in the file or when the timestamps differ in their
// high word), a partial last page, and a dump whose log starts on the server. Expectations
// come from the generator's ground truth, the bytes it wrote and its server image.
#include "pages/byte_order.h"
#include "pages/dump_file.h"
#include "pages/log_file.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "support/page_server_stub.h"
#include "support/test_state.h"
#include "unit/mkimage/image_reader.h"

#include <algorithm>
#include <map>

using namespace mkimage_test;
using nlohmann::json;

namespace {

struct GeneratedCase {
    const char* what;
    std::vector<std::string> args;
    int header;
    bool chainInFileOrder;   // the scan follows the whole chain: its end is the last log page
    bool olderCopyAfterFinal;  // the file holds an older copy after the final one
    bool highWordStep;         // some older copy and its final copy differ in ts_high
};

class GeneratedDumpTest : public CoreTest {
protected:
    PageServerStub* server = nullptr;
};

// Which offset each page's copy that wins has: the latest timestamp, the earliest copy
// among equal ones.
std::map<int32_t, int64_t> Winners(const json& entries)
{
    std::map<int32_t, std::pair<uint64_t, int64_t>> best;
    for (const json& e : entries) {
        const int32_t page = e["page"];
        const uint64_t ts = e["timestamp"];
        const int64_t offset = e["offset"];
        auto it = best.find(page);
        if (it == best.end() || ts > it->second.first)
            best[page] = {ts, offset};
    }
    std::map<int32_t, int64_t> out;
    for (const auto& [page, w] : best)
        out[page] = w.second;
    return out;
}

TEST_F(GeneratedDumpTest, OpenedAndReadThroughTheIndex)
{
    const GeneratedCase cases[] = {
        {"Sybase 11, big-endian, shuffled, two older copies of every page, a partial last page, the log only in the dump",
         {"--vendor", "sybase", "--version", "1100", "--dump-order", "shuffled", "--dump-shuffle-window", "16",
          "--dump-copies", "2", "--dump-partial", "700", "--log-only-in-dump", "--start-timestamp", "4294966990"},
         14336, false, true, true},
        {"Microsoft 4.21, little-endian, in order", {"--vendor", "microsoft", "--version", "421"}, 2048, true, false,
         false},
        {"Microsoft 6.0, shuffled, an older copy of every third page, the log only in the dump",
         {"--vendor", "microsoft", "--version", "600", "--dump-order", "shuffled", "--dump-shuffle-window", "8",
          "--dump-copies", "1", "--dump-copy-every", "3", "--log-only-in-dump"},
         2130, false, true, false},
        {"Sybase 4.92, little-endian, the log from its fifth page on: the pages before it only on the server",
         {"--vendor", "sybase", "--version", "492", "--byte-order", "little", "--dump-range", "4"}, 2048, true, false,
         false},
    };
    for (const GeneratedCase& c : cases) {
        SCOPED_TRACE(c.what);
        ResetProgramState();
        SetUi(&ui);
        AllocateSharedBlock();
        FillSharedBlock("server", "sa", "testdb", "");
        ui.messages.clear();

        TempDir dir("tessarok-gendump");
        std::vector<std::string> args = c.args;
        const std::string dumpPath = Path(dir, "log.dmp");
        args.insert(args.end(), {"--dump", dumpPath, "--transactions", "60", "--rows", "1-3"});
        const json truth = Generate(dir, args);
        const Bytes file = ReadFile(dumpPath);
        const json& entries = truth["dump"]["entries"];
        std::vector<int32_t> chain;
        for (const json& p : truth["pages"]["log"])
            chain.push_back(p);
        ASSERT_EQ(truth["dump"]["header_size"].get<int>(), c.header);
        const bool big = truth["server"]["byte_order"] == "big";

        // What the case is meant to hold, read from the generator's own account.
        const std::map<int32_t, int64_t> winners = Winners(entries);
        bool lateOlderCopy = false, highWordStep = false;
        for (const json& e : entries) {
            const int64_t final = winners.at(e["page"]);
            if (e["offset"].get<int64_t>() == final) {
                ASSERT_FALSE(e["older_copy"].get<bool>()) << "the final copy has the latest timestamp";
                continue;
            }
            lateOlderCopy |= e["offset"].get<int64_t>() > final;
            for (const json& f : entries)
                if (f["offset"].get<int64_t>() == final)
                    highWordStep |= (e["timestamp"].get<uint64_t>() >> 32) < (f["timestamp"].get<uint64_t>() >> 32);
        }
        ASSERT_EQ(lateOlderCopy, c.olderCopyAfterFinal);
        ASSERT_EQ(highWordStep, c.highWordStep);

        // The server: the image's pages, its catalog's first page of syslogs, its version.
        server = &PageServerStub::Install();
        for (auto& [n, bytes] : ReadPages(Path(dir, "img/testdb.db")))
            std::copy(bytes.begin(), bytes.end(), server->pages[n].begin());
        const int32_t imageFirst = truth["log"]["image_first_page"];
        DbObjects().Add(cDbObject(8, 8, imageFirst, 0, "dbo", "syslogs", 'S', 0, 0));
        SetBigEndianPages(big);
        SharedBlock().serverVersion = truth["server"]["version"];
        LogFile().firstPageOffset = FirstPageOffsetForVersion(SharedBlock().serverVersion);

        ASSERT_EQ(EnterLogFileMode(dumpPath), 1);
        EXPECT_TRUE(ui.messages.empty());
        const int32_t first = truth["log"]["first_page"];
        EXPECT_EQ(CurrentPage().firstLogPage, first);
        EXPECT_EQ(SharedBlock().currentPage, first);
        if (c.chainInFileOrder) {
            EXPECT_EQ(CurrentPage().lastLogPage, truth["log"]["last_page"].get<int32_t>());
        }
        EXPECT_EQ(DatabaseDescriptor().pages, truth["dump"]["pages"].get<int32_t>()) << "the partial page is not counted";
        const std::map<int32_t, int64_t> indexed(PageIndex().begin(), PageIndex().end());
        EXPECT_EQ(indexed, winners);

        // The walk to the start read from the server only what the file does not hold.
        const int from = truth["dump"]["log_from_index"];
        std::vector<int32_t> before(chain.begin(), chain.begin() + from);
        EXPECT_EQ(server->reads, std::vector<int32_t>(before.rbegin(), before.rend()));

        // The whole chain, page by page: the final copies from the file, the rest from the server.
        server->reads.clear();
        std::vector<int32_t> walked;
        cPage& page = CurrentPage();
        for (int32_t n = first; n != 0 && walked.size() <= chain.size(); n = page.nextpage()) {
            ASSERT_EQ(page.ReadPage(nullptr, "testdb", n), 1) << n;
            auto w = winners.find(n);
            const uint8_t* expected = w != winners.end() ? file.data() + w->second : server->pages.at(n).data();
            EXPECT_TRUE(std::equal(expected, expected + 2048, page.Buffer())) << "page " << n;
            walked.push_back(n);
        }
        EXPECT_EQ(walked, chain);
        EXPECT_EQ(server->reads, before);
        LogFile().file.reset();
    }
}

}  // namespace
