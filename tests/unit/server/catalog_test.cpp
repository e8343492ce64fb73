// The catalog lists: their order and their lookups.
#include "server/catalog.h"
#include "support/test_state.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the in-memory lists of objects, users and partitions: where Add places an entry, what a
// lookup finds and where it leaves the list's cursor. Entry derives page numbers from the ids, so
// the entries of one table share an OAM page but differ in first page: id 1002 with index 3 gets
// 2002 and 10023. LoadAsTheQueryDelivers fills a list in name order, and Order reduces it to pairs
// of id and index id for comparison. Several tests put the cursor on a marker value before a
// lookup, so that a miss shows as an unchanged marker.
cDbObject Entry(int32_t id, int16_t indexId, const char* name, const char* owner = "dbo", char type = 'U',
                int32_t doampg = -1)
{
    // A doampg of -1 means "derive it from the id", so an entry whose doampg really is -1 cannot
    // be built with this helper.
    return cDbObject(id, doampg == -1 ? id + 1000 : doampg, id * 10 + indexId, id * 10 + 5, owner, name, type,
                     indexId, 4);
}

std::vector<std::pair<int32_t, int16_t>> Order(const cDbObjectArray& objects)
{
    std::vector<std::pair<int32_t, int16_t>> order;
    for (std::size_t i = 0; i < objects.size(); ++i)
        order.emplace_back(objects[i].id, objects[i].indexId);
    return order;
}

// The rows of the object query come ordered by lower(name), then index id.
void LoadAsTheQueryDelivers(cDbObjectArray& objects)
{
    objects.Add(AllocationPageEntry());
    objects.Add(Entry(1002, 0, "customer"));  // clustered index stored as 0
    objects.Add(Entry(1002, 2, "customer"));
    objects.Add(Entry(1002, 3, "customer"));
    objects.Add(Entry(8, 0, "syslogs", "dbo", 'S'));
    // Two tables share the name t1. The guest one has the lower id, so a lookup without an owner
    // and one for dbo must give different entries.
    objects.Add(Entry(1001, 0, "t1", "guest"));
    objects.Add(Entry(2001, 0, "t1", "dbo"));
    objects.Add(Entry(2001, 2, "t1", "dbo"));
}

TEST(CatalogTest, ObjectsAscendByIdAndOneIdEndsWithTheTable)
{
    cDbObjectArray objects;
    LoadAsTheQueryDelivers(objects);
    // Add puts a new entry in front of those with the same id, so 1002 arrives as 0, 2, 3 and ends
    // up as 3, 2, 0. That is what leaves the table entry last. The 99 comes from
    // AllocationPageEntry().
    const std::vector<std::pair<int32_t, int16_t>> expected = {
        {8, 0}, {99, 0}, {1001, 0}, {1002, 3}, {1002, 2}, {1002, 0}, {2001, 2}, {2001, 0}};
    EXPECT_EQ(Order(objects), expected);

    // An entry whose id is already there goes in front of that id's entries.
    objects.Add(Entry(1002, 0, "customer_copy"));
    // Ids 8, 99 and 1001 fill positions 0 to 2, so position 3 is the front of the 1002 group.
    EXPECT_EQ(objects[3].name, "customer_copy");
    EXPECT_EQ(objects[4].indexId, 3);
}

// A copy of the list (each thread of a pass split by transaction looks names up in its
// own) keeps the entries of one id in their order, and owns its entries.
TEST(CatalogTest, ACopyKeepsTheOrderAndOwnsItsEntries)
{
    cDbObjectArray objects;
    LoadAsTheQueryDelivers(objects);
    const std::vector<std::pair<int32_t, int16_t>> order = Order(objects);
    // Copying by calling Add for each entry in turn would reverse every group of equal ids, 3, 2,
    // 0 becoming 0, 2, 3. Comparing the whole order catches that.
    cDbObjectArray copy(objects);
    EXPECT_EQ(Order(copy), order);
    ASSERT_NE(copy.FindByOamPage(2002), nullptr);
    EXPECT_EQ(copy.FindByOamPage(2002)->indexId, objects.FindByOamPage(2002)->indexId);
    copy[3].name = "renamed";
    EXPECT_EQ(objects[3].name, "customer");
    cDbObjectArray assigned;
    // The target starts with an entry of its own, so an assignment that merged the lists instead
    // of replacing the content would be noticed.
    assigned.Add(Entry(7, 0, "gone"));
    assigned = objects;
    EXPECT_EQ(Order(assigned), order);
    EXPECT_EQ(assigned.FindByName("gone"), nullptr);
}

