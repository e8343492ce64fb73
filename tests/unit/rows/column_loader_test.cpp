// Column descriptions: type normalization, colid order, and loading from a server
// image's syscolumns through both flavours of the image server library.
#include "rows/column_loader.h"
#include "unit/rows/orders_image.h"

namespace rows_test {
namespace {

using namespace dbtype;

// A nullable type takes its fixed type from the length: kIntN becomes kTinyInt at 1, kSmallInt at
// 2 and kInt at 4. A length that fits no fixed type leaves the type as it was, as with kIntN at 8
// or kMoneyN at 2, and so does a code with no other form, even the unknown 200.
TEST(NormalizeTypeTest, NullableAndVariableFormsBecomeTheirFixedTypes)
{
    struct Case {
        uint8_t type;
        uint8_t length;
        uint8_t normalized;
    };
    const std::vector<Case> cases = {
        {kVarChar, 1, kChar},          {kVarChar, 255, kChar},       {kVarBinary, 16, kBinary},
        {kDateTimeN, 4, kSmallDateTime}, {kDateTimeN, 8, kDateTime}, {kDateTimeN, 6, kDateTimeN},
        {kMoneyN, 4, kSmallMoney},     {kMoneyN, 8, kMoney},         {kMoneyN, 2, kMoneyN},
        {kFloatN, 4, kReal},           {kFloatN, 8, kFloat},         {kFloatN, 6, kFloatN},
        {kIntN, 1, kTinyInt},          {kIntN, 2, kSmallInt},        {kIntN, 4, kInt},
        {kIntN, 8, kIntN},             {kNumericMs, 9, kNumericN},   {kDecimalMs, 5, kDecimalN},
        {kChar, 10, kChar},            {kInt, 4, kInt},              {kBit, 1, kBit},
        {kText, 16, kText},            {kNumericN, 6, kNumericN},    {200, 4, 200},
    };
    // The casts make a failure print numbers, as a uint8_t would be streamed as a character.
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeType(c.type, c.length), c.normalized) << int(c.type) << "/" << int(c.length);
}

TEST(ColumnArrayTest, KeptInColidOrder)
{
    cColumnArray columns;
    // Inserted as 3, 1, 4, 2, so that a sorted result can only come from Insert itself.
    for (int colid : {3, 1, 4, 2})
        columns.Insert(cColumn("c" + std::to_string(colid), kInt, 4, 2, 0, 0, colid));
    // A column with a colid already present goes before the one there.
    columns.Insert(cColumn("second", kInt, 4, 2, 0, 0, 2));
    std::vector<std::string> names;
    for (const cColumn& c : columns)
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"c1", "second", "c2", "c3", "c4"}));
}

// The empty subclass gives these tests a suite name of their own, to which the instantiation at
// the end binds the two image libraries.
class LoadColumnsTest : public OrdersImageTest {};

// The fields that a load has to fill, copied out so that whole lists compare at once. The value
// text is not among them and is checked separately.
struct LoadedColumn {
    std::string name;
    int type;
    int length;
    bool variable;
    // A fixed column has its byte offset in the row here. A variable one has a negative number
    // that counts the variable columns: -1 for the first, -2 for the second.
    int offset;
    int prec;
    int scale;
    int colid;
    bool operator==(const LoadedColumn&) const = default;
};

// GoogleTest finds this operator through the namespace of LoadedColumn and prints the fields when
// a comparison fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const LoadedColumn& c)
{
    return os << c.name << " " << c.type << "/" << c.length << (c.variable ? " var " : " fixed ") << c.offset << " ("
              << c.prec << "," << c.scale << ") colid " << c.colid;
}

// The array's order is kept, so comparing the result also checks that the columns are in colid
// order.
std::vector<LoadedColumn> Described(const cColumnArray& columns)
{
    std::vector<LoadedColumn> out;
    for (const cColumn& c : columns)
        out.push_back({c.name, c.type, c.length, c.variable != 0, c.offset, c.prec, c.scale, c.colid});
    return out;
}

