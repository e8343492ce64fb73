// Redo and undo scripts, statements, values and the names that cannot go into SQL,
// compared with scripts written out here.
#include "log/report_state.h"
#include "log/sql_text.h"
#include "log/sql_writer.h"
#include "unit/log/report_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace report_test {
namespace {

// Checks the text of SQL scripts by writing modifications built by hand to a real file, reading it
// back and comparing it with the expected script to the byte. Sample builds one transaction, and
// Script and Statement take it through the writer and return what reached the disk. The redo flag
// is state shared with the writer: a test sets it before writing, and it must agree with the
// letters already stored in the modifications. Refusals are checked twice, as a comment line in
// the script and as a message collected in ui.messages.
class SqlWriterTest : public LibraryTest {
protected:
    std::shared_ptr<const cDbObject> a = Table("A", 700, {{"c1", 56, 4, 2}, {"c2", 47, 8, 6}});
    std::shared_ptr<const cDbObject> b = Table("B", 800, {{"k", 56, 4, 2}});

    // Inserted r1, r2 into A, then deleted r3 from B, with the letters of the mode.
    cXact Sample(bool redo, char status = 'C') const
    {
        // Page and row of the transaction id; the script joins them to 1234_5 after UNDO or REDO.
        cXact x(1234, 5);
        x.name = "fix";
        x.user = "alice";
        x.status = status;
        // The letters are swapped here, not in the writer: 'D' comes out as an insert statement
        // and 'I' as a delete statement, whatever the redo flag says. For undo the inserted rows
        // therefore carry 'I', so that they are deleted again; for redo they carry 'D'.
        const char inserted = redo ? 'D' : 'I';
        const char deleted = redo ? 'I' : 'D';
        cAffectedTable& ta = x.tables.FindOrAppend(700, "A");
        // The list holds one value more than the table has columns. The expected statements name
        // c1 and c2 only, so the empty last entry must not show up in them.
        ta.mods.Append(Mod(inserted, a, {"1", "one", ""}));
        ta.mods.Append(Mod(inserted, a, {"2", "two", ""}));
        x.tables.FindOrAppend(800, "B").mods.Append(Mod(deleted, b, {"3", ""}));
        return x;
    }