TEST(CatalogTest, FindById)
{
    cDbObjectArray objects;
    LoadAsTheQueryDelivers(objects);
    struct Case {
        int32_t id;
        // An indexId of -1 accepts any index and gives the first entry of that id in list order,
        // which is index 3 for 1002.
        int indexId;
        int expectedIndexId;  // -1: nothing
    };
    // Asking for index 1 does not fall back to the entry stored as 0. The missing ids lie below
    // the list (7), inside it (1003) and above it (3000), so a search that stops at the nearest id
    // would fail here.
    const Case cases[] = {
        {1002, -1, 3}, {1002, 0, 0}, {1002, 2, 2}, {1002, 3, 3}, {1002, 1, -1}, {1002, 4, -1},
        {8, -1, 0},    {99, 0, 0},   {1003, -1, -1}, {7, -1, -1}, {3000, -1, -1}, {2001, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.indexId));
        // The list has eight entries, so 77 is no position that a lookup could set by itself.
        objects.cursor = 77;
        cDbObject* found = objects.FindById(c.id, c.indexId);
        if (c.expectedIndexId < 0) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(objects.cursor, 77);  // a miss moves no cursor
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, c.id);
        EXPECT_EQ(found->indexId, c.expectedIndexId);
        // Comparing addresses shows that the cursor and the returned pointer mean the same stored
        // entry, not merely an equal one.
        EXPECT_EQ(&objects[static_cast<std::size_t>(objects.cursor)], found);
    }
}

TEST(CatalogTest, FindByName)
{
    cDbObjectArray objects;
    LoadAsTheQueryDelivers(objects);
    struct Case {
        const char* text;
        int32_t expectedId;  // 0: nothing
    };
    // The three customer entries lie in the order 3, 2, 0, so a plain search for the name would
    // stop at index 3. The lookup has to pass over the index entries to reach the table.
    const Case cases[] = {
        {"t1", 1001},       // the first t1 in id order, whatever its owner
        {"dbo.t1", 2001},   // only the one dbo owns
        {"guest.t1", 1001},
        {"sys.t1", 0},
        {"T1", 0},          // names are case-sensitive
        {"DBO.t1", 0},
        {"customer", 1002},
        {"syslogs", 8},
        {"allocation page", 99},
        {".t1", 0},         // an empty owner given matches no owner
        {"t", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        objects.cursor = 77;
        cDbObject* found = objects.FindByName(c.text);
        if (!c.expectedId) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(objects.cursor, 77);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, c.expectedId);
        EXPECT_EQ(found->indexId, 0);  // never an index entry of the same name
        EXPECT_EQ(&objects[static_cast<std::size_t>(objects.cursor)], found);
    }
    // Entry computes the first page as id * 10 + indexId, which is 80 for syslogs.
    EXPECT_EQ(objects.FindByName("syslogs")->firstPage, 80);
}

TEST(CatalogTest, FindByOamPage)
{
    cDbObjectArray objects;
    // The value -1 asks for the first entry of the list, whatever its OAM page. An empty list has
    // none, so the result is null.
    EXPECT_EQ(objects.FindByOamPage(-1), nullptr);
    EXPECT_EQ(objects.FindTableByOamPage(-1), nullptr);
    LoadAsTheQueryDelivers(objects);
    EXPECT_EQ(objects.FindByOamPage(-1), &objects[0]);
    EXPECT_EQ(objects.FindByOamPage(2002)->indexId, 3);  // the first entry of 1002 in list order
    EXPECT_EQ(objects.cursor, 3);
    EXPECT_EQ(objects.FindByOamPage(99)->name, "allocation page");
    objects.cursor = 5;
    EXPECT_EQ(objects.FindByOamPage(12345), nullptr);
    EXPECT_EQ(objects.cursor, 5);
}

