// The batches the program sends, run by both flavours on the sample image: rows, the
// datatypes of the columns (dbcoltype) and the exact bytes and lengths (dbdata, dbdatlen).
#include "unit/imageserver/sample_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <regex>

namespace imageserver_test {
namespace {

// The pieces exactly as the program appends them with dbcmd.
const std::vector<std::string> kServerInfo = {
    "if exists ", " (select *", " from master.dbo.sysconfigures ", " where comment = \"Upgrade version\")",
    " select  db_name(), convert(char(19),getdate())", ",", " value from master.dbo.sysconfigures",
    " where comment = \"Upgrade version\"", " else\n ", " select  db_name(), convert(char(19),getdate())", ",",
    " 600 "};

// The name goes between double quotes as it stands, with nothing doubled or escaped, so a test can
// place quotes inside the literal and see how the batch is read.
std::vector<std::string> DatabaseSize(const std::string& name) {
    return {" ", "select sum(size) ", "\tfrom master.dbo.sysusages ", "\twhere dbid = db_id(\"" + name + "\") ", " "};
}

// Columns in order: id, doampg, ioampg, first, root, owner, object name, index name, type, minlen,
// indid. The tests index into this order, so row[5] is the owner and row[8] the type.
const std::vector<std::string> kObjects = {
    "select so.id, ", "doampg, ioampg, ", "first, root, user_name(uid), so.name, si.name, type, minlen, indid ",
    "from sysobjects so, sysindexes si ", "where so.id =  si.id ", "order by lower(so.name), indid "};
// The id stands twice where doampg and ioampg were, which keeps eleven columns at the same
// positions as in kObjects.
const std::vector<std::string> kObjectsWithoutOam = {
    "select so.id, ", "so.id, so.id, ", "first, root, user_name(uid), so.name, si.name, type, minlen, indid ",
    "from sysobjects so, sysindexes si ", "where so.id =  si.id ", "order by lower(so.name), indid "};
// =* is the old Transact-SQL outer join that keeps each row of the right side, here the logins. A
// login with no matching user has a NULL uid, which isnull turns into 2.
const std::vector<std::string> kUsers = {"select l.suid, isnull(uid, 2), l.name ",
                                         "from sysusers u, master.dbo.syslogins l ", "where u.suid =* l.suid ",
                                         "and uid between 0 and 16383 "};
const std::vector<std::string> kPartitions = {"select state, id, partitionid, firstpage, controlpage ",
                                              "from syspartitions ", "order by id "};
const std::vector<std::string> kDatabases = {"select distinct name from master..sysdatabases "};

// prec and scale come last, so the first five columns have the same positions with and without
// them. The id is written with its sign: -1001 gives "where id = -1001 ".
std::vector<std::string> Columns(long id, bool precision) {
    std::vector<std::string> pieces = {"select name, type, length, colid, offset "};
    if (precision) pieces.push_back(", prec, scale ");
    pieces.push_back("from syscolumns ");
    // The longest text is 11 characters, a 64-bit id of up to 20, a blank and the final null, 33
    // in all, so snprintf never cuts it.
    char where[64];
    std::snprintf(where, sizeof where, "where id = %ld ", id);
    pieces.push_back(where);
    return pieces;
}

// Type codes as dbcoltype returns them. The rows of syscolumns hold the same codes as data: column
// id has type 56 there and column note 39.
constexpr int kInt = 56, kSmallInt = 52, kTinyInt = 48, kVarChar = 39, kChar = 47;

// Each test starts logged in as sa with sales as the current database, so unqualified tables such
// as sysobjects are those of sales and db_name() gives "sales". Changes to image_ come after this
// login unless a test connects again.
class BatchTest : public SampleImageTest {
protected:
    // A failed ASSERT here keeps GoogleTest from running the test body, so the tests may use sa_
    // without checking it.
    void SetUp() override {
        SampleImageTest::SetUp();
        sa_ = Connect("sa", "secret");
        ASSERT_NE(sa_, nullptr);
        ASSERT_EQ(lib().Use(sa_, "sales"), kSucceed);
    }
    // A batch with one result: that result.
    Result Single(const std::vector<std::string>& pieces) {
        std::vector<Result> results = MustRun(sa_, pieces);
        // ASSERT cannot be used in a function that returns a value, so a wrong count is recorded
        // and the test goes on. The next line returns an empty Result rather than index an empty
        // vector.
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? Result{} : results[0];
    }
    // Tests that replace a table of sales put a new connection here.
    DBPROCESS* sa_ = nullptr;
};

// The if test yields a result of its own ahead of the select of the branch taken, so the batch
// gives two results whichever branch runs.
TEST_P(BatchTest, ServerInfoYieldsTheIfTestThenDatabaseTimeAndUpgradeVersion) {
    std::vector<Result> results = MustRun(sa_, kServerInfo);
    ASSERT_EQ(results.size(), 2u);
    // The result of the if test: no columns, no rows.
    EXPECT_TRUE(results[0].types.empty());
    EXPECT_TRUE(results[0].rows.empty());
    EXPECT_EQ(results[0].rowsFlag, kFail);
    // A count of -1 marks a statement that is no select. A select that finds nothing counts 0, as
    // AbsentTableReadsAsEmpty checks.
    EXPECT_EQ(results[0].count, -1);
    // db_name() is varchar, convert(char(19), ...) is char, and the upgrade version is an int.
    EXPECT_EQ(results[1].types, (std::vector<int>{kVarChar, kChar, kInt}));
    EXPECT_EQ(results[1].rowsFlag, kSucceed);
    ASSERT_EQ(results[1].rows.size(), 1u);
    // The time fills char(19) exactly: "Dec 18 2026" is 11 characters, then two blanks, "9:33" and
    // "AM". A two-digit hour takes the place of the second blank.
    EXPECT_EQ(results[1].rows[0], (std::vector<Cell>{Text("sales"), Text("Dec 18 2026  9:33AM"), Int4(1100)}));
    EXPECT_EQ(results[1].count, 1);
}

// Without the row the exists test is false and the else branch sends the literal 600. The results
// keep their number and shape; only the last value differs.
TEST_P(BatchTest, ServerInfoWithoutUpgradeVersionGives600) {
    image_.Execute("master", "DELETE FROM sysconfigures WHERE comment = 'Upgrade version'");
    std::vector<Result> results = MustRun(sa_, kServerInfo);
    ASSERT_EQ(results.size(), 2u);
    ASSERT_EQ(results[1].rows.size(), 1u);
    EXPECT_EQ(results[1].rows[0], (std::vector<Cell>{Text("sales"), Text("Dec 18 2026  9:33AM"), Int4(600)}));
}

// Day and hour are padded with a blank to two places, minutes with a zero. The cases cover both
// turns of the 12-hour clock: 00:07 reads 12:07AM and 12:00 reads 12:00PM.
TEST_P(BatchTest, ServerTimeInDefaultStyle) {
    struct Case {
        const char* now;
        const char* text;
    } cases[] = {
        {"2026-12-18 09:33:00", "Dec 18 2026  9:33AM"},
        {"2026-12-18 09:33:59", "Dec 18 2026  9:33AM"},  // style 0 has no seconds
        {"1999-01-05 00:07:00", "Jan  5 1999 12:07AM"},
        {"2000-02-29 12:00:00", "Feb 29 2000 12:00PM"},
        {"2011-07-31 23:59:00", "Jul 31 2011 11:59PM"},
        {"2011-10-01 13:05:00", "Oct  1 2011  1:05PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        // sa_ was connected before this change, so the cases also show that the image's time is
        // read when a batch runs and not kept from the login.
        image_.SetServer("SQL Server/11.0.3/P/x/1/OPT", std::string(c.now));
        std::vector<Result> results = MustRun(sa_, kServerInfo);
        ASSERT_EQ(results.size(), 2u);
        ASSERT_EQ(results[1].rows.size(), 1u);
        EXPECT_EQ(results[1].rows[0][1], Cell(Text(c.text)));
    }
}

// The local time in the form the batch gives it, built without the library so that the two can be
// compared.
std::string LocalDefaultStyle() {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%s %2d %d %2d:%02d%s", kMonths[t.tm_mon], t.tm_mday, t.tm_year + 1900, hour,
                  t.tm_min, t.tm_hour < 12 ? "AM" : "PM");
    return text;
}

TEST_P(BatchTest, ServerTimeWithoutFixedTimeIsTheClock) {
    image_.SetServer("SQL Server/11.0.3/P/x/1/OPT", std::nullopt);
    // The clock is read on both sides of the batch because the minute may turn while it runs. The
    // text has no seconds, so the batch's time equals one of the two unless the minute turns more
    // than once.
    std::string before = LocalDefaultStyle();
    std::vector<Result> results = MustRun(sa_, kServerInfo);
    std::string after = LocalDefaultStyle();
    ASSERT_EQ(results.size(), 2u);
    ASSERT_EQ(results[1].rows.size(), 1u);
    // A Cell may be empty, for NULL, and the next line dereferences it.
    ASSERT_TRUE(results[1].rows[0][1]);
    std::string text(results[1].rows[0][1]->begin(), results[1].rows[0][1]->end());
    EXPECT_EQ(text.size(), 19u);
    EXPECT_TRUE(text == before || text == after) << text << " vs " << before;
}

// The image's time must be written year first, as in ServerTimeInDefaultStyle. One that cannot be
// read fails the batch with message 17001, which names the setting, and no other time is put in
// its place.
TEST_P(BatchTest, MalformedServerTimeFailsTheBatch) {
    image_.SetServer("SQL Server/11.0.3/P/x/1/OPT", std::string("18/12/2026 09:33"));
    EXPECT_FALSE(lib().Run(sa_, kServerInfo));
    ASSERT_FALSE(MessageCalls().empty());
    EXPECT_EQ(MessageCalls().back().number, 17001);
    EXPECT_NE(MessageCalls().back().text.find("server.now"), std::string::npos);
}

// A sum over no rows is still one row, holding NULL, so an unknown database gives a row and not an
// empty result. In the last name the doubled quote stands for one quote inside the literal, which
// therefore runs on to the closing quote that DatabaseSize adds.
TEST_P(BatchTest, DatabaseSizeSumsTheFragments) {
    struct Case {
        const char* database;
        Cell size;
    } cases[] = {
        {"sales", Int4(768)},
        {"master", Int4(1024)},
        {"nosuch", std::nullopt},  // db_id() is NULL: one row holding NULL
        // Client text is a bound value, never SQL.
        {"sales') OR ('1'='1", std::nullopt},
        {"x\"\") or 1=1 --", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        Result result = Single(DatabaseSize(c.database));
        EXPECT_EQ(result.types, std::vector<int>{kInt});
        ASSERT_EQ(result.rows.size(), 1u);
        EXPECT_EQ(result.rows[0][0], c.size);
    }
}

TEST_P(BatchTest, ServerVersionIsTheImagesVersionText) {
    Result result = Single({"select @@version"});
    EXPECT_EQ(result.types, std::vector<int>{kVarChar});
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0][0], Cell(Text("SQL Server/11.0.3/P/Sun_svr4/OS 5.5.1/1/OPT")));
}

// The join gives one row per index, so orders appears twice, with indid 1 and 2. A table row with
// indid 0 has the table's own name as its index name.
TEST_P(BatchTest, ObjectsJoinIndexesInNameAndIndexOrder) {
    Result result = Single(kObjects);
    // The id and four page numbers are int, the three names varchar, type is char, minlen and
    // indid are smallint.
    EXPECT_EQ(result.types, (std::vector<int>{kInt, kInt, kInt, kInt, kInt, kVarChar, kVarChar, kVarChar, kChar,
                                             kSmallInt, kSmallInt}));
    std::vector<std::vector<Cell>> expected = {
        {Int4(1002), Int4(210), Int4(0), Int4(200), Int4(0), Text("alice"), Text("Customer"), Text("Customer"),
         Text("U "), Int2(16), Int2(0)},
        {Int4(1001), Int4(120), Int4(121), Int4(100), Int4(110), Text("dbo"), Text("orders"), Text("orders_pk"),
         Text("U "), Int2(20), Int2(1)},
        {Int4(1001), Int4(150), Int4(151), Int4(130), Int4(140), Text("dbo"), Text("orders"), Text("orders_date"),
         Text("U "), Int2(12), Int2(2)},
        {Int4(8), Int4(8), Int4(0), Int4(24), Int4(30), Text("dbo"), Text("syslogs"), Text("syslogs"), Text("S "),
         Int2(0), Int2(0)},
    };
    EXPECT_EQ(result.rows, expected);
    EXPECT_EQ(result.count, 4);
}

TEST_P(BatchTest, ObjectsWithoutOamPagesRepeatTheId) {
    Result result = Single(kObjectsWithoutOam);
    ASSERT_EQ(result.rows.size(), 4u);
    for (const auto& row : result.rows) {
        // The two columns take the place of doampg and ioampg, so a caller can tell that no OAM
        // pages were given by their being equal to the id.
        EXPECT_EQ(row[1], row[0]);
        EXPECT_EQ(row[2], row[0]);
    }
    EXPECT_EQ(result.rows[1][3], Cell(Int4(100)));  // first page still from sysindexes
}

TEST_P(BatchTest, ObjectsPadTypeToTwoCharactersAndOwnerlessObjectsHaveNullOwner) {
    image_.Insert("sales", "sysobjects", {2001, 77, "zz_proc", "P"});
    // The join drops an object that has no row in sysindexes, so the new object needs one to
    // appear at all. Its name sorts last, which makes it row 4.
    image_.Insert("sales", "sysindexes", {2001, 0, "zz_proc", 0, 0, 0, 0, 0});
    Result result = Single(kObjects);
    ASSERT_EQ(result.rows.size(), 5u);
    EXPECT_EQ(result.rows[4][5], Cell());  // user_name of a uid sysusers does not hold
    EXPECT_EQ(result.rows[4][8], Cell(Text("P ")));
}

TEST_P(BatchTest, UsersListEveryLoginWithItsUidOr2) {
    Result result = Single(kUsers);
    // The uid stays smallint although the 2 in isnull is an int literal.
    EXPECT_EQ(result.types, (std::vector<int>{kSmallInt, kSmallInt, kVarChar}));
    std::vector<std::vector<Cell>> expected = {
        {Int2(1), Int2(1), Text("sa")},
        {Int2(3), Int2(5), Text("alice")},
        {Int2(4), Int2(2), Text("bob")},  // no user in sales
    };
    // The batch has no order by; the rows are expected by the login's suid: 1, 3, 4.
    EXPECT_EQ(result.rows, expected);
    EXPECT_EQ(result.count, 3);
}

TEST_P(BatchTest, UsersOutsideTheUidRangeCountAsAbsent) {
    // 16384 is one above the range in the batch. The range belongs to the outer join and does not
    // filter its result: bob keeps his row with uid 2, where a filter would drop him and no range
    // at all would give 16384.
    image_.Insert("sales", "sysusers", {4, 16384, "bob_group"});
    Result result = Single(kUsers);
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(result.rows[2], (std::vector<Cell>{Int2(4), Int2(2), Text("bob")}));
}

TEST_P(BatchTest, PartitionsInIdAndPartitionOrder) {
    Result result = Single(kPartitions);
    EXPECT_EQ(result.types, (std::vector<int>{kSmallInt, kInt, kInt, kInt, kInt}));
    std::vector<std::vector<Cell>> expected = {
        {Int2(1), Int4(1001), Int4(1), Int4(400), Int4(401)},
        {Int2(1), Int4(1001), Int4(2), Int4(500), Int4(501)},
    };
    // The batch orders by id alone and both rows have id 1001, so this also fixes the order of the
    // partitions within one id.
    EXPECT_EQ(result.rows, expected);
}

TEST_P(BatchTest, AbsentTableReadsAsEmpty) {
    image_.Execute("sales", "DROP TABLE syspartitions");
    // The views of a database are made when it becomes current.
    sa_ = Connect("sa", "secret");
    ASSERT_EQ(lib().Use(sa_, "sales"), kSucceed);
    Result result = Single(kPartitions);
    // The columns are described as if the table were there, so a caller that binds by position
    // sees an ordinary select with no rows.
    EXPECT_EQ(result.types.size(), 5u);
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(result.rowsFlag, kFail);
    EXPECT_EQ(result.count, 0);
}

TEST_P(BatchTest, DatabasesListEachNameOnce) {
    // The second row has the same name and another number. distinct looks at the name alone, so
    // three names remain, in name order.
    image_.Insert("master", "sysdatabases", {"sales", 4});
    Result result = Single(kDatabases);
    EXPECT_EQ(result.types, std::vector<int>{kVarChar});
    std::vector<std::vector<Cell>> expected = {{Text("master")}, {Text("model")}, {Text("sales")}};
    EXPECT_EQ(result.rows, expected);
}

TEST_P(BatchTest, ColumnsWithAndWithoutPrecision) {
    Result with = Single(Columns(1001, true));
    EXPECT_EQ(with.types, (std::vector<int>{kVarChar, kTinyInt, kTinyInt, kTinyInt, kSmallInt, kTinyInt, kTinyInt}));
    // Cells are name, type, length, colid, offset, prec, scale. Only amount, of type 63, has a
    // precision and scale; the others hold NULL. The offset -1 of note needs a signed type, hence
    // smallint.
    std::vector<std::vector<Cell>> expected = {
        {Text("id"), Int1(56), Int1(4), Int1(1), Int2(2), std::nullopt, std::nullopt},
        {Text("amount"), Int1(63), Int1(9), Int1(2), Int2(6), Int1(12), Int1(2)},
        {Text("note"), Int1(39), Int1(40), Int1(3), Int2(-1), std::nullopt, std::nullopt},
    };
    EXPECT_EQ(with.rows, expected);

    Result without = Single(Columns(1001, false));
    EXPECT_EQ(without.types, (std::vector<int>{kVarChar, kTinyInt, kTinyInt, kTinyInt, kSmallInt}));
    // Must be an ASSERT: the loop below indexes three rows. It compares each with the first five
    // cells of the expected row, leaving out prec and scale.
    ASSERT_EQ(without.rows.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(without.rows[i], std::vector<Cell>(expected[i].begin(), expected[i].begin() + 5));

    // A negative id is accepted as a number and an unknown one is no error; both give a result
    // without rows.
    EXPECT_TRUE(Single(Columns(-1001, true)).rows.empty());
    EXPECT_TRUE(Single(Columns(9999, true)).rows.empty());
}

// An image may have a syscolumns table without prec and scale. The five-column batch still reads
// it, while asking for the two missing columns fails with 17001 and does not give NULLs.
TEST_P(BatchTest, ColumnsOfAnImageWithoutPrecisionColumns) {
    image_.Execute("sales",
                   "DROP TABLE syscolumns; CREATE TABLE syscolumns(id, colid, name, type, length, offset);"
                   "INSERT INTO syscolumns VALUES(1001, 1, 'id', 56, 4, 2)");
    sa_ = Connect("sa", "secret");
    ASSERT_EQ(lib().Use(sa_, "sales"), kSucceed);
    EXPECT_EQ(Single(Columns(1001, false)).rows.size(), 1u);
    // Drops what was recorded before, so that the count of one below is this batch's own.
    ClearHandlerCalls();
    EXPECT_FALSE(lib().Run(sa_, Columns(1001, true)));
    ASSERT_EQ(MessageCalls().size(), 1u);
    EXPECT_EQ(MessageCalls()[0].number, 17001);
}

// The spellings differ in piece boundaries, letter case, blanks around = and parentheses, tabs and
// line ends, and single or double quotes. All must be read as the same batch and give 768.
TEST_P(BatchTest, WhiteSpaceAndCaseDoNotMatter) {
    const std::vector<std::vector<std::string>> spellings = {
        DatabaseSize("sales"),
        {"select sum(size) from master.dbo.sysusages where dbid=db_id('sales')"},
        {"SELECT SUM( size )\n\tFROM master.dbo.sysusages\r\nWHERE dbid = DB_ID ( \"sales\" )"},
    };
    for (const auto& pieces : spellings) {
        Result result = Single(pieces);
        ASSERT_EQ(result.rows.size(), 1u);
        EXPECT_EQ(result.rows[0][0], Cell(Int4(768)));
    }
}

// Each text is close to a batch that is answered or is a plain query on the same tables. A batch
// must match as a whole: a condition added, one left out, a quoted id, a second statement or an
// open quote makes it fail with 102, as does an empty batch. Failures of the image's data have
// 17001.
TEST_P(BatchTest, OtherBatchesFailWithAServerMessage) {
    const std::vector<std::string> batches = {
        "select sum(size) from master.dbo.sysusages where dbid = db_id(\"sales\") or 1=1",
        "select sum(size) from master.dbo.sysusages",
        "select count(*) from sysobjects",
        "delete from sysobjects",
        "select name from syscolumns where id = 1001; drop table syscolumns",
        "select name, type, length, colid, offset from syscolumns where id = 1001 or 1=1",
        "select name, type, length, colid, offset from syscolumns where id = \"1001\"",
        "select @@version where 1 = \"unterminated",
        "select @@version select @@version",
        "",
    };
    for (const std::string& batch : batches) {
        SCOPED_TRACE(batch);
        ClearHandlerCalls();
        EXPECT_FALSE(lib().Run(sa_, {batch}));
        ASSERT_EQ(MessageCalls().size(), 1u);
        EXPECT_EQ(MessageCalls()[0].number, 102);
        EXPECT_EQ(MessageCalls()[0].severity, 15);
        EXPECT_EQ(MessageCalls()[0].connection, sa_);
        EXPECT_EQ(MessageCalls()[0].server, kSampleServer);
        // The refusal comes through the message handler, as from a server, and not through the
        // library's error handler.
        EXPECT_TRUE(ErrorCalls().empty());
    }
}

// Each value lies just outside or far from what its column can hold: minlen 40000 is above the
// smallint limit of 32767, 3000000000 above the int limit of 2147483647, length 256 and type -1
// outside tinyint's 0 to 255. The name has 31 characters and 'UXY' three for a char(2). The batch
// fails; no value is cut or wrapped.
TEST_P(BatchTest, ImageValuesTheColumnCannotHoldFailTheBatch) {
    struct Case {
        const char* sql;
        std::vector<std::string> batch;
    } cases[] = {
        {"UPDATE sysindexes SET minlen = 40000 WHERE id = 1002", kObjects},
        {"UPDATE sysobjects SET name = 'a_name_of_thirty_one_characters' WHERE id = 1002", kObjects},
        {"UPDATE sysobjects SET type = 'UXY' WHERE id = 1002", kObjects},
        {"UPDATE sysindexes SET first = 3000000000 WHERE id = 1002", kObjects},
        {"UPDATE sysindexes SET first = 'x' WHERE id = 1002", kObjects},
        {"UPDATE syscolumns SET length = 256 WHERE colid = 1", Columns(1001, true)},
        {"UPDATE syscolumns SET type = -1 WHERE colid = 1", Columns(1001, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TempDir dir("tessarok-imgsrv");
        // Every case builds a new image, so a bad value of one case cannot make the next one fail.
        // The directory name "odd" is the server name that Connect looks up under
        // TESSAROK_IMAGE_PATH.
        ServerImageBuilder odd(dir.path() / "odd");
        BuildSampleImage(odd);
        odd.Execute("sales", c.sql);
        ScopedEnv path("TESSAROK_IMAGE_PATH", dir.path().c_str());
        DBPROCESS* connection = lib().Connect("odd", "sa", "secret");
        ASSERT_NE(connection, nullptr);
        ASSERT_EQ(lib().Use(connection, "sales"), kSucceed);
        ClearHandlerCalls();
        EXPECT_FALSE(lib().Run(connection, c.batch));
        ASSERT_EQ(MessageCalls().size(), 1u);
        EXPECT_EQ(MessageCalls()[0].number, 17001);
    }
}

// DB-Library reports NULL as length 0, so an empty text needs at least one character to be told
// from it; Transact-SQL's blank serves. Row 0 is Customer, id 1002, and cell 7 its index name.
TEST_P(BatchTest, EmptyTextReadsAsOneBlank) {
    image_.Execute("sales", "UPDATE sysindexes SET name = '' WHERE id = 1002");
    Result result = Single(kObjects);
    ASSERT_FALSE(result.rows.empty());
    EXPECT_EQ(result.rows[0][7], Cell(Text(" ")));
}

// Calls the exported functions one by one, since Run would hide the states between them. The order
// is dbcmd, dbsqlexec, dbresults, dbnextrow, and dbdata and dbdatlen have an answer only while a
// row is current.
TEST_P(BatchTest, ResultCursorRules) {
    auto cmd = lib().Function<RETCODE (*)(DBPROCESS*, const char*)>("dbcmd");
    auto sqlexec = lib().Function<RETCODE (*)(DBPROCESS*)>("dbsqlexec");
    auto results = lib().Function<RETCODE (*)(DBPROCESS*)>("dbresults");
    auto nextrow = lib().Function<STATUS (*)(DBPROCESS*)>("dbnextrow");
    auto data = lib().Function<BYTE* (*)(DBPROCESS*, int)>("dbdata");
    auto datlen = lib().Function<DBINT (*)(DBPROCESS*, int)>("dbdatlen");

    // Before any batch: no result, no row.
    EXPECT_EQ(results(sa_), NO_MORE_RESULTS);
    EXPECT_EQ(nextrow(sa_), NO_MORE_ROWS);
    EXPECT_EQ(datlen(sa_, 1), -1);

    ASSERT_EQ(cmd(sa_, "select @@version"), kSucceed);
    ASSERT_EQ(sqlexec(sa_), kSucceed);
    ASSERT_EQ(results(sa_), kSucceed);
    EXPECT_EQ(datlen(sa_, 1), -1);  // no row fetched yet
    EXPECT_EQ(data(sa_, 1), nullptr);
    ASSERT_EQ(nextrow(sa_), REG_ROW);
    // The length of the version text, without a final null. Columns count from 1, so 0 and 2 are
    // both outside this one-column row.
    EXPECT_EQ(datlen(sa_, 1), 43);
    EXPECT_EQ(datlen(sa_, 0), -1);
    EXPECT_EQ(datlen(sa_, 2), -1);
    EXPECT_EQ(data(sa_, 2), nullptr);
    EXPECT_EQ(nextrow(sa_), NO_MORE_ROWS);
    // Asking again after the end gives the same answer and does not start over; the last row is no
    // longer current either, so its length is -1.
    EXPECT_EQ(nextrow(sa_), NO_MORE_ROWS);
    EXPECT_EQ(datlen(sa_, 1), -1);
    EXPECT_EQ(results(sa_), NO_MORE_RESULTS);
    EXPECT_EQ(results(sa_), NO_MORE_RESULTS);

    // The first dbcmd after a batch ran starts a new batch.
    EXPECT_EQ(MustRun(sa_, kDatabases).at(0).rows.size(), 3u);
    // A batch whose rows were not read is dropped by the next one.
    ASSERT_EQ(cmd(sa_, kDatabases[0].c_str()), kSucceed);
    ASSERT_EQ(sqlexec(sa_), kSucceed);
    ASSERT_EQ(results(sa_), kSucceed);
    // Reads one of the three database rows and leaves the rest. The next batch must show its own
    // single row and none of these.
    ASSERT_EQ(nextrow(sa_), REG_ROW);
    EXPECT_EQ(Single({"select @@version"}).rows.size(), 1u);
}

TEST_P(BatchTest, CallsOnAHandleTheLibraryDidNotGiveFail) {
    int bogus = 0;
    // Points to an int on the stack, too small to be a connection. The library has to know its
    // handles by address and refuse this one without reading through it. Each function answers
    // with its own value for failure or nothing left, and a null handle is treated alike.
    auto* fake = reinterpret_cast<DBPROCESS*>(&bogus);
    EXPECT_EQ(lib().Function<RETCODE (*)(DBPROCESS*, const char*)>("dbcmd")(fake, "select @@version"), kFail);
    EXPECT_EQ(lib().Function<RETCODE (*)(DBPROCESS*)>("dbsqlexec")(fake), kFail);
    EXPECT_EQ(lib().Function<RETCODE (*)(DBPROCESS*)>("dbresults")(fake), NO_MORE_RESULTS);
    EXPECT_EQ(lib().Function<STATUS (*)(DBPROCESS*)>("dbnextrow")(nullptr), NO_MORE_ROWS);
    EXPECT_EQ(lib().Function<DBINT (*)(DBPROCESS*)>("dbcount")(fake), -1);
    EXPECT_EQ(lib().Use(fake, "sales"), kFail);
}

// Runs every BatchTest once for each flavour, so an expectation above has to hold for both
// libraries.
INSTANTIATE_TEST_SUITE_P(BothFlavours, BatchTest, ::testing::Values(Flavour::Sybase, Flavour::Microsoft),
                         FlavourParamName);

}  // namespace
}  // namespace imageserver_test
