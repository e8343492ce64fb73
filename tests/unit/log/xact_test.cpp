// The transaction data model: order and lookup of open transactions, tables in order of
// first use, operation letters, and shared table descriptions.
#include "log/xact.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int32_t, int16_t>> Order(const cXactArray& xacts)
{
    std::vector<std::pair<int32_t, int16_t>> out;
    for (const cXact& x : xacts)
        out.emplace_back(x.xactPage, x.xactRow);
    return out;
}

TEST(XactArrayTest, AscendingXactidWhateverTheInsertionOrder)
{
    cXactArray xacts;
    const std::pair<int32_t, int16_t> inserted[] = {{700, 5}, {700, 2}, {90, 9}, {1200, 0}, {700, 7}, {90, 1}};
    for (auto [page, row] : inserted)
        xacts.Insert(std::make_unique<cXact>(page, row));
    const std::vector<std::pair<int32_t, int16_t>> expected = {{90, 1}, {90, 9}, {700, 2}, {700, 5}, {700, 7}, {1200, 0}};
    EXPECT_EQ(Order(xacts), expected);

    for (auto [page, row] : expected) {
        cXact* x = xacts.Find(page, row);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->xactPage, page);
        EXPECT_EQ(x->xactRow, row);
        EXPECT_EQ(xacts.Remembered(), x);
    }
    const cXact* remembered = xacts.Remembered();
    EXPECT_EQ(xacts.Find(700, 3), nullptr);
    EXPECT_EQ(xacts.Find(701, 5), nullptr);
    EXPECT_EQ(xacts.Find(-1, 0), nullptr);
    EXPECT_EQ(xacts.Remembered(), remembered) << "a failed lookup leaves the remembered entry";
}

TEST(XactArrayTest, AnEqualXactidGoesInFrontAndRemovalTakesTheRightEntry)
{
    cXactArray xacts;
    cXact& first = xacts.Insert(std::make_unique<cXact>(40, 2));
    first.name = "older";
    cXact& second = xacts.Insert(std::make_unique<cXact>(40, 2));
    second.name = "newer";
    EXPECT_EQ(xacts.begin()->name, "newer");
    EXPECT_EQ(xacts.Find(40, 2)->name, "newer");
    EXPECT_EQ(xacts.Find(40, 2)->name, "newer");  // found again, as the entry remembered
    EXPECT_EQ(xacts.Find(40, 3), nullptr);

    xacts.Insert(std::make_unique<cXact>(10, 0));
    xacts.Insert(std::make_unique<cXact>(80, 0));
    // The remembered index names the entry found: removed through it.
    cXact* found = xacts.Find(80, 0);
    EXPECT_TRUE(xacts.Remove(found));
    EXPECT_EQ(xacts.size(), 3u);
    // Another entry than the remembered one is found by looking it up.
    xacts.Find(10, 0);
    cXact* older = &*std::next(xacts.begin(), 2);
    ASSERT_EQ(older->name, "older");
    EXPECT_TRUE(xacts.Remove(older));
    ASSERT_EQ(xacts.size(), 2u);
    EXPECT_EQ(xacts.Find(40, 2)->name, "newer");
    EXPECT_NE(xacts.Find(10, 0), nullptr);

    cXact stranger(10, 0);
    EXPECT_FALSE(xacts.Remove(&stranger));
    EXPECT_FALSE(xacts.Remove(nullptr));
    EXPECT_EQ(xacts.size(), 2u);
    xacts.Clear();
    EXPECT_TRUE(xacts.empty());
    EXPECT_EQ(xacts.Remembered(), nullptr);
    EXPECT_EQ(xacts.Find(40, 2), nullptr);

    // The first of an equal xactid removed (not through the remembered entry): the one
    // inserted before it is found. Damaged ids may be negative.
    cXact& a = xacts.Insert(std::make_unique<cXact>(-5, -1));
    a.name = "a";
    cXact& b = xacts.Insert(std::make_unique<cXact>(-5, -1));
    b.name = "b";
    xacts.Insert(std::make_unique<cXact>(-5, 1));
    EXPECT_TRUE(xacts.Remove(&b));
    ASSERT_NE(xacts.Find(-5, -1), nullptr);
    EXPECT_EQ(xacts.Find(-5, -1)->name, "a");
    EXPECT_TRUE(xacts.Remove(&a));
    EXPECT_EQ(xacts.Find(-5, -1), nullptr);
    ASSERT_NE(xacts.Find(-5, 1), nullptr);
    EXPECT_EQ(xacts.Find(-5, 1)->xactRow, 1);
}

// A crafted log may hold any number of transactions of one page, begun in any order:
// they are kept in xactid order and each is found, and removed, by its own xactid.
TEST(XactArrayTest, ManyTransactionsOfOnePage)
{
    cXactArray xacts;
    constexpr int16_t kRows = 20000;
    for (int16_t row = kRows - 1; row >= 0; --row)
        xacts.Insert(std::make_unique<cXact>(77, row));
    ASSERT_EQ(xacts.size(), static_cast<std::size_t>(kRows));
    int16_t expected = 0;
    for (const cXact& x : xacts)
        EXPECT_EQ(x.xactRow, expected++);
    for (int16_t row = 0; row < kRows; row += 2) {
        cXact* x = xacts.Find(77, row);
        ASSERT_NE(x, nullptr);
        xacts.Find(77, static_cast<int16_t>(kRows - 1));  // another entry is remembered
        ASSERT_TRUE(xacts.Remove(x));
    }
    EXPECT_EQ(xacts.size(), static_cast<std::size_t>(kRows / 2));
    EXPECT_EQ(xacts.Find(77, 4), nullptr);
    ASSERT_NE(xacts.Find(77, 5), nullptr);
    EXPECT_EQ(xacts.Find(77, 5)->xactRow, 5);
}

