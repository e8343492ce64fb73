// dbuse: which databases a login may make current, and what a change of database does to
// later batches.
#include "unit/imageserver/sample_image.h"

#include <gtest/gtest.h>

namespace imageserver_test {
namespace {

// Checks which databases a login may switch to, what a refusal reports and which database later
// batches then read. The tests extend the sample image before connecting, call Use, and compare
// its result with the messages recorded and with the name the server itself gives for the current
// database. The two batches here are the probes: one asks for the current database, the other
// lists its tables and indexes.
const std::vector<std::string> kDatabaseName = {
    "if exists (select * from master.dbo.sysconfigures where comment = \"Upgrade version\") "
    "select db_name(), convert(char(19),getdate()), value from master.dbo.sysconfigures "
    "where comment = \"Upgrade version\" else select db_name(), convert(char(19),getdate()), 600"};
// Gives one row per index entry, so a table with two indexes appears twice. The table name is
// column 6, counting from 0.
const std::vector<std::string> kTables = {
    "select so.id, doampg, ioampg, first, root, user_name(uid), so.name, si.name, type, minlen, indid "
    "from sysobjects so, sysindexes si where so.id = si.id order by lower(so.name), indid"};

class UseTest : public SampleImageTest {
protected:
    std::string CurrentDatabase(DBPROCESS* connection) {
        std::vector<Result> results = MustRun(connection, kDatabaseName);
        // The database name is in the second result, after the one for the if. Anything else gives
        // "?", which matches no database here.
        if (results.size() != 2 || results[1].rows.empty() || !results[1].rows[0][0]) return "?";
        return std::string(results[1].rows[0][0]->begin(), results[1].rows[0][0]->end());
    }
};

TEST_P(UseTest, WhoMayUseWhichDatabase) {
    image_.AddDatabase("pubs", 5, {64});
    // A guest row lets in logins without a row of their own, as bob shows: he may use pubs but not
    // sales.
    image_.Insert("pubs", "sysusers", {-1, 2, "guest"});
    image_.AddDatabase("tempdb", 2, {64});  // no users at all
    struct Case {
        const char* user;
        const char* password;
        const char* database;
        RETCODE result;
        int message;  // 0: none
    } cases[] = {
        {"alice", "wonder", "sales", kSucceed, 0},      // a user by suid
        {"sa", "secret", "sales", kSucceed, 0},
        {"bob", "builder", "sales", kFail, 916},        // no user, no guest
        {"bob", "builder", "pubs", kSucceed, 0},        // through guest
        {"sa", "secret", "tempdb", kFail, 916},         // sa_role is no user either
        {"alice", "wonder", "nosuch", kFail, 911},
        {"alice", "wonder", "Sales", kFail, 911},       // names compare exactly
        {"alice", "wonder", "../sales", kFail, 911},    // never a path
        {"alice", "wonder", "sales.db", kFail, 911},
        {"alice", "wonder", "", kFail, 911},
        {"sa", "secret", "model", kFail, 17001},        // listed, but no file
        {"alice", "wonder", "master", kSucceed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " in " + c.database);
        // Each case has a new connection, which starts in master, so an earlier change of database
        // cannot affect it.
        DBPROCESS* connection = Connect(c.user, c.password);
        ASSERT_NE(connection, nullptr);
        // Cleared after the login, so that the counts below cover Use alone.
        ClearHandlerCalls();
        EXPECT_EQ(lib().Use(connection, c.database), c.result);
        if (c.message == 0) {
            EXPECT_TRUE(MessageCalls().empty());
        } else {
            ASSERT_EQ(MessageCalls().size(), 1u);
            EXPECT_EQ(MessageCalls()[0].number, c.message);
            // The refusal names the connection it belongs to, which a failed login cannot do.
            EXPECT_EQ(MessageCalls()[0].connection, connection);
        }
        // Refusals arrive as server messages and must not also raise a library error.
        EXPECT_TRUE(ErrorCalls().empty());
        // After a refusal the connection must still be in master, where it began.
        EXPECT_EQ(CurrentDatabase(connection), c.result == kSucceed ? c.database : "master");
    }
}

TEST_P(UseTest, LaterBatchesReadTheNewDatabase) {
    image_.AddDatabase("pubs", 5, {64});
    image_.Insert("pubs", "sysusers", {3, 1, "alice"});
    image_.Insert("pubs", "sysobjects", {99, 1, "authors", "U "});
    image_.Insert("pubs", "sysindexes", {99, 0, "authors", 16, 0, 17, 0, 40});
    DBPROCESS* connection = Connect("alice", "wonder");
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(MustRun(connection, kTables).at(0).rows.empty());  // master has no objects
    ASSERT_EQ(lib().Use(connection, "sales"), kSucceed);
    // The four sales rows are syslogs, two for orders (indid 1 and 2) and Customer.
    EXPECT_EQ(MustRun(connection, kTables).at(0).rows.size(), 4u);
    ASSERT_EQ(lib().Use(connection, "pubs"), kSucceed);
    std::vector<Result> pubs = MustRun(connection, kTables);
    // Only authors may appear; rows left from sales would raise the count.
    ASSERT_EQ(pubs.at(0).rows.size(), 1u);
    EXPECT_EQ(pubs[0].rows[0][6], Cell(Text("authors")));
    // A refused change leaves the current database as it was.
    EXPECT_EQ(lib().Use(connection, "nosuch"), kFail);
    EXPECT_EQ(CurrentDatabase(connection), "pubs");
    // Using the current database again is fine.
    EXPECT_EQ(lib().Use(connection, "pubs"), kSucceed);
    EXPECT_EQ(CurrentDatabase(connection), "pubs");
}

INSTANTIATE_TEST_SUITE_P(BothFlavours, UseTest, ::testing::Values(Flavour::Sybase, Flavour::Microsoft),
                         FlavourParamName);

}  // namespace
}  // namespace imageserver_test