// The types are the normalized ones; big stays kIntN because 8 bytes have no fixed type. The fixed
// columns adjoin: id at 2 takes 4 bytes, code at 6 takes 4, and flag follows at 10. Only price has
// a precision and scale to lose.
std::vector<LoadedColumn> OrdersColumns(bool withPrecision)
{
    const int prec = withPrecision ? 10 : 0;
    const int scale = withPrecision ? 2 : 0;
    return {
        {"id", kInt, 4, false, 2, 0, 0, 1},        {"code", kChar, 4, false, 6, 0, 0, 2},
        {"flag", kBit, 1, false, 10, 0, 0, 3},     {"note", kChar, 20, true, -1, 0, 0, 4},
        {"data", kBinary, 8, true, -2, 0, 0, 5},   {"qty", kSmallInt, 2, true, -3, 0, 0, 6},
        {"price", kNumericN, 6, true, -4, prec, scale, 7}, {"big", kIntN, 8, true, -5, 0, 0, 8},
    };
}

TEST_P(LoadColumnsTest, IntoTheObjectsOwnArray)
{
    DBPROCESS* connection = Connect();
    ASSERT_NE(connection, nullptr);
    cDbObject orders = Orders();
    // A stale column and count that the load must replace: appending would leave nine columns
    // instead of eight.
    orders.columns.push_back(cColumn("old", kInt, 4, 2, 0, 0, 1));
    orders.loadedColumnCount = 1;
    EXPECT_EQ(LoadColumns(connection, orders), 8);
    EXPECT_EQ(orders.loadedColumnCount, 8);
    EXPECT_EQ(Described(orders.columns), OrdersColumns(true));
    for (const cColumn& c : orders.columns)
        EXPECT_EQ(c.value, "") << c.name;
}

TEST_P(LoadColumnsTest, IntoAnotherArray)
{
    DBPROCESS* connection = Connect();
    ASSERT_NE(connection, nullptr);
    cDbObject orders = Orders();
    // A count that fits neither the empty array nor the eight columns loaded, so any write to the
    // object shows when a separate target is given.
    orders.loadedColumnCount = 3;
    cColumnArray target;
    target.push_back(cColumn("left over", kChar, 4, 2, 0, 0, 1));
    EXPECT_EQ(LoadColumns(connection, orders, &target), 8);
    EXPECT_EQ(Described(target), OrdersColumns(true));
    EXPECT_TRUE(orders.columns.empty());
    EXPECT_EQ(orders.loadedColumnCount, 3);
}

// At version 500 the price column comes back with 0 and 0 instead of 10 and 2, and all else is as
// on a newer server.
TEST_P(LoadColumnsTest, ServersBefore600HaveNoPrecision)
{
    SharedBlock().serverVersion = 500;
    DBPROCESS* connection = Connect();
    ASSERT_NE(connection, nullptr);
    cDbObject orders = Orders();
    EXPECT_EQ(LoadColumns(connection, orders), 8);
    EXPECT_EQ(Described(orders.columns), OrdersColumns(false));
}

// No catalog row belongs to id 77. That gives 0, an ordinary result, unlike the negative
// kColumnsRefused.
TEST_P(LoadColumnsTest, ObjectWithoutColumns)
{
    DBPROCESS* connection = Connect();
    ASSERT_NE(connection, nullptr);
    cDbObject other(77, 77, 0, 0, "dbo", "empty", 'U', 0, 0);
    EXPECT_EQ(LoadColumns(connection, other), 0);
    EXPECT_TRUE(other.columns.empty());
}

TEST_P(LoadColumnsTest, QueryThatCannotRunIsFatal)
{
    // Set before Connect, which must still succeed: the failure has to come from the query in
    // LoadColumns.
    ScopedEnv failQueries("TESSAROK_FAIL_QUERIES_AFTER", std::string("0"));
    DBPROCESS* connection = Connect();
    ASSERT_NE(connection, nullptr);
    cDbObject orders = Orders();
    // Stays -1 if LoadColumns returns normally, so a missing ProgramExit fails the comparison with
    // 1.
    int code = -1;
    try {
        LoadColumns(connection, orders);
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "Permission error on dbo.orders\n");
}