// Lookups that take turns among a dozen xactids, or among a few hundred (more than the
// entries remembered before the hash, so that xactids take each other's places there),
// between inserts of equal xactids and removals of any entry, against a list that says
// what Find must give: of the entries of an xactid still held, the one inserted last.
TEST(XactArrayTest, LookupsTakingTurnsSeeEveryInsertAndRemoval)
{
    struct Shape {
        uint32_t pages;
        uint32_t rows;
    };
    for (const Shape shape : {Shape{4, 3}, Shape{40, 10}}) {
        SCOPED_TRACE(testing::Message() << shape.pages << " pages, " << shape.rows << " rows");
        cXactArray xacts;
        struct Held {
            int32_t page;
            int16_t row;
            const cXact* xact;
        };
        std::vector<Held> held;  // in insertion order
        const auto expected = [&](int32_t page, int16_t row) -> const cXact* {
            for (auto it = held.rbegin(); it != held.rend(); ++it)
                if (it->page == page && it->row == row)
                    return it->xact;
            return nullptr;
        };
        uint32_t seed = 12345;
        const auto next = [&](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        for (int step = 0; step < 20000; ++step) {
            const auto page = static_cast<int32_t>(100 + next(shape.pages));
            const auto row = static_cast<int16_t>(next(shape.rows));
            switch (next(6)) {
            case 0:
                held.push_back({page, row, &xacts.Insert(std::make_unique<cXact>(page, row))});
                break;
            case 1:
                if (!held.empty()) {
                    const std::size_t i = next(static_cast<uint32_t>(held.size()));
                    ASSERT_TRUE(xacts.Remove(held[i].xact));
                    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
                }
                break;
            default:
                ASSERT_EQ(xacts.Find(page, row), expected(page, row)) << "step " << step;
                break;
            }
            ASSERT_EQ(xacts.size(), held.size());
        }
        xacts.Clear();
        EXPECT_EQ(xacts.Find(100, 0), nullptr);
    }
}

TEST(XactTest, OperationLetters)
{
    struct { uint8_t type; bool redo; char letter; } cases[] = {
        {4, false, 'I'}, {6, false, 'I'}, {5, false, 'D'}, {4, true, 'D'}, {6, true, 'D'}, {5, true, 'I'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OperationLetter(c.type, c.redo), c.letter) << int(c.type) << " " << c.redo;
}

TEST(XactTest, TablesInOrderOfFirstUseSharingTheirDescription)
{
    auto orders = std::make_shared<const cDbObject>(cDbObject(500, 600, 40, 40, "dbo", "orders", 'U', 0, 8));
    auto lines = std::make_shared<const cDbObject>(cDbObject(300, 310, 70, 70, "dbo", "lines", 'U', 0, 8));

    cXact xact(12, 1);
    auto record = [&](const std::shared_ptr<const cDbObject>& table, const char* value) {
        cMod mod;
        mod.values = {value};
        mod.operation = 'I';
        mod.object = table;
        xact.tables.FindOrAppend(table->doampg, table->name).mods.Append(std::move(mod));
    };
    record(orders, "o1");
    record(lines, "l1");
    record(orders, "o2");
    record(lines, "l2");

    ASSERT_EQ(xact.tables.size(), 2u);
    EXPECT_EQ(xact.tables[0].name, "orders");
    EXPECT_EQ(xact.tables[0].key, 600);
    EXPECT_EQ(xact.tables[1].name, "lines");
    ASSERT_EQ(xact.tables[0].mods.size(), 2u);
    EXPECT_EQ(xact.tables[0].mods[1].values[0], "o2");
    EXPECT_EQ(xact.tables.Find(310), &xact.tables[1]);
    EXPECT_EQ(xact.tables.Find(500), nullptr) << "the key is the doampg, not the id";

    // Every modification of a table points at the one description; a copy of the
    // transaction copies the values and shares the description.
    EXPECT_EQ(xact.tables[0].mods[0].object.get(), orders.get());
    EXPECT_EQ(xact.tables[0].mods[1].object.get(), orders.get());
    cXact copy = xact;
    copy.tables[0].mods[0].values = {"changed"};
    EXPECT_EQ(xact.tables[0].mods[0].values[0], "o1");
    EXPECT_EQ(copy.tables[0].mods[0].object.get(), orders.get());
    EXPECT_EQ(orders.use_count(), 5);
}

// A row's values taken as the pieces of one text: each piece where its end says, empty
// pieces included, and the values and their memory as those assigned one by one.
TEST(ModValuesTest, PiecesOfOneTextAreTheValuesTheyEnd)
{
    const std::string text = "12'ab'NULL0x00ff";
    const std::vector<uint32_t> ends = {2, 6, 6, 10, 16, 16};
    cModValues pieces;
    pieces.AssignPieces(text, ends);
    const cModValues oneByOne{"12", "'ab'", "", "NULL", "0x00ff", ""};
    ASSERT_EQ(pieces.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(pieces[i], oneByOne[i]) << i;
    EXPECT_EQ(pieces.Bytes(), oneByOne.Bytes());

    pieces.AssignPieces(text, {});
    EXPECT_TRUE(pieces.empty());
}

}  // namespace