    // All the transactions go into one file in the order given. A refused transaction also counts
    // as written, because its comment line did go out; a false result is left for output that
    // failed.
    std::string Script(const std::vector<cXact>& xacts)
    {
        auto file = cOutputFile::Create(File("script.sql").string());
        EXPECT_TRUE(file);
        for (const cXact& x : xacts)
            EXPECT_TRUE(WriteSqlTransaction(*file, x));
        // The file must be closed before it is read, or text still in the stream's buffer would be
        // missing from the result.
        EXPECT_TRUE(file->Close());
        return Slurp(File("script.sql"));
    }
    // Takes the writer function itself, so the insert and the delete form of the same modification
    // can be compared without a transaction around them.
    std::string Statement(bool (*write)(cOutputFile&, const cMod&), const cMod& mod)
    {
        auto file = cOutputFile::Create(File("statement.sql").string());
        EXPECT_TRUE(write(*file, mod));
        EXPECT_TRUE(file->Close());
        return Slurp(File("statement.sql"));
    }
};

// Shared by several tests as the first statement of Sample's undo script: B was used last, so its
// row is put back first. It also marks where the heading of such a script ends.
const char kInsertR3[] = "insert sales..B\n(k)\nvalues\n(3)\n";
const char kDeleteR1[] = "delete sales..A\nwhere\nc1 = 1\nAND\nc2 = \"one\"\n";
const char kDeleteR2[] = "delete sales..A\nwhere\nc1 = 2\nAND\nc2 = \"two\"\n";

TEST_F(SqlWriterTest, UndoReversesTablesAndRowsRedoKeepsTheLogOrder)
{
    // Undo walks both levels backwards. Tables A, B with rows r1, r2 and r3 give r3's insert, then
    // the delete of r2, then that of r1.
    SetRedoFlag(0);
    EXPECT_EQ(Script({Sample(false)}), std::string("begin transaction UNDO1234_5\n/*trans name: fix\tuser: alice*/\n") +
                                           kInsertR3 + kDeleteR2 + kDeleteR1 + "commit transaction\ngo\n\n");
    SetRedoFlag(1);
    EXPECT_EQ(Script({Sample(true)}),
              "begin transaction REDO1234_5\n/*trans name: fix\tuser: alice*/\n"
              "insert sales..A\n(c1, c2)\nvalues\n(1, \"one\")\n"
              "insert sales..A\n(c1, c2)\nvalues\n(2, \"two\")\n"
              "delete sales..B\nwhere\nk = 3\n"
              "commit transaction\ngo\n\n");
}

// Values decoded straight into SQL literals go out as they are, columns without value
// left out, in the same statements: in a file, where they are put into its buffer, and
// in memory (a pass on several threads).
TEST_F(SqlWriterTest, LiteralsGoOutAsTheyAreInTheSameStatements)
{
    auto t = Table("t", 900, {{"c1", 56, 4, 2}, {"c2", 47, 8, 6}, {"c3", 56, 4, 10}});
    const auto xact = [&](char insert, char remove) {
        cXact x(77, 1);
        x.status = 'C';
        cAffectedTable& table = x.tables.FindOrAppend(900, "t");
        for (const std::vector<std::string>& values :
             {std::vector<std::string>{"1", "\"a\"", "3"}, {"", "\"b\"", ""}, {"4", "", ""}}) {
            // Each row is stored once under each letter, so three rows give six statements and
            // both statement forms meet the same missing columns.
            for (char operation : {insert, remove}) {
                cMod mod = Mod(operation, t, values);
                // The values are already SQL text, quotes included. Without this mark "a" would be
                // quoted a second time and its own quotes doubled.
                mod.literals = true;
                table.mods.Append(std::move(mod));
            }
        }
        return x;
    };
    // The second row has a value in c2 alone, so neither the column list nor the where clause may
    // keep a stray comma or AND from the columns left out beside it.
    const std::string statements = "insert sales..t\n(c1, c2, c3)\nvalues\n(1, \"a\", 3)\n"
                                   "delete sales..t\nwhere\nc1 = 1\nAND\nc2 = \"a\"\nAND\nc3 = 3\n"
                                   "insert sales..t\n(c2)\nvalues\n(\"b\")\n"
                                   "delete sales..t\nwhere\nc2 = \"b\"\n"
                                   "insert sales..t\n(c1)\nvalues\n(4)\n"
                                   "delete sales..t\nwhere\nc1 = 4\n";
    const std::string expected = "begin transaction REDO77_1\n/*trans name: \tuser: */\n" + statements +
                                 "commit transaction\ngo\n\n";
    SetRedoFlag(1);
    // Two transactions in one file show that nothing of the first one leaks into the second.
    EXPECT_EQ(Script({xact('D', 'I'), xact('D', 'I')}), expected + expected);
    std::string memory;
    // Here the output collects in the string, which is compared without closing anything first.
    cOutputFile inMemory(memory);
    EXPECT_TRUE(WriteSqlTransaction(inMemory, xact('D', 'I')));
    EXPECT_EQ(memory, expected);
}

TEST_F(SqlWriterTest, EveryOutcomeButCommitRollsBack)
{
    SetRedoFlag(0);
    for (char status : {'R', 'X', 'B'}) {
        const std::string script = Script({Sample(false, status)});
        // The ending is 26 characters long. Its leading line break is part of the check: rollback
        // has to start a line of its own.
        EXPECT_EQ(script.substr(script.size() - 26), "\nrollback transaction\ngo\n\n") << status;
        EXPECT_EQ(script.find("commit"), std::string::npos) << status;
    }
}

TEST_F(SqlWriterTest, RowThatDidNotDecodeGivesOnlyTheParseErrorLine)
{
    cXact x = Sample(false);
    // The mark alone decides: the rows of Sample are all good, yet no begin, statement or commit
    // may appear.
    x.parseError = true;
    EXPECT_EQ(Script({x}), "/* transaction: 1234_5 : DATA PARSE ERROR */\n");
}

TEST_F(SqlWriterTest, ColumnsWithoutValueAreLeftOutOfLogStatementsAndNullInDataPageInserts)
{
    auto t = Table("t", 900, {{"c1", 56, 4, 2}, {"c2", 56, 4, 6}, {"c3", 56, 4, 10}});
    const cMod mod = Mod('D', t, {"1", "", "3", ""});
    EXPECT_EQ(Statement(WriteInsertStatement, mod), "insert sales..t\n(c1, c3)\nvalues\n(1, 3)\n");
    EXPECT_EQ(Statement(WriteDeleteStatement, mod), "delete sales..t\nwhere\nc1 = 1\nAND\nc3 = 3\n");

    // The table description is const and shared, so the values go into a copy of its columns.
    // row[1] keeps its empty value and stands for the column without one.
    cColumnArray row = t->columns;
    row[0].value = "1";
    row[2].value = "3";
    // For a data page row the redo flag itself picks the statement, insert for 1 and delete for 0,
    // as there is no operation letter to go by.
    auto page = [&](int redo) {
        SetRedoFlag(redo);
        auto file = cOutputFile::Create(File("page.sql").string());
        EXPECT_TRUE(WriteRowSql(*file, row, 3, *t));
        EXPECT_TRUE(file->Close());
        return Slurp(File("page.sql"));
    };
    // An insert from a data page names every column and writes NULL for c2, while the delete below
    // skips c2 as the log statements do. Each row ends with its own go.
    EXPECT_EQ(page(1), "insert sales..t\n(c1, c2, c3)\nvalues\n(1, NULL, 3)\ngo\n");
    EXPECT_EQ(page(0), "delete sales..t\nwhere c1 = 1\nAND\nc3 = 3\ngo\n");
}

TEST_F(SqlWriterTest, ValuesByDatatype)
{
    struct Case {
        uint8_t type;
        std::string text;
        const char* sql;  // null: refused
    };
    // Quotes inside a character value are doubled, and control bytes other than the tab leave the
    // literal as char(N). So "one", line break, "go" becomes "one" + char(10) + "go": a go alone
    // on a line would end the batch in the middle of the value. Bytes above 0x7f pass unchanged.
    // Type 45 takes hex digits only and gets 0x in front; numbers go out bare, so anything that is
    // not wholly a number is refused.
    const Case cases[] = {
        {47, "say \"hi\"", "\"say \"\"hi\"\"\""},
        {47, "a'b", "\"a'b\""},
        {47, "one\ngo\ndrop table x", "\"one\" + char(10) + \"go\" + char(10) + \"drop table x\""},
        // No piece is an empty literal (the servers read "" as one blank): a value
        // starts, ends or is made of char(N) when it starts, ends or is made of control
        // bytes.
        {47, "\r\n", "char(13) + char(10)"},
        {47, std::string("n\0ul", 4), "\"n\" + char(0) + \"ul\""},
        {47, std::string("\0", 1), "char(0)"},
        {47, "\x01\x1f\x7f", "char(1) + char(31) + char(127)"},
        {47, "\ny", "char(10) + \"y\""},
        {47, "y\t\n", "\"y\t\" + char(10)"},
        {47, "l1\r\nl2\tz", "\"l1\" + char(13) + char(10) + \"l2\tz\""},
        {47, "\"\n\"", "\"\"\"\" + char(10) + \"\"\"\""},
        {47, "\x1b[2J\x07", "char(27) + \"[2J\" + char(7)"},
        {47, "tab\tstays", "\"tab\tstays\""},
        {47, "\t", "\"\t\""},
        {47, "", "\"\""},
        {47, "\xff\xfe;", "\"\xff\xfe;\""},
        {61, "Jan  2 1997 10:00:00:000AM", "\"Jan  2 1997 10:00:00:000AM\""},
        {58, "Jan  2 1997 10:00AM", "\"Jan  2 1997 10:00AM\""},
        {45, "ab01", "0xab01"},
        {45, "ab;01", nullptr},
        {45, "ab 01", nullptr},
        {56, "12", "12"},
        {56, "-7", "-7"},
        {62, "-1.5e+20", "-1.5e+20"},
        {62, "1.0000000000000001e-05", "1.0000000000000001e-05"},
        {59, "1.50000003e+20", "1.50000003e+20"},
        {62, "-0", "-0"},
        {62, ".5", ".5"},
        // Not finite: a bare word, which the server would read as a column name.
        {62, "nan", nullptr},
        {62, "-nan", nullptr},
        {62, "inf", nullptr},
        {62, "-inf", nullptr},
        {59, "Infinity", nullptr},
        {56, "abc", nullptr},
        {62, "1e", nullptr},
        {62, "1.2.3", nullptr},
        {62, "-.", nullptr},
        {62, "1e+5e", nullptr},
        {60, "1234.5600", "1234.5600"},
        {108, "<NUM>", "<NUM>"},
        {35, "1234 :text ptr", "1234 :text ptr"},
        {34, "99 :image ptr", "99 :image ptr"},
        {56, "1; drop table x", nullptr},
        {56, "1 or 1", nullptr},
        {56, "1--", nullptr},
        {56, "(1)", nullptr},
        {56, "1)\ngo", nullptr},
        {35, " :text ptr", nullptr},
    };
    for (const Case& c : cases) {
        cColumn column("c", c.type, 8, 2, 0, 0, 1);
        // Each case creates the same file anew, so a short value must not be followed by the rest
        // of a longer one before it.
        auto file = cOutputFile::Create(File("value.sql").string());
        const bool written = WriteSqlValue(*file, column, c.text);
        ASSERT_TRUE(file->Close());
        EXPECT_EQ(written, c.sql != nullptr) << ShownText(c.text);
        // A refused value must leave the file empty, not half written. ShownText is used for the
        // message because the values hold control and NUL bytes.
        EXPECT_EQ(Slurp(File("value.sql")), c.sql ? c.sql : "") << ShownText(c.text);
    }
}

TEST(SqlIdentifierTest, OnlyPlainNamesAreIdentifiers)
{
    // Thirty characters is the longest name accepted; the list of refused names has one of
    // thirty-one.
    const std::string thirty(30, 'n');
    for (const std::string name : {"orders", "_x", "#t", "@v", "a$1", "T1", thirty.c_str()})
        EXPECT_TRUE(IsSqlIdentifier(name)) << name;
    const std::string longer(31, 'n');
    // The $ is refused only at the front: "$a" fails here, while "a$1" passes above.
    for (const std::string name : {"", "a b", "x;y", "o'k", "q\"", "1abc", "$a", "a-b", "a.b", "t\tab", "n\nl",
                                   "na\xc3\xafve", "a*/", "[x]", longer.c_str()})
        EXPECT_FALSE(IsSqlIdentifier(name)) << ShownText(name);
    // Stands apart from the list because a name built from a plain C string would end at the NUL
    // and pass as "a". The explicit length keeps all three bytes.
    EXPECT_FALSE(IsSqlIdentifier(std::string("a\0b", 3)));
}

TEST_F(SqlWriterTest, NameThatIsNoIdentifierKeepsTheTransactionOutAndIsReportedOnce)
{
    SetRedoFlag(0);
    struct Case {
        std::shared_ptr<const cDbObject> table;
        std::string database;
        const char* what;
    };
    const Case cases[] = {
        {Table("bad name", 700, {{"c1", 56, 4, 2}}), "sales", "a table name"},
        {Table("t", 700, {{"c1;x", 56, 4, 2}}), "sales", "a column name"},
        {Table("t", 700, {{"c1", 56, 4, 2}}), "sa les", "a database name"},
    };
    for (const Case& c : cases) {
        // Names already reported are remembered between writes, so each case starts with that
        // memory and the message list empty.
        ForgetRefusedSql();
        ui.messages.clear();
        SharedBlock().database.Set(c.database);
        cXact x = Sample(false);
        // Key 700 finds the table Sample already has, so the bad row comes after two good ones.
        // Undo would write B's insert before reaching it, yet the expected script holds no
        // statement at all: one refused name keeps out the whole transaction.
        x.tables.FindOrAppend(700, "A").mods.Append(Mod('I', c.table, {"5", ""}));
        // The copy has the same bad name under another id, 1234_6. Both transactions get their
        // comment line, but only one message may appear.
        cXact y = x;
        y.xactRow = 6;
        EXPECT_EQ(Script({x, y}),
                  "/* transaction: 1234_5 : NOT WRITTEN, " + std::string(c.what) +
                      " cannot be written as an SQL identifier */\n"
                      "/* transaction: 1234_6 : NOT WRITTEN, " +
                      c.what + " cannot be written as an SQL identifier */\n")
            << c.what;
        ASSERT_EQ(ui.messages.size(), 1u) << c.what;
        EXPECT_NE(ui.messages[0].text.find("cannot be written safely as an SQL identifier"), std::string::npos);
        EXPECT_EQ(ui.messages[0].caption, "Tessarok Error");
    }
    // The messages are cleared at the start of each round, so these are from the last case, the
    // database name.
    EXPECT_NE(ui.messages[0].text.find("sa les"), std::string::npos) << ui.messages[0].text;
}

TEST_F(SqlWriterTest, ValueThatCannotBeWrittenKeepsTheTransactionOut)
{
    auto bin = Table("blobs", 900, {{"data", 45, 4, 2}});
    cXact x = Sample(false);
    x.tables.FindOrAppend(900, "blobs").mods.Append(Mod('I', bin, {"zz", ""}));
    EXPECT_EQ(Script({x}), "/* transaction: 1234_5 : NOT WRITTEN, a value cannot be written as an SQL literal */\n");
    // The same value is refused again outside a transaction, where the comment has no id to name.
    // The count below still expects one message for both refusals.
    EXPECT_EQ(Statement(WriteDeleteStatement, Mod('I', bin, {"zz", ""})),
              "/* statement NOT WRITTEN, a value cannot be written as an SQL literal */\n");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("column data of blobs"), std::string::npos) << ui.messages[0].text;
}

