// The script checker that the fuzz targets and the end-to-end tests run over every SQL
// script the program writes: the forms the program writes pass, and a script with an
// open literal or comment, or a statement smuggled in beside the row statements, does
// not.
#include "support/script_check.h"

#include <gtest/gtest.h>

namespace {

// One transaction with two row statements. The last value holds a line feed followed by go; it is
// written as a concatenation with char(10), so that no line of the script itself reads go in the
// middle of the insert. The doubled quotes around y stand for quotes inside the literal and do not
// close it.
const char kUndo[] = "begin transaction UNDO500_0\n/*trans name: t\tuser: alice*/\n"
                     "delete audit..items\nwhere\nqty = 5\nAND\ndata = 0x0a1b\n"
                     "insert audit..orders\n(id, code, note)\nvalues\n(2, \"x \"\"y\"\"\", \"\" + char(10) + \"go\")\n"
                     "commit transaction\ngo\n\n";

TEST(ScriptCheckTest, TheFormsTheProgramWritesPass)
{
    // Each script is checked by itself under the same rules. In the second, the transaction name
    // carries the escapes \x2a\x2f in place of an asterisk and a slash, which would otherwise end
    // the comment early and leave the user's name outside it. The last script is empty, and that
    // passes too.
    const std::string scripts[] = {
        kUndo,
        std::string(kUndo) + "/* transaction: 480_3 : DATA PARSE ERROR */\n"
                             "/* BAD LOG RECORD: page 500, row 2: the record names row 40 */\n"
                             "/* transaction: 470_1 : NOT WRITTEN, a table name cannot be written as an SQL identifier */\n"
                             "\n/*Unclosed transactions*/\nbegin transaction UNDO470_0\n/*trans name: sp:x\\x2a\\x2f"
                             "\tuser: bob*/\nrollback transaction\ngo\n\n/*End Unclosed transactions*/\n",
        // Saved rows: each statement a batch of its own.
        "delete audit..orders\nwhere id = -3\nAND\nnote = \"tab\there\"\ngo\n"
        "insert audit..orders\n(id, code, note)\nvalues\n(1.5e+10, NULL, \"a\")\ngo\n"
        "insert audit..documents\n(id, body, picture)\nvalues\n(7, 1234 :text ptr, 99 :image ptr)\ngo\n"
        "delete audit..alltypes\nwhere c_num = <NUM>\ngo\n",
        "",
    };
    // Every table that the scripts above name has to be listed here, and audit is the one database
    // they use; a new script on another table needs its name added.
    ScriptRules rules;
    rules.database = "audit";
    rules.tables = {"items", "orders", "documents", "alltypes"};
    for (const std::string& script : scripts)
        EXPECT_EQ(CheckScript(script, rules), std::nullopt) << script;
}

TEST(ScriptCheckTest, OpenLiteralsAndCommentsAndSmuggledStatementsAreFound)
{
    // A script should break one rule only, or the checker may report a different fault from the
    // one the case names.
    const struct {
        std::string script;
        const char* fault;  // the start of the fault's text
    } cases[] = {
        {"begin transaction UNDO1_0\ndelete audit..orders\nwhere\ncode = \"abc\ncommit transaction\ngo\n",
         "a line end inside a literal"},
        {"begin transaction UNDO1_0\ndelete audit..orders\nwhere\ncode = \"abc", "a literal that is not closed"},
        {"begin transaction UNDO1_0\ndelete audit..orders\nwhere\ncode = \"x\"\ndrop table audit..important\n"
         "commit transaction\ngo\n",
         "a statement that no script of the program holds: drop"},
        {"delete audit..orders\nwhere id = 1\ngo\ndrop table db..important\ngo\n",
         "a statement that no script of the program holds: drop"},
        {"delete audit..orders\nwhere id = 1\ngo\n\x01\x02garbage\ngo\n", "a character that no statement"},
        {"begin transaction UNDO1_0\n/*trans name: x*/ drop table t /*\tuser: a*/\nrollback transaction\ngo\n",
         "a statement that no script of the program holds: drop"},
        {"begin transaction UNDO1_0\n/*trans name: x /* y*/\nrollback transaction\ngo\n",
         "a comment that opens another inside it"},
        {"begin transaction UNDO1_0\n/*trans name: x\nrollback transaction\ngo\n", "a comment that is not closed"},
        {"delete audit..orders\nwhere id = 1 */\ngo\n", "a comment end outside a comment"},
        {"delete audit..orders\nwhere code = 'x'\ngo\n", "a single quote outside a literal"},
        {"delete audit..orders\nwhere id = 1 -- and the rest\ngo\n", "a -- comment"},
        {"begin transaction UNDO1_0\ndelete audit..orders\nwhere id = 1\ngo\ncommit transaction\ngo\n",
         "a go line inside a transaction"},
        {"begin transaction UNDO1_0\ndelete audit..orders\nwhere id = 1\n", "a transaction that does not end"},
        {"begin transaction UNDO-1_1\nrollback transaction\ngo\n", "a statement that no script of the program holds: -"},
        {"delete audit..orders\nwhere c_float = nan\ngo\n", "a value expected"},
        {"delete audit..important\nwhere id = 1\ngo\n", "a statement on a table the input does not change"},
        {"delete master..orders\nwhere id = 1\ngo\n", "a statement on another database"},
        {"insert audit..orders\n(id, code)\nvalues\n(1)\ngo\n", "an insert with 1 values for 2 columns"},
        {"delete audit..orders\nwhere id = 1\ndelete audit..orders\nwhere id = 2\ngo\n",
         "a statement after the end of its batch"},
        {"delete audit..orders\nwhere id = 1\ngo\ndelete audit..orders\nwhere id = 2\ngo\n"
         "delete audit..orders\nwhere id = 3\ngo\n",
         "more row statements than the input held row changes"},
    };
    // The limit of two serves the last case, whose three deletes exceed it. The case before it has
    // two deletes in one batch, which is within the limit, so only the batch rule can fault it.
    ScriptRules rules;
    rules.database = "audit";
    rules.tables = {"orders"};
    rules.maxRowStatements = 2;
    for (const auto& c : cases) {
        // The assertion comes before the fault is dereferenced; it leaves the whole test at the
        // first script that passes, so later cases are not run then.
        const std::optional<std::string> fault = CheckScript(c.script, rules);
        ASSERT_TRUE(fault.has_value()) << c.script;
        // Searching backwards from position 0 can match only at the start, so the result is 0 for
        // a fault that begins with the expected text and npos otherwise.
        EXPECT_EQ(fault->rfind(c.fault, 0), 0u) << *fault;
    }
}

}  // namespace
