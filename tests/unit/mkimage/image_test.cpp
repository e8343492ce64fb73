// Generated images read back page by page: the log chain, the records where the ground
// truth says they are, the final rows on the data pages, the allocation pages, the catalog
// and the server's tables, for every vendor, version and byte order.
#include "image_reader.h"

#include "support/sqlite_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

using namespace mkimage_test;
using nlohmann::json;

namespace {

struct ServerCase {
    // Serves as the key of the image cache and as the test name's suffix, so it must be unique and
    // made of letters and digits.
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

// The eight column kinds of the redo benchmark.
constexpr const char* kBenchKinds = "int,char(12),varchar(40),decimal(12,2),datetime,smallint,varbinary(16),tinyint";

const std::vector<ServerCase>& ServerCases() {
    static const std::vector<ServerCase> cases = {
        {"Sybase492Big", {"--vendor", "sybase", "--version", "492"}},
        {"Sybase1000Little", {"--vendor", "sybase", "--version", "1000", "--byte-order", "little"}},
        {"Sybase1100Big", {"--vendor", "sybase", "--version", "1100", "--partitions", "3"}},
        {"Microsoft421Little", {"--vendor", "microsoft", "--version", "421"}},
        {"Microsoft600Big", {"--vendor", "microsoft", "--version", "600", "--byte-order", "big"}},
        {"Sybase1100WithoutUpgradeRow", {"--vendor", "sybase", "--version", "1100", "--no-upgrade-row"}},
        {"GeneratedTables", {"--tables", "5", "--columns", "12", "--byte-order", "little"}},
        {"GeneratedColumnRange", {"--tables", "8", "--columns", "5-20"}},
    };
    return cases;
}

// One generated image per case, shared by the tests of the case.
struct Generated {
    TempDir dir;
    json truth;
    bool big = true;
    std::map<int32_t, Bytes> pages;
    std::string dbFile;
};

class MkimageImage : public ::testing::TestWithParam<ServerCase> {
protected:
    // Generates the image the first time a case is asked for and returns the stored one after
    // that, so the tests of a case work on the same pages whichever runs first. The static cache
    // keeps it between tests, so the returned reference stays valid.
    static Generated& Image(const ServerCase& c) {
        static std::map<std::string, std::unique_ptr<Generated>> cache;
        auto& g = cache[c.name];
        if (!g) {
            g = std::make_unique<Generated>();
            std::vector<std::string> args = c.args;
            for (const char* a : {"--transactions", "70", "--seed", "7", "--system", "0.1", "--noise", "0.5", "--guest", "--long-names"})
                args.push_back(a);
            // Five logins whose fates differ: the catalog test expects users alice and bob but not
            // carol or olga, and the master test expects four logins, without olga. A change here
            // has to be matched there.
            for (const char* a : {"--login", "sa:sa", "--login", "alice:sa", "--login", "bob", "--login", "carol:nouser",
                                  "--login", "olga:dropped"})
                args.push_back(a);
            g->truth = Generate(g->dir, args);
            g->big = g->truth["server"]["byte_order"] == "big";
            g->dbFile = Path(g->dir, "img/testdb.db");
            g->pages = ReadPages(g->dbFile);
        }
        return *g;
    }
    Generated& image() { return Image(GetParam()); }
};

// A log record as found through its page's row offset table.
struct Record {
    int32_t page;
    int slot;
    const uint8_t* bytes;
    int length;
    int type() const { return bytes[2]; }
};

// Starts at the page that sysindexes gives for object 8 and follows the next-page links until 0,
// checking each page on the way. The result is keyed by page and slot, the form in which the truth
// names a record, and its order by slot within a page is what the interleaving check relies on.
std::map<std::pair<int32_t, int>, Record> WalkLog(Generated& g, std::vector<int32_t>* chain = nullptr) {
    std::map<std::pair<int32_t, int>, Record> records;
    auto first = Rows(g.dbFile, "SELECT first FROM sysindexes WHERE id = 8");
    EXPECT_EQ(first.size(), 1u);
    int32_t p = std::stoi(first.at(0).at(0));
    int32_t prev = 0;
    uint64_t lastTs = 0;
    while (p != 0) {
        EXPECT_TRUE(g.pages.count(p)) << "log page " << p << " missing";
        // The expectation above does not stop the function, and g.pages[p] would insert an empty
        // page for a missing number and then be read.
        if (!g.pages.count(p)) break;
        const Bytes& page = g.pages[p];
        Header h = ReadHeader(page, g.big);
        EXPECT_EQ(h.thispage, p);
        EXPECT_EQ(h.objid, 8);
        EXPECT_EQ(h.prevpage, prev);
        EXPECT_GT(h.timestamp, lastTs) << "log page timestamps grow along the chain";
        lastTs = h.timestamp;
        // Rows must end before the slot table, which takes two bytes per row from the page's end:
        // with 10 rows, freeoff may be at most 2028.
        EXPECT_LE(h.freeoff, 2048 - 2 * h.nextrno);
        for (int n = 0; n < h.nextrno; ++n) {
            int off = SlotOffset(page, n, g.big);
            // The header fills the first 32 bytes. An empty slot, offset 0, fails here too, so a
            // log page must have a record in each slot.
            EXPECT_GE(off, 32);
            const uint8_t* r = &page[static_cast<size_t>(off)];
            int len = U16(r + 12, g.big);
            EXPECT_LE(off + len, 2048 - 2 * h.nextrno) << "record inside the page";
            EXPECT_EQ(r[1], n) << "row number byte = slot";
            records[{p, n}] = {p, n, r, len};
        }
        if (chain) chain->push_back(p);
        prev = p;
        p = h.nextpage;
    }
    return records;
}

// The name as a reader finds it: length byte or computed length, then the two limits.
std::string NameOf(const Record& r, int adjustment, bool big) {
    const uint8_t* b = r.bytes;
    int tail = b[3];
    // With bit 0x0004 set the length is read from a byte of the record, otherwise it is what
    // remains once the fixed part, the tail and the adjustment are taken off: 80 bytes with a tail
    // of 2 and no adjustment leave 24.
    int length = (U16(b + 52, big) & 0x0004) ? b[121 + adjustment] : r.length - tail - adjustment - 54;
    length = std::min(length, 67);
    // This limit leaves the adjustment out and keeps the name within the record whatever the
    // length byte says.
    length = std::min(length, r.length - tail - 54);
    return length < 0 ? "" : std::string(reinterpret_cast<const char*>(b + 54), static_cast<size_t>(length));
}

// The three lists run in parallel: entry i of each belongs to column i. A failed assertion leaves
// only this function, and the calling test goes on with the next row.
void ExpectValues(const std::vector<std::optional<Bytes>>& split, const json& columns, const json& values, bool big) {
    ASSERT_EQ(split.size(), values.size());
    for (size_t i = 0; i < split.size(); ++i) {
        const json& v = values[i];
        SCOPED_TRACE(v["column"].get<std::string>());
        EXPECT_EQ(!split[i].has_value(), v["null"].get<bool>());
        if (split[i]) {
            EXPECT_EQ(NativeHexOfStored(columns[i], *split[i], big), v["hex"].get<std::string>());
        }
    }
}

// Goes from the truth to the log first: each record is fetched with at(), so one that is not where
// the truth puts it ends the test with an exception. The log is then read back against the truth,
// which finds end records the truth does not name.
TEST_P(MkimageImage, EveryTransactionsRecordsAreWhereTheTruthSays) {
    Generated& g = image();
    auto records = WalkLog(g);
    const json& server = g.truth["server"];
    const int adjustment = server["name_adjustment"];
    const int at = server["row_image_offset"];
    // The row image moves from 44 to 48 at version 1100. The case without the upgrade row counts
    // as 600 in the truth and so expects 44.
    ASSERT_EQ(at, server["version"].get<int>() >= 1100 ? 48 : 44);
    std::set<std::pair<int32_t, int>> endsInTruth;
    std::set<std::string> outcomes;
    int insinds = 0, procs = 0, crossing = 0;
    for (const json& x : g.truth["transactions"]) {
        const int32_t xp = x["xactid"]["page"];
        const int xr = x["xactid"]["row"];
        const Record& b = records.at({xp, xr});
        ASSERT_EQ(b.type(), 0);
        // A transaction is identified by the place of its begin record, so bytes 4 and 8 of that
        // record repeat its own page and slot.
        EXPECT_EQ(I32(b.bytes + 4, g.big), xp);
        EXPECT_EQ(I16(b.bytes + 8, g.big), xr);
        EXPECT_EQ(I16(b.bytes + 16, g.big), x["suid"].get<int>());
        EXPECT_EQ(I16(b.bytes + 18, g.big), x["uid"].get<int>());
        EXPECT_EQ(I16(b.bytes + 20, g.big), x["spid"].get<int>());
        EXPECT_EQ(I32(b.bytes + 36, g.big), x["start"]["days"].get<int>());
        EXPECT_EQ(I32(b.bytes + 40, g.big), x["start"]["ticks"].get<int>());
        EXPECT_EQ(NameOf(b, adjustment, g.big), x["begin_name"].get<std::string>().substr(0, 67));
        EXPECT_EQ((U16(b.bytes + 52, g.big) & 4) != 0, x["name_form"] == "length byte");
        if (!x["proc"].is_null()) {
            ++procs;
            const Record& p = records.at({x["proc_record"]["page"], x["proc_record"]["slot"]});
            EXPECT_EQ(p.type(), 43);
            // The length field may exceed what is read, so at most 30 characters are taken; the
            // truth writes the same name with sp: in front.
            int len = std::min<int>(I16(p.bytes + 16, g.big), 30);
            EXPECT_EQ("sp:" + std::string(reinterpret_cast<const char*>(p.bytes + 28), static_cast<size_t>(len)),
                      x["name"].get<std::string>());
        }
        outcomes.insert(x["outcome"]);
        if (x["outcome"] == "open") {
            EXPECT_TRUE(x["end_record"].is_null());
        } else {
            const Record& e = records.at({x["end_record"]["page"], x["end_record"]["slot"]});
            endsInTruth.insert({e.page, e.slot});
            EXPECT_EQ(e.type(), 30);
            EXPECT_EQ(I32(e.bytes + 4, g.big), xp);
            EXPECT_EQ(I16(e.bytes + 24, g.big), x["outcome_code"].get<int>());
            EXPECT_EQ(I32(e.bytes + 16, g.big), x["end"]["days"].get<int>());
            EXPECT_EQ(I32(e.bytes + 20, g.big), x["end"]["ticks"].get<int>());
            const int code = x["outcome_code"];
            // Any code other than 2 and 0 must be shown as X, which is how the truth marks an
            // unrecognized outcome.
            EXPECT_EQ(x["status"], code == 2 ? "C" : code == 0 ? "R" : "X");
        }
        for (const json& c : x["changes"]) {
            const Record& r = records.at({c["log_page"], c["log_slot"]});
            ASSERT_EQ(r.type(), c["record_type"].get<int>());
            EXPECT_EQ(I32(r.bytes + 4, g.big), xp);
            EXPECT_EQ(I16(r.bytes + 8, g.big), xr);
            EXPECT_EQ(I32(r.bytes + 16, g.big), c["record_key"].get<int32_t>());
            EXPECT_EQ(I32(r.bytes + 20, g.big), c["data_page"].get<int32_t>());
            // Both timestamps are put together as in ReadHeader, high 16 bits above the low 32,
            // and compared as whole numbers: high 1 with low 0 is 4294967296.
            const uint64_t oldTs = (uint64_t(U16(r.bytes + 28, g.big)) << 32) | U32(r.bytes + 32, g.big);
            const uint64_t newTs = (uint64_t(U16(r.bytes + 36, g.big)) << 32) | U32(r.bytes + 40, g.big);
            EXPECT_EQ(oldTs, c["old_timestamp"].get<uint64_t>());
            EXPECT_EQ(newTs, c["new_timestamp"].get<uint64_t>());
            EXPECT_LT(oldTs, newTs);
            const json& table = CatalogEntry(g.truth, c["table_id"]);
            EXPECT_EQ(table["type"], "U ");
            EXPECT_EQ(table["record_key"], c["record_key"]);
            const uint8_t* row;
            // Type 6 gives, at the offset where other records have the row image, the page and
            // slot of the row, so the row itself is read from the data page in the image. The
            // other types checked here carry it in the record.
            if (c["record_type"] == 6) {
                ++insinds;
                EXPECT_EQ(I32(r.bytes + at, g.big), c["data_page"].get<int32_t>());
                EXPECT_EQ(I16(r.bytes + at + 4, g.big), c["data_slot"].get<int>());
                const Bytes& data = g.pages.at(c["data_page"]);
                int off = SlotOffset(data, c["data_slot"], g.big);
                // Offset 0 would make row point at the page header, so the test must stop here.
                ASSERT_NE(off, 0) << "an insind row stays on its data page";
                row = &data[static_cast<size_t>(off)];
            } else {
                row = r.bytes + at;
                EXPECT_EQ(r.length, at + c["row_length"].get<int>());
            }
            EXPECT_EQ(row[1], c["data_slot"].get<int>());
            if (row[0] > 0) {
                // Variable data from minlen + 2 to the offset table: in more than one 256-byte block?
                const int minlen = table["minlen"], length = U16(row + minlen, g.big);
                // The offset table has row[0] + 1 bytes, so the last data byte is at length -
                // row[0] - 2. With minlen 250, length 300 and 2 variable columns the data runs
                // from 252 to 296, from block 0 into block 1.
                if ((minlen + 2) / 256 != (length - row[0] - 2) / 256) ++crossing;
            }
            ExpectValues(SplitRow(row, table["minlen"], table["columns"], g.big), table["columns"], c["values"], g.big);
        }
        for (const json& c : x["system_changes"]) {
            const Record& r = records.at({c["log_page"], c["log_slot"]});
            EXPECT_EQ(r.type(), c["record_type"].get<int>());
            EXPECT_EQ(CatalogEntry(g.truth, c["table_id"])["type"], "S ");
        }
    }
    // Every endxact of the log belongs to a transaction of the truth; no open transaction has one.
    int endsInLog = 0;
    std::map<int, int> types;
    for (auto& [key, r] : records) {
        ++types[r.type()];
        if (r.type() == 30) {
            ++endsInLog;
            EXPECT_TRUE(endsInTruth.count(key)) << "endxact at " << key.first << "," << key.second;
        }
    }
    // Every end record was looked up in the truth's set above, so equal counts make the two sets
    // the same.
    EXPECT_EQ(endsInLog, static_cast<int>(endsInTruth.size()));
    // Transactions interleave: some page has records of one transaction on both sides of
    // another's.
    int interleaved = 0;
    std::map<int32_t, std::vector<std::pair<int32_t, int>>> xactsOnPage;
    for (auto& [key, r] : records)
        if (r.type() != 17) xactsOnPage[key.first].push_back({I32(r.bytes + 4, g.big), I16(r.bytes + 8, g.big)});
    // Looks for A B A among three neighbouring records: the same transaction on both sides of
    // another. Writing i + 2 < size keeps a list of fewer than three from wrapping below zero, and
    // a page counts once.
    for (auto& [page, xs] : xactsOnPage)
        for (size_t i = 0; i + 2 < xs.size(); ++i)
            if (xs[i] == xs[i + 2] && xs[i] != xs[i + 1]) {
                ++interleaved;
                break;
            }
    EXPECT_GT(interleaved, 0);
    EXPECT_EQ(outcomes.size(), 4u) << "committed, rolled back, open and unrecognized outcomes";
    EXPECT_GT(insinds, 0);
    EXPECT_GT(procs, 0);
    if (GetParam().name != std::string("GeneratedTables")) {
        EXPECT_GT(crossing, 0) << "the sample schema has rows whose variable data crosses a 256-byte block";
    }
    // Indexing the map adds a missing type with count 0, which then fails the check.
    for (int type : {9, 10, 11, 13, 17, 25, 32}) EXPECT_GT(types[type], 0) << "record type " << type;
    EXPECT_TRUE(std::any_of(types.begin(), types.end(), [](auto& t) { return t.first > 56; })) << "unknown types";
}

// Checks both directions: each row the truth lists must be in its slot with its values, and each
// other slot below nextrno must be empty. At the end each data page the truth names must have had
// its rows listed.
TEST_P(MkimageImage, DataPagesHoldTheFinalRows) {
    Generated& g = image();
    std::set<int32_t> listed;
    int emptySlots = 0, fewerVariable = 0;
    for (const json& d : g.truth["data_rows"]) {
        const int32_t p = d["page"];
        listed.insert(p);
        const Bytes& page = g.pages.at(p);
        const json& table = CatalogEntry(g.truth, d["table_id"]);
        Header h = ReadHeader(page, g.big);
        EXPECT_EQ(h.objid, d["table_id"].get<int32_t>());
        EXPECT_EQ(h.indid, 0);
        EXPECT_EQ(h.minlen, table["minlen"].get<int>());
        EXPECT_EQ(h.status & 1, 1) << "data page";
        std::set<int> slots;
        for (const json& r : d["rows"]) {
            const int slot = r["slot"];
            slots.insert(slot);
            int off = SlotOffset(page, slot, g.big);
            ASSERT_NE(off, 0);
            const uint8_t* row = &page[static_cast<size_t>(off)];
            EXPECT_EQ(row[1], slot);
            int variables = 0;
            for (const json& c : table["columns"]) variables += c["variable"].get<bool>();
            // A row may store fewer variable columns than the table has when the last ones are
            // NULL; SplitRow then gives NULL for the rest, and the test requires at least one such
            // row.
            if (row[0] < variables) ++fewerVariable;
            ExpectValues(SplitRow(row, table["minlen"], table["columns"], g.big), table["columns"], r["values"], g.big);
        }
        for (int s = 0; s < h.nextrno; ++s)
            if (!slots.count(s)) {
                EXPECT_EQ(SlotOffset(page, s, g.big), 0) << "slot " << s << " of page " << p << " is not in the truth";
                ++emptySlots;
            }
    }
    EXPECT_GT(emptySlots, 0) << "deleted and rolled-back rows leave empty slots";
    EXPECT_GT(fewerVariable, 0);
    // Every data page of a table in the truth is listed there.
    for (const json& n : g.truth["pages"]["data"]) EXPECT_TRUE(listed.count(n.get<int32_t>())) << n;
}

// Checks the allocation pages first, since the loop over all pages indexes them: each run of 256
// pages begins with one, and the database size must be a whole number of such runs.
TEST_P(MkimageImage, AllocationPagesDescribeEveryStoredPage) {
    Generated& g = image();
    const int32_t size = g.truth["database"]["size"];
    EXPECT_EQ(size % 256, 0);
    for (int32_t a = 0; a < size; a += 256) {
        ASSERT_TRUE(g.pages.count(a));
        EXPECT_EQ(ReadHeader(g.pages[a], g.big).objid, 99);
    }
    for (auto& [number, page] : g.pages) {
        ASSERT_EQ(page.size(), 2048u);
        Header h = ReadHeader(page, g.big);
        EXPECT_EQ(h.thispage, number);
        EXPECT_LT(number, size);
        if (number % 256 == 0) continue;
        // The allocation page has a 16-byte entry for each 8 pages, from byte 48. For page 523 the
        // allocation page is 512, the place in its run 11 and the entry number 1, at byte 64.
        const uint8_t* extent = &g.pages[number / 256 * 256][static_cast<size_t>(48 + 16 * ((number % 256) / 8))];
        EXPECT_EQ(I32(extent + 8, g.big), h.objid) << "page " << number;
        EXPECT_EQ(extent[14], h.indid) << "page " << number;
        // Each page of the extent has its own bit: page 523 is number 3 of its eight, counted from
        // 0, so the mask is 8.
        EXPECT_TRUE(extent[12] & (1 << (number % 8))) << "page " << number << " in use";
        EXPECT_EQ(extent[15] & 4, 0);
    }
    // The pages of every kind named in the truth are in the image.
    for (const char* kind : {"log", "data", "index", "text", "allocation"}) {
        EXPECT_FALSE(g.truth["pages"][kind].empty()) << kind;
        for (const json& n : g.truth["pages"][kind]) EXPECT_TRUE(g.pages.count(n.get<int32_t>())) << kind << " " << n;
    }
    for (const json& n : g.truth["pages"]["text"]) {
        Header h = ReadHeader(g.pages.at(n), g.big);
        EXPECT_EQ(h.indid, 255);
        EXPECT_GT(h.freeoff, 32);
    }
}

TEST_P(MkimageImage, CatalogTablesMatchTheTruthAndTheRowLayout) {
    Generated& g = image();
    const bool microsoft = g.truth["server"]["vendor"] == "microsoft";
    const bool oam = g.truth["server"]["oam_pages"];
    EXPECT_EQ(oam, !microsoft);
    auto objects = Rows(g.dbFile, "SELECT id, uid, name, type FROM sysobjects ORDER BY id");
    EXPECT_EQ(objects.size(), g.truth["catalog"].size());
    std::map<std::string, std::string> ownerUid;
    for (auto& u : Rows(g.dbFile, "SELECT name, uid FROM sysusers")) ownerUid[u[0]] = u[1];
    std::set<std::string> systemNames;
    for (auto& o : objects) {
        // An id the truth does not know throws; given unique ids and equal counts, neither side
        // can have an object the other lacks.
        const json& t = CatalogEntry(g.truth, std::stoi(o[0]));
        EXPECT_EQ(o[2], t["name"]);
        EXPECT_EQ(o[3], t["type"]);
        EXPECT_EQ(o[1], ownerUid[t["owner"] == "dbo" ? "dbo" : t["owner"].get<std::string>()]);
        if (o[3] == "S ") systemNames.insert(o[2]);
        auto ix = Rows(g.dbFile, "SELECT indid, first, root, doampg, ioampg, minlen FROM sysindexes WHERE id = " + o[0] +
                                     " ORDER BY indid");
        ASSERT_EQ(ix.size(), t["indexes"].size());
        for (size_t k = 0; k < ix.size(); ++k) {
            const json& e = t["indexes"][k];
            EXPECT_EQ(std::stoi(ix[k][0]), e["indid"].get<int>());
            EXPECT_EQ(std::stoi(ix[k][1]), e["first"].get<int>());
            EXPECT_EQ(std::stoi(ix[k][3]), e["doampg"].get<int>());
            if (!oam) {
                EXPECT_EQ(ix[k][3], "0");
            }
        }
        if (o[3] == "U ") {
            // This key is what the log records carry at byte 16 to name their table: the doampg
            // page where there are OAM pages, the object id otherwise.
            EXPECT_EQ(t["record_key"].get<int32_t>(), oam ? t["doampg"].get<int32_t>() : t["id"].get<int32_t>());
            // Fixed columns from offset 2 in colid order, eight bits to a byte, minlen at the end.
            int next = 2, bits = 0, var = 0, bitByte = 0;
            auto cols = Rows(g.dbFile, "SELECT colid, type, length, offset, prec FROM syscolumns WHERE id = " + o[0] +
                                           " ORDER BY colid");
            ASSERT_EQ(cols.size(), t["columns"].size());
            for (auto& c : cols) {
                int type = std::stoi(c[1]), length = std::stoi(c[2]), offset = std::stoi(c[3]);
                if (offset < 0) {
                    // Variable columns count down from -1 in colid order; SplitRow turns that
                    // number into the place in the offset table.
                    EXPECT_EQ(offset, -(++var));
                } else if (type == 50) {
                    // The first of each eight bit columns takes a new byte where it stands, and
                    // the other seven share it even when other columns come between.
                    if (bits++ % 8 == 0) bitByte = next++;
                    EXPECT_EQ(offset, bitByte);
                } else {
                    // Fixed data begins at 2 because byte 0 of a row holds the number of variable
                    // columns and byte 1 the slot.
                    EXPECT_EQ(offset, next);
                    next += length;
                }
                if (type == 106 || type == 108 || type == 55 || type == 63) {
                    int prec = std::stoi(c[4]);
                    // One byte for the sign and as many as the largest value needs: precision 12
                    // has the maximum 999999999999, which takes 5 bytes, so the length is 6.
                    int bytes = 1;
                    unsigned __int128 max = 1;
                    for (int i = 0; i < prec; ++i) max *= 10;
                    for (unsigned __int128 m = max - 1; m; m >>= 8) ++bytes;
                    EXPECT_EQ(length, bytes) << "numeric length of precision " << prec;
                    if (microsoft) {
                        EXPECT_TRUE(type == 55 || type == 63);
                    }
                }
            }
            EXPECT_EQ(t["minlen"].get<int>(), next);
        }
    }
    for (const char* name : {"sysobjects", "sysindexes", "syscolumns", "syslogs", "sysusers"})
        EXPECT_TRUE(systemNames.count(name)) << name;
    EXPECT_EQ(Rows(g.dbFile, "SELECT id FROM sysobjects WHERE name = 'syslogs'").at(0).at(0), "8");
    // Users: dbo, the guest, the logins with a user; the dropped one is not there.
    auto users = Rows(g.dbFile, "SELECT name FROM sysusers ORDER BY uid");
    std::set<std::string> names;
    for (auto& u : users) names.insert(u[0]);
    EXPECT_TRUE(names.count("dbo") && names.count("guest") && names.count("alice") && names.count("bob"));
    EXPECT_FALSE(names.count("carol"));
    EXPECT_FALSE(names.count("olga"));
}

TEST_P(MkimageImage, MasterHoldsTheServersTables) {
    Generated& g = image();
    const std::string master = Path(g.dir, "img/master.db");
    const json& server = g.truth["server"];
    auto srv = Rows(master, "SELECT version, now FROM server");
    ASSERT_EQ(srv.size(), 1u);
    EXPECT_EQ(srv[0][0].find("icrosoft") != std::string::npos, server["vendor"] == "microsoft");
    EXPECT_EQ(srv[0][1], "1998-03-20 12:00:00");
    auto upgrade = Rows(master, "SELECT value FROM sysconfigures WHERE comment = 'Upgrade version'");
    if (server["upgrade_version_row"]) {
        ASSERT_EQ(upgrade.size(), 1u);
        EXPECT_EQ(std::stoi(upgrade[0][0]), server["version"].get<int>());
    } else {
        EXPECT_TRUE(upgrade.empty());
        // Without the row the truth must give version 600, whatever version was asked for.
        EXPECT_EQ(server["version"], 600);
    }
    auto size = Rows(master, "SELECT sum(size) FROM sysusages WHERE dbid = (SELECT dbid FROM sysdatabases WHERE name = 'testdb')");
    EXPECT_EQ(std::stoi(size.at(0).at(0)), g.truth["database"]["size"].get<int>());
    std::map<std::string, std::vector<std::string>> logins;
    for (auto& l : Rows(master, "SELECT name, suid, salt, pwhash, sa_role FROM syslogins")) logins[l[0]] = l;
    EXPECT_EQ(logins.size(), 4u);  // the dropped login is not there
    EXPECT_EQ(logins["sa"][1], "1");
    EXPECT_EQ(logins["sa"][4], "1");
    EXPECT_EQ(logins["bob"][4], "0");
    // The hash takes the stored salt, so each login is checked with its own.
    for (auto& [name, l] : logins) EXPECT_EQ(l[3], ServerImageBuilder::PasswordHash(l[2], "")) << name << ": an empty password";
    // master is a database of its own with a log.
    auto first = Rows(master, "SELECT first FROM sysindexes WHERE id = 8");
    ASSERT_EQ(first.size(), 1u);
    auto mpages = ReadPages(master);
    EXPECT_EQ(ReadHeader(mpages.at(std::stoi(first[0][0])), g.big).objid, 8);
}

TEST_P(MkimageImage, PartitionsHaveAChainEach) {
    Generated& g = image();
    auto parts = Rows(g.dbFile, "SELECT id, partitionid, firstpage, controlpage FROM syspartitions ORDER BY partitionid");
    // Below version 1100 the table must be empty. From 1100 on, only the case that asks for three
    // partitions has its chains walked; the others return without a check.
    if (g.truth["server"]["version"] < 1100) {
        EXPECT_TRUE(parts.empty());
        return;
    }
    if (GetParam().name != std::string("Sybase1100Big")) return;
    ASSERT_EQ(parts.size(), 3u);
    std::set<int32_t> seen;
    for (auto& p : parts) {
        int32_t page = std::stoi(p[2]), prev = 0;
        EXPECT_TRUE(g.pages.count(std::stoi(p[3]))) << "control page";
        while (page) {
            // The set is shared by all partitions, so the insert also fails for a page that
            // belongs to an earlier chain.
            EXPECT_TRUE(seen.insert(page).second) << "page " << page << " in two chains";
            Header h = ReadHeader(g.pages.at(page), g.big);
            EXPECT_EQ(h.objid, std::stoi(p[0]));
            EXPECT_EQ(h.prevpage, prev);
            prev = page;
            page = h.nextpage;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, MkimageImage, ::testing::ValuesIn(ServerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The generated tables' columns as syscolumns of the image holds them: exactly the named
// kinds in order (Sybase 11 codes and lengths written out here), or a count per table
// drawn from the range, different between tables.
TEST(MkimageGeneratedColumns, KindsAndCountsInTheCatalog) {
    TempDir kindsDir;
    const json truth = Generate(kindsDir, {"--tables", "3", "--transactions", "30", "--column-kinds", kBenchKinds});
    const std::string kindsDb = Path(kindsDir, "img/testdb.db");
    auto tables = Rows(kindsDb, "SELECT id FROM sysobjects WHERE type = 'U ' ORDER BY id");
    ASSERT_EQ(tables.size(), 3u);
    // type, length, prec, scale; the names id, c2 .. c8
    const std::vector<std::vector<std::string>> expected = {
        {"id", "56", "4", "0", "0"},  {"c2", "47", "12", "0", "0"}, {"c3", "39", "40", "0", "0"},
        {"c4", "55", "6", "12", "2"}, {"c5", "61", "8", "0", "0"},  {"c6", "52", "2", "0", "0"},
        {"c7", "37", "16", "0", "0"}, {"c8", "48", "1", "0", "0"}};
    // The requested kinds apply to each table alike. In the expected list decimal(12,2) has type
    // 55 and length 6: five bytes for the digits and one for the sign.
    for (const auto& t : tables)
        EXPECT_EQ(Rows(kindsDb, "SELECT name, type, length, prec, scale FROM syscolumns WHERE id = " + t[0] +
                                    " ORDER BY colid"),
                  expected);
    // The rows on the data pages hold the values the truth gives, in the kinds' layouts.
    const auto pages = ReadPages(kindsDb);
    int rows = 0;
    for (const json& d : truth["data_rows"]) {
        // Rows of system tables do not have the requested column kinds and would inflate the count
        // below.
        if (d["system"].get<bool>()) continue;
        const json& table = CatalogEntry(truth, d["table_id"]);
        const Bytes& page = pages.at(d["page"].get<int32_t>());
        for (const json& r : d["rows"]) {
            const uint8_t* row = &page[static_cast<size_t>(SlotOffset(page, r["slot"], true))];
            ExpectValues(SplitRow(row, table["minlen"], table["columns"], true), table["columns"], r["values"], true);
            ++rows;
        }
    }
    EXPECT_GT(rows, 30);

    TempDir rangeDir;
    Generate(rangeDir, {"--tables", "10", "--transactions", "5", "--columns", "5-20"});
    auto counts = Rows(Path(rangeDir, "img/testdb.db"),
                       "SELECT count(*) FROM syscolumns c JOIN sysobjects o ON o.id = c.id WHERE o.type = 'U ' "
                       "GROUP BY c.id");
    ASSERT_EQ(counts.size(), 10u);
    std::set<int> seen;
    for (const auto& c : counts) {
        const int n = std::stoi(c[0]);
        EXPECT_GE(n, 5);
        EXPECT_LE(n, 20);
        seen.insert(n);
    }
    // One count drawn for the whole run would leave a single value in the set; ten tables must
    // show at least three.
    EXPECT_GT(seen.size(), 2u) << "the count is drawn for each table";
}

// Runs a and b share a seed but not a directory, so equal bytes also show that no path gets into
// the images or the dump; run c shows that the seed has an effect on each file.
TEST(MkimageDeterminism, SameSeedSameBytes) {
    std::vector<std::string> args = {"--vendor", "sybase", "--version", "1000", "--transactions", "40",
                                     "--dump", "", "--dump-order", "shuffled", "--dump-copies", "1"};
    TempDir a, b, c;
    auto with = [&](const TempDir& d, const std::string& seed) {
        std::vector<std::string> x = args;
        // Index 7 is the value after --dump, so adding options earlier in the list would need a
        // new index here.
        x[7] = Path(d, "log.dmp");
        x.push_back("--seed");
        x.push_back(seed);
        return Generate(d, x);
    };
    with(a, "42");
    with(b, "42");
    with(c, "43");
    for (const char* f : {"img/testdb.db", "img/master.db", "log.dmp"}) {
        EXPECT_EQ(ReadFile(Path(a, f)), ReadFile(Path(b, f))) << f;
        EXPECT_NE(ReadFile(Path(a, f)), ReadFile(Path(c, f))) << f;
    }
    // The ground truth differs only in the paths it names.
    auto strip = [](json t) {
        t["database"].erase("file");
        t["dump"].erase("file");
        return t;
    };
    std::ifstream ta(Path(a, "truth.json")), tb(Path(b, "truth.json"));
    EXPECT_EQ(strip(json::parse(ta)), strip(json::parse(tb)));
}

}  // namespace