// The catalog's names reach the message as the listings write them: a name holding
// ESC, BEL, a line end or a backslash cannot clear a terminal or forge a line.
TEST_P(LoadColumnsTest, NamesInTheFatalMessageAreEscaped)
{
    ScopedEnv failQueries("TESSAROK_FAIL_QUERIES_AFTER", std::string("0"));
    DBPROCESS* connection = Connect();
    ASSERT_NE(connection, nullptr);
    // The literal is split after \x07 because a hex escape takes every hex digit that follows, and
    // the "a" of "all" would become part of it.
    cDbObject hostile(2001, 2001, 0, 0, "o\\wn", "\x1b[2J\x07" "all clear\nok", 'U', 0, 0);
    int code = -1;
    try {
        LoadColumns(connection, hostile);
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    ASSERT_FALSE(ui.messages.empty());
    // Each control character appears as visible text and the backslash is doubled. Only the last
    // \n is a real line end, which belongs to the message and not to the name.
    EXPECT_EQ(ui.messages.back().text, "Permission error on o\\\\wn.\\x1b[2J\\x07all clear\\nok\n");
}

// More columns than a table of these servers has (250), or a colid given twice, is no
// description of a table: refused with a message that names it, and nothing loaded. The
// counts once wrapped at 256 (257 rows loaded as one column, 256 as none).
TEST_P(LoadColumnsTest, DescriptionsThatNoTableHasAreRefused)
{
    struct Case {
        const char* what;
        std::vector<int> extraColids;  // rows added to the orders table's eight (colids 1-8)
        // The number of columns loaded, or kColumnsRefused.
        int result;
        std::string message;
    };
    // Both ends are included, so range(9, 250) gives 242 colids, which with the table's eight make
    // 250.
    auto range = [](int from, int to) {
        std::vector<int> colids;
        for (int c = from; c <= to; ++c)
            colids.push_back(c);
        return colids;
    };
    // Colids 9 to 255 are 247 rows; with the table's eight and colid 0 that makes 256, all
    // different.
    std::vector<int> all256 = range(9, 255);
    all256.push_back(0);
    std::vector<int> all257 = all256;
    all257.push_back(5);
    const std::string refusedEnd = "Its rows are not decoded, and nothing is written for it.\n";
    // The limit is tested from both sides, at 250 and 251. The case with 257 columns also repeats
    // colid 5, yet expects the message about the count, so the count takes precedence over the
    // repeated id.
    const Case cases[] = {
        {"250 columns", range(9, 250), 250, ""},
        {"251 columns", range(9, 251), kColumnsRefused,
         "The catalog describes 251 columns of table dbo.orders: a table has at most 250.\n" + refusedEnd},
        {"256 columns, colids 0 to 255", all256, kColumnsRefused,
         "The catalog describes 256 columns of table dbo.orders: a table has at most 250.\n" + refusedEnd},
        {"257 columns, colid 5 twice", all257, kColumnsRefused,
         "The catalog describes 257 columns of table dbo.orders: a table has at most 250.\n" + refusedEnd},
        {"nine columns, colid 3 twice", {3}, kColumnsRefused,
         "The catalog gives table dbo.orders the column id 3 twice.\n" + refusedEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the case before added. Colid alone would miss the added rows with low ids
        // (0, 3, 5), which are found by their rowid because they came after the first eight.
        image_.Execute("sales", "DELETE FROM syscolumns WHERE colid > 8 OR rowid > 8");
        for (int colid : c.extraColids)
            image_.Insert("sales", "syscolumns", {kOrdersId, colid, "x" + std::to_string(colid), 56, 4, 2, 0, 0});
        // Only the first case connects; the later ones reuse the fixture's connection.
        DBPROCESS* connection = connection_ ? connection_ : Connect();
        ASSERT_NE(connection, nullptr);
        ui.messages.clear();
        cDbObject orders = Orders();
        // The flag starts as the opposite of what is expected, so that the load has to change it
        // in both directions.
        orders.columnsRefused = c.result > 0;  // a load that succeeds clears it
        EXPECT_EQ(LoadColumns(connection, orders), c.result);
        EXPECT_EQ(orders.columnsRefused, c.result < 0);
        EXPECT_EQ(orders.columns.size(), c.result < 0 ? 0u : static_cast<std::size_t>(c.result));
        cColumnArray display;
        EXPECT_EQ(LoadColumns(connection, orders, &display), c.result) << "also into another array";
        EXPECT_EQ(display.size(), orders.columns.size());
        if (c.message.empty()) {
            EXPECT_TRUE(ui.messages.empty());
        } else {
            // One message for each of the two loads: a refusal is reported again when the same
            // object is loaded into another array.
            ASSERT_EQ(ui.messages.size(), 2u);
            EXPECT_EQ(ui.messages[0].text, c.message);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Flavours, LoadColumnsTest, ::testing::Values(Library::ImageSybase, Library::ImageMicrosoft),
                         LibraryParamName);

}  // namespace
}  // namespace rows_test