// A float that is not finite renders as a word (nan, inf): the transaction or saved
// row that needs it is a comment line, and the message names the value and the row.
TEST_F(SqlWriterTest, ValueThatIsNoNumberIsNamedWithItsRow)
{
    auto floats = Table("measures", 900, {{"k", 56, 4, 2}, {"c_float", 62, 8, 6}});
    cXact x = Sample(false);
    x.tables.FindOrAppend(900, "measures").mods.Append(Mod('I', floats, {"7", "-nan", ""}));
    EXPECT_EQ(Script({x}), "/* transaction: 1234_5 : NOT WRITTEN, a value cannot be written as an SQL literal */\n");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "The value -nan of column c_float of measures (a row of transaction 1234, 5) cannot be written safely "
              "as an SQL literal.\nThe statements that need it are written as comment lines.\n");

    // Column c_float of measures has just been reported. Without forgetting that, the refusals
    // below would count as repeats and bring no message.
    ForgetRefusedSql();
    ui.messages.clear();
    cColumnArray row = floats->columns;
    row[0].value = "8";
    row[1].value = "inf";
    for (int redo : {0, 1}) {
        SetRedoFlag(redo);
        auto file = cOutputFile::Create(File("page.sql").string());
        // The last argument is the text the message shows in brackets to say where the row is. The
        // value 8 of k is fine, but the row is still replaced as a whole, without a go after the
        // comment.
        EXPECT_TRUE(WriteRowSql(*file, row, 2, *floats, "row 3 of page 600"));
        EXPECT_TRUE(file->Close());
        EXPECT_EQ(Slurp(File("page.sql")), "/* row NOT WRITTEN, a value cannot be written as an SQL literal */\n");
    }
    ASSERT_EQ(ui.messages.size(), 1u) << "once a pass for the column";
    EXPECT_EQ(ui.messages[0].text,
              "The value inf of column c_float of measures (row 3 of page 600) cannot be written safely as an SQL "
              "literal.\nThe statements that need it are written as comment lines.\n");
}