TEST(CatalogTest, FindTableByOamPage)
{
    cDbObjectArray objects;
    // Sorted by id, the list becomes 10, 20/2, 20/0, 30/2, 31, 40, 41/3 at positions 0 to 6. The
    // expected cursors below count in that order, not in the order of the calls.
    objects.Add(Entry(10, 0, "sysobjects", "dbo", 'S', 500));  // system table: not a table entry
    objects.Add(Entry(20, 0, "orders", "dbo", 'U', 600));      // listed after its index below
    objects.Add(Entry(20, 2, "orders", "dbo", 'U', 500));
    objects.Add(Entry(30, 2, "items", "dbo", 'U', 700));       // index whose next entry is another table
    objects.Add(Entry(31, 0, "parts", "dbo", 'U', 700));
    objects.Add(Entry(40, 0, "lines", "dbo", 'U', 800));
    objects.Add(Entry(41, 3, "lines", "dbo", 'U', 800));       // an index listed after its table
    struct Case {
        int32_t value;
        int32_t expectedId;  // 0: nothing
        int expectedCursor;
    };
    // For 500, position 0 is passed over because of its type 'S', position 1 is an index of
    // orders, and the entry after it is the table, so the cursor ends at 2. The value -1 gives
    // entry 0 even though that is not a table entry.
    const Case cases[] = {
        {500, 20, 2},  // system entry skipped; index entry gives the table that follows it
        {600, 20, 2},
        {700, 31, 4},  // the index's next entry has another name; the search goes on to parts
        {800, 40, 5},
        {-1, 10, 0},
        {900, 0, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        objects.cursor = 77;
        cDbObject* found = objects.FindTableByOamPage(c.value);
        EXPECT_EQ(found ? found->id : 0, c.expectedId);
        EXPECT_EQ(objects.cursor, c.expectedCursor);
    }
}

TEST(CatalogTest, TableEntriesAndNameRanges)
{
    struct TableCase {
        char type;
        int16_t indexId;
        bool table;
    };
    // Only type 'U' in upper case counts, with index id 0 or 1; from index 2 on the entry is an
    // index.
    for (const TableCase& c : {TableCase{'U', 0, true}, TableCase{'U', 1, true}, TableCase{'U', 2, false},
                               TableCase{'S', 0, false}, TableCase{'A', 0, false}, TableCase{'u', 0, false}}) {
        EXPECT_EQ(Entry(1, c.indexId, "x", "dbo", c.type).IsTableEntry(), c.table) << c.type << c.indexId;
    }

    struct RangeCase {
        const char* range;
        const char* name;
        bool inRange;
    };
    // Only the first character of the name is compared, without regard to case, so "Mz" is still
    // inside a-m. An empty range takes any name, even an empty one, while a given range refuses an
    // empty name. A single letter is a range of just that letter.
    const RangeCase ranges[] = {
        {"a-m", "Customer", true}, {"a-m", "apple", true},  {"a-m", "New", false}, {"a-m", "m", true},
        {"a-m", "Mz", true},       {"a-m", "n", false},     {"A-M", "customer", true}, {"n-z", "apple", false},
        {"", "anything", true},    {"", "", true},          {"a-m", "", false},    {"a-m", "_x", false},
        {"a", "abc", true},        {"a", "b", false},       {"0-9", "7up", true},
    };
    for (const RangeCase& c : ranges)
        EXPECT_EQ(Entry(1, 0, c.name).NameInRange(c.range), c.inRange) << c.range << " " << c.name;
}

TEST(CatalogTest, CopiesOwnTheirColumns)
{
    cDbObject original = Entry(5, 0, "t");
    original.columns.Insert(cColumn("a", 56, 4, 2, 0, 0, 1));
    original.columns.Insert(cColumn("b", 39, 10, -1, 0, 0, 2));
    // This count is a field of its own beside the column list, so the copy is checked for both.
    original.loadedColumnCount = 2;
    original.columns[0].value = "17";
    original.columns[1].value = "text";

    cDbObject copy(original);
    EXPECT_EQ(copy.ColumnCount(), 2u);
    EXPECT_EQ(copy.loadedColumnCount, 2);
    EXPECT_EQ(copy.columns[1].value, "text");
    copy.columns[1].value = "changed";
    EXPECT_EQ(original.columns[1].value, "text");

    // Assignment gives exactly the other's columns, not those appended to its own.
    cDbObject other = Entry(6, 2, "u", "guest", 'U');
    // Were the columns appended, other would end with z, a, b instead of a, b.
    other.columns.Insert(cColumn("z", 56, 4, 2, 0, 0, 1));
    other = original;
    EXPECT_EQ(other.id, 5);
    EXPECT_EQ(other.owner, "dbo");
    ASSERT_EQ(other.ColumnCount(), 2u);
    EXPECT_EQ(other.columns[0].name, "a");
    EXPECT_EQ(other.columns[1].name, "b");
    // An assignment that empties the target before it copies would lose both columns here.
    other = other;
    EXPECT_EQ(other.ColumnCount(), 2u);

    // Only the values are emptied; the column definitions stay, and the copy keeps "17" because
    // its columns are its own.
    original.ClearColumnTexts();
    EXPECT_EQ(original.columns[0].value, "");
    EXPECT_EQ(original.columns[1].value, "");
    EXPECT_EQ(original.columns[1].name, "b");
    EXPECT_EQ(copy.columns[0].value, "17");
}

TEST(CatalogTest, AllocationPageEntry)
{
    const cDbObject e = AllocationPageEntry();
    EXPECT_EQ(e.id, 99);
    EXPECT_EQ(e.doampg, 99);
    EXPECT_EQ(e.firstPage, 256);
    EXPECT_EQ(e.indexId, 0);
    EXPECT_EQ(e.type, 'A');
    EXPECT_EQ(e.owner, "dbo");
    EXPECT_EQ(e.name, "allocation page");
    EXPECT_EQ(e.ColumnCount(), 0u);
    EXPECT_EQ(e.loadedColumnCount, 0);
}

TEST(CatalogTest, Users)
{
    cSuserArray users;
    EXPECT_EQ(users.FindUserBySuid(-5), nullptr);
    users.Add({1, 1, "sa"});
    users.Add({3, 5, "alice"});
    users.Add({-3, 2, "negative"});
    users.Add({4, 2, "Alice"});
    users.Add({3, 6, "alice2"});  // a second entry with suid 3: the first wins

    EXPECT_EQ(users.FindUserByName("alice")->suid, 3);
    EXPECT_EQ(users.FindUserByName("Alice")->suid, 4);
    EXPECT_EQ(users.FindUserByName("ALICE"), nullptr);
    // A suid of -5 gives the first entry once the list has one, although no entry carries that
    // suid.
    EXPECT_EQ(users.FindUserBySuid(-5), &users[0]);
    EXPECT_EQ(users.FindUserBySuid(3)->name, "alice");
    EXPECT_EQ(users.FindUserBySuid(-3)->name, "negative");  // widened with its sign
    // 65533 is what -3 becomes when its 16 bits are widened without the sign (65536 - 3), so it
    // must not find the entry "negative".
    EXPECT_EQ(users.FindUserBySuid(65533), nullptr);
    EXPECT_EQ(users.FindUserBySuid(9), nullptr);

    struct NameCase {
        long suid;
        const char* name;
    };
    // The names for -5, -2 and -1 need no entry in the list. Other negative suids are looked up
    // like the rest: -3 is found, -4 is not and is reported as dropped.
    for (const NameCase& c : {NameCase{-5, "Any_User"}, NameCase{-2, "public"}, NameCase{-1, "guest"},
                              NameCase{1, "sa"}, NameCase{4, "Alice"}, NameCase{-3, "negative"},
                              NameCase{7, "Dropped_User(7)"}, NameCase{-4, "Dropped_User(-4)"},
                              NameCase{100000, "Dropped_User(100000)"}}) {
        EXPECT_STREQ(users.UserName(c.suid), c.name) << c.suid;
    }
    // One buffer for the dropped users: the next such call overwrites it.
    const char* first = users.UserName(7);
    EXPECT_STREQ(first, "Dropped_User(7)");
    // A caller that needs two such names at once has to copy the first before asking for the
    // second.
    users.UserName(8);
    EXPECT_STREQ(first, "Dropped_User(8)");
}

TEST(CatalogTest, PartitionsByIdThenPartitionId)
{
    cPartitionArray partitions;
    EXPECT_EQ(partitions.cursor, -1);
    EXPECT_EQ(partitions.FirstPartition(5), nullptr);
    EXPECT_EQ(partitions.NextPartition(), nullptr);
    EXPECT_EQ(partitions.cursor, 0);

    // The cursor stands at 0 here. If it were still 0 after the entries are added, the first
    // NextPartition below would give 3000 instead of 2000.
    partitions.Clear();
    // The second value is the id, the third the partition id and the fourth the first page, which
    // serves here to tell the entries apart.
    partitions.Add({0, 5, 2, 1000, 1});
    partitions.Add({0, 3, 9, 2000, 2});
    partitions.Add({0, 5, 1, 3000, 3});
    partitions.Add({0, 5, 2, 4000, 4});  // equal in both: in front of the first one
    partitions.Add({0, 7, 1, 5000, 5});
    std::vector<int32_t> firstPages;
    for (std::size_t i = 0; i < partitions.size(); ++i)
        firstPages.push_back(partitions[i].firstPage);
    EXPECT_EQ(firstPages, (std::vector<int32_t>{2000, 3000, 4000, 1000, 5000}));

    // Before any lookup the cursor is -1: the next entry is the first.
    EXPECT_EQ(partitions.NextPartition()->firstPage, 2000);

    // FirstPartition sets the cursor on the first entry of the id, and NextPartition goes on from
    // there without checking the id.
    ASSERT_NE(partitions.FirstPartition(5), nullptr);
    EXPECT_EQ(partitions.cursor, 1);
    EXPECT_EQ(partitions.NextPartition()->firstPage, 4000);
    EXPECT_EQ(partitions.NextPartition()->firstPage, 1000);
    EXPECT_EQ(partitions.NextPartition()->id, 7);  // the next id: callers compare
    EXPECT_EQ(partitions.NextPartition(), nullptr);
    EXPECT_EQ(partitions.cursor, 0);

    EXPECT_EQ(partitions.FirstPartition(3)->partitionId, 9);
    EXPECT_EQ(partitions.FirstPartition(7)->firstPage, 5000);
    EXPECT_EQ(partitions.cursor, 4);
    EXPECT_EQ(partitions.FirstPartition(4), nullptr);
    EXPECT_EQ(partitions.FirstPartition(8), nullptr);
    EXPECT_EQ(partitions.cursor, 4);
}

TEST(CatalogTest, EntriesKeepTheirAddressesWhileOthersAreAdded)
{
    cDbObjectArray objects;
    cDbObject* table = &objects.Add(Entry(500, 0, "t"));
    // Each id is below 500, so every new entry goes in front of the first one and moves its
    // position from 0 to 299. The pointer from Add must stay valid all the same.
    for (int32_t id = 1; id < 300; ++id)
        objects.Add(Entry(id, 0, "x"));
    EXPECT_EQ(objects.FindById(500), table);
    EXPECT_EQ(table->name, "t");
}

}  // namespace
