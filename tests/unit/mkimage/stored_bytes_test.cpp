// A one-transaction image read back from its SQLite file: the log page, its records and
// the data page compared byte for byte with layouts spelled out here, in both byte orders.
#include "image_reader.h"

#include <gtest/gtest.h>

using namespace mkimage_test;
using nlohmann::json;

namespace {

// Only the low 16 bits of v are kept, so a caller can pass a timestamp shifted right by 32.
// N16(0x0081, true) gives 00 81, and with false 81 00.
Bytes N16(uint32_t v, bool big) {
    return big ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
}
// Spelled high byte first, then reversed for little-endian, so both orders come from one list.
Bytes N32(uint32_t v, bool big) {
    Bytes b = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    if (!big) std::reverse(b.begin(), b.end());
    return b;
}
// The parentheses matter: Bytes(n, 0) is n zero bytes, while braces would make a two-byte list.
Bytes Z(size_t n) { return Bytes(n, 0); }
Bytes C(size_t n, char c) { return Bytes(n, uint8_t(c)); }
Bytes S(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Nothing is bounds-checked here: offset + n must not pass the end of the page.
Bytes At(const Bytes& page, int offset, size_t n) {
    return Bytes(page.begin() + offset, page.begin() + offset + static_cast<long>(n));
}

// adjustment is the number of extra fill bytes in the beginxact record. rowImage is the offset in
// the insert record at which the row's bytes start, at least 44 because the fixed fields end
// there.
struct Case {
    const char* what;
    std::vector<std::string> args;
    bool big;
    int adjustment;
    int rowImage;
};

TEST(MkimageStoredBytes, OneTransactionByteForByte) {
    const Case cases[] = {
        {"Sybase 1100, big-endian, computed name length", {"--vendor", "sybase", "--version", "1100", "--name-form", "computed"},
         true, 0, 48},
        {"Microsoft 421, little-endian, length byte", {"--vendor", "microsoft", "--version", "421", "--name-form", "byte"},
         false, 1, 44},
        {"Sybase 1000, little-endian, computed", {"--vendor", "sybase", "--version", "1000", "--byte-order", "little",
                                                  "--name-form", "computed"}, false, 3, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> args = c.args;
        // These switches cut the image down to one table, one transaction and one row, so the log
        // holds just the four records built below. Any extra record would shift the slots and
        // offsets.
        for (const char* a : {"--tables", "1", "--columns", "1", "--initial-rows", "0", "--transactions", "1", "--rows", "1",
                              "--outcomes", "1,0,0,0", "--noise", "0", "--procs", "0", "--system", "0", "--deletes", "0",
                              "--insind", "0"})
            args.push_back(a);
        json truth = Generate(dir, args);
        auto pages = ReadPages(Path(dir, "img/testdb.db"));
        const bool big = c.big;
        const json& x = truth["transactions"].at(0);
        const json& change = x["changes"].at(0);
        const int32_t logPage = truth["log"]["first_page"];
        // The layouts below write this page and row 1 as the transaction's id. A failed ASSERT
        // leaves the whole test, so the remaining cases are not run either.
        ASSERT_EQ(x["xactid"]["page"], logPage);
        ASSERT_EQ(x["xactid"]["row"], 1);
        const Bytes& log = pages.at(logPage);

        // Slot 0: the checkpoint at the start time 1998-03-16 08:00:00, its own xactid.
        const Bytes checkpoint = Cat({{0x00, 0x00, 17, 0x00}, N32(logPage, big), N16(0, big), Z(2), N16(32, big), Z(2),
                                      Z(4), N32(35868, big), N32(8 * 3600 * 300, big), Z(4)});
        // Slot 1: the beginxact record.
        const std::string name = x["begin_name"];
        const int tail = x["tail_length"];
        const bool byteForm = x["name_form"] == "length byte";
        // With a length byte the name area has a fixed size, so the name's length does not enter
        // the sum. In the computed form the record grows with the name: 54 bytes of fixed fields,
        // name, adjustment, tail.
        const int beginLength = byteForm ? 122 + c.adjustment + tail : 54 + static_cast<int>(name.size()) + c.adjustment + tail;
        // The fill puts the length byte at offset 121 + adjustment whatever the name's length, at
        // 122 in the Microsoft 421 case. The computed form has no length byte, only the fill after
        // the name.
        Bytes nameArea = byteForm ? Cat({S(name), C(121 + c.adjustment - 54 - name.size(), '~'), {uint8_t(name.size())}})
                                  : Cat({S(name), C(static_cast<size_t>(c.adjustment), '~')});
        const Bytes begin = Cat({{0x00, 0x01, 0x00, uint8_t(tail)}, N32(logPage, big), N16(1, big), Z(2),
                                 N16(beginLength, big), Z(2), N16(x["suid"], big), N16(x["uid"], big),
                                 N16(x["spid"], big), Z(14), N32(x["start"]["days"], big), N32(x["start"]["ticks"], big),
                                 Z(8), N16(x["name_flags"], big), nameArea, C(static_cast<size_t>(tail), '^')});
        // Checks the layout spelled out here against its own length formula, before either is
        // compared with the stored page.
        ASSERT_EQ(static_cast<int>(begin.size()), beginLength);
        // Slot 2: the insert of row (n 0, slot, id 1) into t1's first data page.
        const int dataSlot = change["data_slot"];
        const uint64_t oldTs = change["old_timestamp"], newTs = change["new_timestamp"];
        const Bytes row = Cat({{0x00, uint8_t(dataSlot)}, N32(1, big)});
        // Each timestamp is split: the high 16 bits, two zero bytes, then the low 32 bits. The old
        // one fills bytes 28 to 35, the new one 36 to 43. With rowImage 48 four zero bytes follow
        // and the length is 54; with 44 the row follows at once and the length is 50.
        const Bytes insert = Cat({{0x00, 0x02, 0x04, 0x00}, N32(logPage, big), N16(1, big), Z(2),
                                  N16(c.rowImage + 6, big), Z(2), N32(change["record_key"], big),
                                  N32(change["data_page"], big), N16(dataSlot, big), Z(2), N16(oldTs >> 32, big), Z(2),
                                  N32(uint32_t(oldTs), big), N16(newTs >> 32, big), Z(2), N32(uint32_t(newTs), big),
                                  Z(static_cast<size_t>(c.rowImage - 44)), row});
        // Slot 3: the endxact, committed.
        const Bytes end = Cat({{0x00, 0x03, 30, 0x00}, N32(logPage, big), N16(1, big), Z(2), N16(28, big), Z(2),
                               N32(x["end"]["days"], big), N32(x["end"]["ticks"], big), N16(2, big), Z(2)});

        // Records start right after the 32-byte page header.
        int offset = 32;
        int slot = 0;
        for (const Bytes* record : {&checkpoint, &begin, &insert, &end}) {
            SCOPED_TRACE("slot " + std::to_string(slot));
            // The slot table grows down from the end of the page: slot 0 at 2046, slot 1 at 2044.
            EXPECT_EQ(HexOf(At(log, 2046 - 2 * slot, 2)), HexOf(N16(offset, big)));
            EXPECT_EQ(HexOf(At(log, offset, record->size())), HexOf(*record));
            // Records start on four-byte boundaries, though the length field holds the unrounded
            // size: an insert of 54 bytes moves the offset by 56.
            offset += (static_cast<int>(record->size()) + 3) & ~3;
            ++slot;
        }
        // The log page header: one page, four records.
        const Header lh = ReadHeader(log, big);
        // After the loop, offset is the rounded end of the last record, which the header must give
        // as its free offset. The timestamp is taken from the page itself, so its value is not
        // compared with the generator's account.
        EXPECT_EQ(HexOf(At(log, 0, 32)),
                  HexOf(Cat({N32(logPage, big), N32(0, big), N32(0, big), N32(8, big), N32(uint32_t(lh.timestamp), big),
                             N16(4, big), {0, 0}, N16(lh.timestamp >> 32, big), N16(offset, big), N16(1, big), N16(0, big)})));

        // The data page of t1: the one row at 32, all columns fixed (status 0x0081), minlen 6.
        const json& t1 = CatalogEntry(truth, change["table_id"]);
        const Bytes& data = pages.at(change["data_page"]);
        // The page carries the insert's new timestamp, which ties it to the log record. Its free
        // offset is 38: 32 bytes of header and the 6-byte row.
        EXPECT_EQ(HexOf(At(data, 0, 38)),
                  HexOf(Cat({N32(change["data_page"], big), N32(0, big), N32(0, big), N32(t1["id"], big),
                             N32(uint32_t(newTs), big), N16(1, big), {0, 0}, N16(newTs >> 32, big), N16(38, big),
                             N16(0x0081, big), N16(6, big), row})));
        EXPECT_EQ(HexOf(At(data, 2046, 2)), HexOf(N16(32, big)));
    }
}

}  // namespace