// A damaged transaction id may hold a negative page or row: the transaction's name in
// the script stays an identifier, and stays as it was for every undamaged id.
TEST_F(SqlWriterTest, TransactionNameIsAnIdentifierForADamagedId)
{
    struct Case {
        int32_t page;
        int16_t row;
        int redo;
        const char* begin;
    };
    // A minus sign becomes an underscore: page -1 and row 1 give UNDO, _1, _ and 1, so UNDO_1_1.
    // The smallest values matter because 2147483648 does not fit in an int32_t, so the sign cannot
    // be dropped by negating in the same type. That name has 22 characters, still within the 30
    // allowed.
    const Case cases[] = {
        {1234, 5, 0, "begin transaction UNDO1234_5\n"},
        {1234, 5, 1, "begin transaction REDO1234_5\n"},
        {-1, 1, 0, "begin transaction UNDO_1_1\n"},
        {7, -3, 1, "begin transaction REDO7__3\n"},
        {INT32_MIN, INT16_MIN, 0, "begin transaction UNDO_2147483648__32768\n"},
    };
    for (const Case& c : cases) {
        SetRedoFlag(c.redo);
        cXact x = Sample(c.redo != 0);
        x.xactPage = c.page;
        x.xactRow = c.row;
        const std::string script = Script({x});
        const std::string begin = script.substr(0, script.find('\n') + 1);
        EXPECT_EQ(begin, c.begin);
        // "begin transaction " has 18 characters; the 19th taken off is the line break kept at the
        // end of begin.
        const std::string name = begin.substr(std::strlen("begin transaction "), begin.size() - 19);
        EXPECT_TRUE(IsSqlIdentifier(name)) << name;
    }
}

