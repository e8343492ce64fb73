// Dump files read back: the header size by version, pages found at H + 2048k, which log
// pages go in, older copies, shuffling, a partial last page, other pages mixed in, and a
// log kept only in the dump.
#include "image_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace mkimage_test;
using nlohmann::json;

namespace {

// What one generator run left behind, loaded once by MakeDump so that a test can compare three
// views of the same log: the truth, the raw dump file and the pages of the image.
struct Dumped {
    TempDir dir;
    json truth;
    Bytes file;
    std::map<int32_t, Bytes> image;
    bool big = true;
    int header = 0;
    std::vector<int32_t> chain;  // the log chain in the image, first to last
};

// Runs the generator with the caller's options followed by the ones common to the tests here, then
// loads its output. The files can be read only after Generate has returned, since that call writes
// them. The chain keeps the truth's order, which the tests use as the reference for positions in
// the file.
std::unique_ptr<Dumped> MakeDump(std::vector<std::string> args) {
    auto d = std::make_unique<Dumped>();
    args.insert(args.end(), {"--dump", Path(d->dir, "log.dmp"), "--transactions", "120", "--rows", "2-6"});
    d->truth = Generate(d->dir, args);
    d->file = ReadFile(Path(d->dir, "log.dmp"));
    d->image = ReadPages(Path(d->dir, "img/testdb.db"));
    d->big = d->truth["server"]["byte_order"] == "big";
    d->header = d->truth["dump"]["header_size"];
    for (const json& p : d->truth["pages"]["log"]) d->chain.push_back(p);
    return d;
}

// The pages of the file from offset H, as (offset, page bytes); a partial tail is left out.
std::vector<std::pair<int64_t, Bytes>> PagesOf(const Dumped& d) {
    std::vector<std::pair<int64_t, Bytes>> pages;
    // The bound asks for a whole page. With a header of 2130, two pages and 100 more bytes the
    // file has 6326 bytes: pages start at 2130 and 4178, and 6226 + 2048 passes the end, so the
    // tail is dropped.
    for (size_t off = static_cast<size_t>(d.header); off + 2048 <= d.file.size(); off += 2048)
        pages.emplace_back(static_cast<int64_t>(off), Bytes(d.file.begin() + static_cast<long>(off), d.file.begin() + static_cast<long>(off + 2048)));
    return pages;
}

TEST(MkimageDump, HeaderSizeByVersionAndPagesInChainOrder) {
    struct Case {
        std::vector<std::string> args;
        int header;
    };
    // Version 1100 without the upgrade row expects 2130 bytes, the same as version 600, while 1100
    // with the row expects 14336.
    const Case cases[] = {{{"--vendor", "sybase", "--version", "492"}, 2048},
                          {{"--vendor", "microsoft", "--version", "421"}, 2048},
                          {{"--vendor", "microsoft", "--version", "600"}, 2130},
                          {{"--vendor", "sybase", "--version", "1100", "--no-upgrade-row"}, 2130},
                          {{"--vendor", "sybase", "--version", "1000"}, 14336},
                          {{"--vendor", "sybase", "--version", "1100"}, 14336}};
    for (const Case& c : cases) {
        auto d = MakeDump(c.args);
        SCOPED_TRACE(c.args[1] + " " + c.args[3]);
        EXPECT_EQ(d->header, c.header);
        // Checked before the split because PagesOf drops a remainder silently, so a stray tail
        // would otherwise go unnoticed.
        ASSERT_EQ((d->file.size() - static_cast<size_t>(c.header)) % 2048, 0u);
        auto pages = PagesOf(*d);
        ASSERT_EQ(pages.size(), d->chain.size());
        const json& entries = d->truth["dump"]["entries"];
        ASSERT_EQ(entries.size(), pages.size());
        for (size_t k = 0; k < pages.size(); ++k) {
            Header h = ReadHeader(pages[k].second, d->big);
            EXPECT_EQ(h.thispage, d->chain[k]) << "in order: the log chain's order";
            EXPECT_EQ(h.objid, 8);
            EXPECT_EQ(pages[k].second, d->image.at(h.thispage)) << "the same page as in the image";
            EXPECT_EQ(entries[k]["offset"].get<int64_t>(), pages[k].first);
            EXPECT_EQ(entries[k]["page"].get<int32_t>(), h.thispage);
        }
    }
}

TEST(MkimageDump, OlderCopiesHaveSmallerTimestampsAndOtherContents) {
    auto d = MakeDump({"--dump-copies", "2", "--dump-copy-every", "3"});
    std::map<int32_t, std::vector<Bytes>> copies;
    std::vector<int32_t> order;
    for (auto& [off, p] : PagesOf(*d)) {
        int32_t n = ReadHeader(p, d->big).thispage;
        copies[n].push_back(p);
        order.push_back(n);
    }
    int withCopies = 0;
    for (size_t k = 0; k < d->chain.size(); ++k) {
        const auto& list = copies.at(d->chain[k]);
        const Bytes& final = d->image.at(d->chain[k]);
        // The copy the image holds is the newest one; the others are older and different.
        const Bytes* newest = &list[0];
        // Finds the newest copy by timestamp rather than by position, so the check does not depend
        // on where the copies were placed.
        for (const Bytes& c : list)
            if (ReadHeader(c, d->big).timestamp > ReadHeader(*newest, d->big).timestamp) newest = &c;
        EXPECT_EQ(*newest, final);
        for (const Bytes& c : list) {
            if (&c == newest) continue;
            Header h = ReadHeader(c, d->big);
            EXPECT_LT(h.timestamp, ReadHeader(final, d->big).timestamp);
            EXPECT_LT(h.nextrno, ReadHeader(final, d->big).nextrno);
            EXPECT_NE(c, final);
        }
        if (list.size() > 1) {
            ++withCopies;
            // With every third page copied, only chain positions 0, 3, 6 and so on may have a
            // longer list, and two older copies plus the final page make at most 3.
            EXPECT_EQ(k % 3, 0u) << "copies of every third page";
            EXPECT_LE(list.size(), 3u);
        }
    }
    EXPECT_GT(withCopies, 3);
    // Each chain page has one final copy, so what is left over is the older ones: 20 pages in the
    // file for a chain of 12 give 8.
    EXPECT_EQ(d->truth["dump"]["older_copies"].get<int>(),
              static_cast<int>(order.size() - d->chain.size()));
}

TEST(MkimageDump, ShuffledHoldsTheSamePagesInAnotherOrder) {
    auto inOrder = MakeDump({"--seed", "5", "--dump-copies", "1"});
    auto shuffled = MakeDump({"--seed", "5", "--dump-copies", "1", "--dump-order", "shuffled", "--dump-shuffle-window", "16"});
    EXPECT_EQ(inOrder->image, shuffled->image) << "the image does not depend on the dump's order";
    // The timestamp goes with the page number to tell copies of one page apart, and a multiset
    // counts pairs that occur twice; together they compare which pages are held without regard to
    // order.
    std::multiset<std::pair<int32_t, uint64_t>> a, b;
    std::vector<int32_t> orderA, orderB;
    for (auto& [off, p] : PagesOf(*inOrder)) {
        Header h = ReadHeader(p, inOrder->big);
        a.insert({h.thispage, h.timestamp});
        orderA.push_back(h.thispage);
    }
    for (auto& [off, p] : PagesOf(*shuffled)) {
        Header h = ReadHeader(p, shuffled->big);
        b.insert({h.thispage, h.timestamp});
        orderB.push_back(h.thispage);
    }
    EXPECT_EQ(a, b);
    EXPECT_NE(orderA, orderB);
    EXPECT_EQ(shuffled->truth["dump"]["order"], "shuffled");
}

TEST(MkimageDump, RangeLeavesThePredecessorOnlyInTheImage) {
    auto d = MakeDump({"--dump-range", "3-8"});
    auto pages = PagesOf(*d);
    ASSERT_EQ(pages.size(), 6u);
    // The range counts from 0 and includes both ends: 3-8 is chain[3] to chain[8], six pages.
    for (size_t k = 0; k < pages.size(); ++k) EXPECT_EQ(ReadHeader(pages[k].second, d->big).thispage, d->chain[3 + k]);
    Header first = ReadHeader(pages[0].second, d->big);
    // The first page in the file still points back to chain[2], which a reader can find only in
    // the image.
    EXPECT_EQ(first.prevpage, d->chain[2]);
    EXPECT_TRUE(d->image.count(first.prevpage));
    for (auto& [off, p] : pages) EXPECT_NE(ReadHeader(p, d->big).thispage, first.prevpage);
    EXPECT_EQ(d->truth["dump"]["first_log_page_in_file"], d->chain[3]);
}

TEST(MkimageDump, PartialLastPageIsTheStartOfTheLastLogPage) {
    auto d = MakeDump({"--dump-partial", "100"});
    ASSERT_EQ((d->file.size() - static_cast<size_t>(d->header)) % 2048, 100u);
    Bytes tail(d->file.end() - 100, d->file.end());
    const Bytes& last = d->image.at(d->chain.back());
    EXPECT_EQ(tail, Bytes(last.begin(), last.begin() + 100));
    // The whole pages still number as many as the chain, so the 100 bytes come after a full set
    // and do not replace its last page.
    EXPECT_EQ(PagesOf(*d).size(), d->chain.size());
}

TEST(MkimageDump, MixedDumpHoldsOtherPagesToo) {
    auto d = MakeDump({"--dump-mixed", "--dump-order", "shuffled"});
    std::set<std::string> kinds;
    size_t log = 0;
    for (const json& e : d->truth["dump"]["entries"]) {
        kinds.insert(e["kind"]);
        log += e["kind"] == "log";
    }
    EXPECT_EQ(log, d->chain.size());
    for (const char* k : {"log", "data", "text", "index", "allocation"}) EXPECT_TRUE(kinds.count(k)) << k;
    // Without older copies each page in the file, log or not, must equal the image's page of that
    // number.
    for (auto& [off, p] : PagesOf(*d)) EXPECT_EQ(p, d->image.at(ReadHeader(p, d->big).thispage));
}

TEST(MkimageDump, LogOnlyInTheDump) {
    auto d = MakeDump({"--log-only-in-dump", "--byte-order", "little"});
    std::vector<int32_t> imageLog;
    for (auto& [n, p] : d->image)
        if (ReadHeader(p, d->big).objid == 8 && ReadHeader(p, d->big).status == 1) imageLog.push_back(n);
    ASSERT_EQ(imageLog.size(), 1u) << "the image keeps only the last log page";
    EXPECT_EQ(imageLog[0], d->chain.back());
    Header kept = ReadHeader(d->image.at(imageLog[0]), d->big);
    // The page that stays is cut loose on both sides, so a walk through the image's log ends after
    // one page.
    EXPECT_EQ(kept.prevpage, 0);
    EXPECT_EQ(kept.nextpage, 0);
    auto first = Rows(Path(d->dir, "img/testdb.db"), "SELECT first FROM sysindexes WHERE id = 8");
    EXPECT_EQ(std::stoi(first.at(0).at(0)), imageLog[0]);
    EXPECT_EQ(d->truth["log"]["image_first_page"], imageLog[0]);
    auto pages = PagesOf(*d);
    ASSERT_EQ(pages.size(), d->chain.size());
    for (size_t k = 0; k < pages.size(); ++k) EXPECT_EQ(ReadHeader(pages[k].second, d->big).thispage, d->chain[k]);
    EXPECT_GT(d->chain.size(), 10u);
}

}  // namespace
