// The connection's small rules: which database names may go into a batch, and the
// name adjustment by vendor and version.
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "unit/server/fake_library.h"

#include <string>

namespace {

TEST(ConnectionRulesTest, DatabaseNamesThatMayGoIntoABatch)
{
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"master", true},
        {"sales_2024", true},
        {"@tmp", true},
        {"#work", true},
        {"$db", true},
        {"A1", true},
        {std::string(30, 'x'), true},
        {std::string(31, 'x'), false},
        {"", false},
        {"a\"b", false},
        {"sales\") select 1 --", false},
        {"a b", false},
        {"a;b", false},
        {"a'b", false},
        {"a-b", false},
        {"a.b", false},
        {"a]b", false},
        {"a\tb", false},
        {"caf\xc3\xa9", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidDatabaseName(c.name), c.valid) << c.name;
}

TEST(ConnectionRulesTest, NameAdjustmentByVendorAndVersion)
{
    struct Case {
        bool microsoft;
        int32_t version;
        int adjustment;
    };
    const Case cases[] = {
        {true, 421, 1}, {true, 599, 1}, {true, 600, 0}, {true, 1100, 0},
        {false, 492, 3}, {false, 600, 3}, {false, 1099, 3}, {false, 1100, 0}, {false, 1200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameAdjustmentFor(c.microsoft, c.version), c.adjustment) << c.microsoft << " " << c.version;
}

class SizeQueryTest : public FakeSlotsTest {};

// A name that the server itself gave (db_name()) still has to pass before it goes
// between the double quotes of the size query.
TEST_F(SizeQueryTest, RefusesANameThatCouldChangeTheBatch)
{
    ASSERT_TRUE(LoadClientLibrary());
    sybase.Reset();
    ASSERT_TRUE(SharedBlock().database.Set("x\") drop database y --"));
    EXPECT_FALSE(QueryDatabaseSize(nullptr));
    EXPECT_EQ(sybase.Log(), "");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("cannot be used"), std::string::npos);

    ui.messages.clear();
    ASSERT_TRUE(SharedBlock().database.Set("sales"));
    EXPECT_FALSE(QueryDatabaseSize(nullptr));  // the stand-in executes nothing
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(sybase.Log(),
              "dbcmd  \n"
              "dbcmd select sum(size) \n"
              "dbcmd \tfrom master.dbo.sysusages \n"
              "dbcmd \twhere dbid = db_id(\"sales\") \n"
              "dbcmd  \n"
              "dbsqlexec\n");
    EXPECT_EQ(DatabaseDescriptor().name.str(), "sales");
}

}  // namespace