TEST_F(SqlWriterTest, NamesInTheCommentCanNeitherEndItNorSpreadOverLines)
{
    SetRedoFlag(0);
    cXact x = Sample(false);
    x.name = "x*/ drop table t /*\ngo";
    x.user = "Dropped_User(7)";
    const std::string script = Script({x});
    // Compares everything before the first statement. Only the slashes beside a star and the line
    // break are escaped; the tab before "user:" is the writer's own and stays.
    EXPECT_EQ(script.substr(0, script.find(kInsertR3)),
              "begin transaction UNDO1234_5\n"
              "/*trans name: x*\\x2f drop table t \\x2f*\\x0ago\tuser: Dropped_User(7)*/\n");
}

TEST(CommentTextTest, EscapesWhatCouldEndOrNestAComment)
{
    EXPECT_EQ(CommentText("plain name 12"), "plain name 12");
    // A slash and a star that do not touch can neither open nor close a comment and stay as they
    // are.
    EXPECT_EQ(CommentText("a/b*c"), "a/b*c");
    EXPECT_EQ(CommentText("*/"), "*\\x2f");
    EXPECT_EQ(CommentText("/*"), "\\x2f*");
    // Comments are stricter than literals: the tab and bytes above 0x7f are escaped here, while a
    // quoted value keeps them.
    EXPECT_EQ(CommentText("t\tx\r\xe9"), "t\\x09x\\x0d\\xe9");
}

TEST_F(SqlWriterTest, WritesToAFullDiskOrAClosedStreamFail)
{
    // On Linux every write to /dev/full fails with "No space left on device", so a full disk can
    // be tested without filling one.
    cOutputFile full(std::fopen("/dev/full", "w"), "/dev/full");
    bool ok = true;
    // Output is buffered, so the first writes may succeed. The loop goes on until the buffer has
    // to be flushed and stops at the first failure.
    for (int i = 0; i < 1000 && ok; ++i)
        ok = WriteSqlTransaction(full, Sample(false));
    // The error may show in a write or only in Close, and either is enough. Close is reached only
    // when every write passed.
    EXPECT_FALSE(ok && full.Close()) << "a full disk passed for success";
    EXPECT_TRUE(full.Failed());
    EXPECT_NE(full.FailureText().find("Writing /dev/full failed: No space left on device"), std::string::npos)
        << full.FailureText();
    std::FILE* stream = full.Stream();
    if (stream)
        std::fclose(stream);

    // Opening with "w+" makes sure the file exists, since opening a missing file with "r" would
    // give no stream. A stream opened for reading then refuses what is written to it.
    std::FILE* readOnly = std::fopen(File("script.sql").c_str(), "w+");
    std::fclose(readOnly);
    readOnly = std::fopen(File("script.sql").c_str(), "r");
    cOutputFile closed(readOnly, "a stream that cannot be written");
    EXPECT_FALSE(WriteSqlTransaction(closed, Sample(false)) && closed.Close());
    EXPECT_TRUE(closed.Failed());
    std::fclose(readOnly);
}

}  // namespace
}  // namespace report_test
