// Undo scripts at work: a row image that does not decode keeps its transaction out of
// the script (DATA PARSE ERROR), and an undo script loaded into SQLite takes a table's
// rows after the transactions back to the rows before them.
#include "e2e/log/expected_report.h"
#include "e2e/log/image_pages.h"
#include "e2e/log/report_tools.h"
#include "e2e/log/sqlite_script.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <regex>

namespace report_e2e {
namespace {

using nlohmann::json;

// The pointer goes into `truth` itself, so it is good only while that document lives unchanged;
// null when no entry has the name.
const json* CatalogEntry(const json& truth, const std::string& name)
{
    for (const json& e : truth["catalog"])
        if (e["name"] == name)
            return &e;
    return nullptr;
}

// The block of a transaction in a script: from its begin line to its "go" line.
std::string ScriptWithout(std::string script, const json& x, const std::string& replacement)
{
    // The newline ends the search text on purpose: without it the line of transaction 5_1 would
    // also be found in that of 5_12.
    char begin[64];
    std::snprintf(begin, sizeof begin, "begin transaction UNDO%ld_%ld\n", x["xactid"]["page"].get<long>(),
                  x["xactid"]["row"].get<long>());
    // A `find` that starts at npos gives npos again, so a missing begin line needs no test of its
    // own before the second search.
    const std::size_t from = script.find(begin);
    const std::size_t to = script.find("go\n\n", from);
    // The text returned here equals no script, so a wrong id shows up in the caller's comparison
    // instead of passing unnoticed.
    if (from == std::string::npos || to == std::string::npos)
        return "<the transaction is not in the script>";
    // The 4 takes in "go" and its two newlines: with `from` 100 and `to` 180, 84 characters go and
    // the next block follows the replacement directly.
    return script.replace(from, to + 4 - from, replacement);
}

// The damage is done on disk after the ground truth was written, so `expected` still describes the
// sound image; the wanted script is that one with the victim's block exchanged for the error line.
// Both byte orders run, as the length is patched as raw bytes.
TEST(ReportScriptsTest, RowImageThatDoesNotDecodeGivesTheParseErrorLine)
{
    for (const char* order : {"big", "little"}) {
        GeneratedImage image;
        // The search for a victim looks at neither status nor operation: it relies on these
        // options to give it committed transactions without insind records.
        ASSERT_TRUE(Generate(image, {"--seed", "11", "--byte-order", order, "--transactions", "20", "--rows", "2-3",
                                     "--outcomes", "100,0,0,0", "--insind", "0", "--system", "0"}));
        const ExpectedReport expected(image.truth);
        // An insert or delete record of a committed transaction whose row holds a
        // variable column: its row length becomes 2000, beyond any row.
        const json* victim = nullptr;
        const json* change = nullptr;
        for (const json& x : image.truth["transactions"]) {
            for (const json& c : x["changes"]) {
                const json* table = nullptr;
                for (const json& e : image.truth["catalog"])
                    if (e["id"] == c["table_id"])
                        table = &e;
                // Only the first match is kept, though the loops run on. With a minlen of 20 the
                // row must be 23 bytes or longer; a table missing from the catalog is passed over.
                if (!victim && table && c["row_length"].get<int>() > (*table)["minlen"].get<int>() + 2) {
                    victim = &x;
                    change = &c;
                }
            }
        }
        ASSERT_TRUE(victim);
        ImagePages pages(image.image / (image.database + ".db"), std::string(order) == "big");
        Page page = pages.Read((*change)["log_page"].get<int32_t>());
        const int record = pages.Slot(page, (*change)["log_slot"].get<int>());
        // From here on offsets count from the start of the page: record start, then the row image
        // within the record. For a record at 500, an image offset of 40 and a minlen of 20 the
        // length is written at 560.
        const int row = record + image.truth["server"]["row_image_offset"].get<int>();
        int minlen = 0;
        for (const json& e : image.truth["catalog"])
            if (e["id"] == (*change)["table_id"])
                minlen = e["minlen"].get<int>();
        ASSERT_GT(page[static_cast<std::size_t>(row)], 0) << "the row stores variable columns";
        pages.Put2(page, row + minlen, 2000);
        // `page` is a local copy; the change must be written back before the report program is
        // started on the image.
        pages.Write((*change)["log_page"].get<int32_t>(), page);

        // A damaged record does not stop the run: it has an exit status of its own, and the output
        // file is still compared in full, so the other transactions must come out unchanged.
        const RunResult r = image.Report({"--undo", "-o", image.File("undo.sql").string()});
        ASSERT_EQ(r.status, 4) << r.err << "finished, over a damaged record";
        EXPECT_EQ(r.err, "Tessarok: The log has 1 damaged record: the output is finished and marks each of them "
                         "(BAD LOG RECORD, BAD LOG PAGE, DATA PARSE ERROR).\n")
            << "no question outside a log file";
        char line[96];
        std::snprintf(line, sizeof line, "/* transaction: %ld_%ld : DATA PARSE ERROR */\n",
                      (*victim)["xactid"]["page"].get<long>(), (*victim)["xactid"]["row"].get<long>());
        EXPECT_EQ(FirstDifference(Slurp(image.File("undo.sql")),
                                  ScriptWithout(expected.Script(Selection{}, false), *victim, line)),
                  "")
            << order;
    }
}

// SQLite, for the undo script: the rewrite it needs (db..table, double-quoted strings,
// 0x binary literals, the batch lines) and the table of the rows.
class SqliteTable {
public:
    // Columns get no type, so SQLite applies no conversion and the comparisons see the literals as
    // they were written. `expected` has the same columns in the same order, which EXCEPT depends
    // on. The entry is held by reference and must outlive this object.
    explicit SqliteTable(const json& entry) : entry_(entry)
    {
        sqlite3_open(":memory:", &db_);
        std::string columns;
        for (const json& c : entry["columns"])
            columns += (columns.empty() ? "" : ", ") + c["name"].get<std::string>();
        Exec("CREATE TABLE " + Name() + " (" + columns + ")");
        Exec("CREATE TABLE expected (" + columns + ")");
    }
    ~SqliteTable() { sqlite3_close(db_); }

    std::string Name() const { return entry_["name"].get<std::string>(); }

    // Runs any number of statements and stops at the first that fails; those before it stay in
    // effect. The failure is recorded here with the start of the SQL, so callers need only stop on
    // false.
    bool Exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
            return true;
        ADD_FAILURE() << (error ? error : "?") << "\n" << sql.substr(0, 2000);
        sqlite3_free(error);
        return false;
    }
    long Count(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
        // -1 is no possible count, so it marks a statement that did not prepare or gave no row.
        // Finalizing a null statement does nothing.
        long n = -1;
        if (st && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    }

    // The script's T-SQL in SQLite's words.
    static std::string Rewrite(const std::string& tsql, const std::string& database)
    {
        return SqliteScript(tsql, database);
    }

private:
    const json& entry_;
    sqlite3* db_ = nullptr;
};

// One row as an SQLite insert into `table` of the literals the script would write.
std::string InsertRow(const ExpectedReport& expected, const json& tableId, const json& values, const std::string& table,
                      const std::string& database)
{
    const json row = {{"table_id", tableId}, {"values", values}};
    std::string names, literals;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string value = expected.SqlValue(row, i);
        // A column without a literal is left out of both lists, which keeps names and values in
        // step; SQLite then stores NULL for it.
        if (value.empty())
            continue;
        names += (names.empty() ? "" : ", ") + values[i]["column"].get<std::string>();
        literals += (literals.empty() ? "" : ", ") + value;
    }
    // Equal values give equal text, ending in ";\n": the undo test counts rows by this text and
    // splits its list at that ending.
    return SqliteTable::Rewrite("insert into " + table + " (" + names + ") values (" + literals + ");\n", database);

}

// Two tables are compared: one loaded with the rows after the transactions and then put through
// the undo script, and `expected`, worked out from the ground truth as the rows after, plus those
// deleted, minus those inserted.
TEST(ReportScriptsTest, UndoScriptLoadedIntoSqliteRestoresTheRowsBeforeTheTransactions)
{
    GeneratedImage image;
    // One row per transaction is what lets the number of batches be checked against the number of
    // changes further down.
    ASSERT_TRUE(Generate(image, {"--seed", "17", "--transactions", "60", "--rows", "1", "--outcomes", "80,20,0,0",
                                 "--deletes", "0.4", "--insind", "0.2", "--system", "0", "--procs", "0"}));
    const json& truth = image.truth;
    const json* entry = CatalogEntry(truth, "alltypes");
    ASSERT_TRUE(entry);
    const ExpectedReport expected(truth);
    SqliteTable sqlite(*entry);
    const std::string table = sqlite.Name();

    // After the transactions: the table's rows on its data pages at the end.
    std::string after;
    long rowsAfter = 0;
    for (const json& page : truth["data_rows"])
        if (page["table_id"] == (*entry)["id"])
            for (const json& row : page["rows"]) {
                after += InsertRow(expected, (*entry)["id"], row["values"], table, image.database);
                ++rowsAfter;
            }
    ASSERT_TRUE(sqlite.Exec(after));
    // Before them: without what committed transactions inserted, with what they deleted.
    std::string before = after;
    // Counts copies by text, as equal rows can be inserted more than once.
    std::map<std::string, int> inserted;
    long changes = 0, deletes = 0;
    for (const json& x : truth["transactions"]) {
        if (x["status"] != "C")
            continue;
        for (const json& c : x["changes"]) {
            if (c["table_id"] != (*entry)["id"])
                continue;
            ++changes;
            const std::string row = InsertRow(expected, (*entry)["id"], c["values"], table, image.database);
            // A row inserted by one committed transaction and deleted by another is not in
            // `after`: the delete adds one copy, the insert strikes one out, and none is left, as
            // before both.
            if (c["op"] == "delete") {
                ++deletes;
                before += row;
            } else {
                ++inserted[row];
            }
        }
    }
    // Enough of each kind that the script has to both remove rows and put rows back.
    ASSERT_GE(deletes, 3);
    ASSERT_GE(changes - deletes, 3);
    std::string beforeRows;
    for (std::size_t at = 0, next; at < before.size(); at = next) {
        // Each piece was made by InsertRow and ends with this pair, so the search succeeds as long
        // as `at` is inside the text.
        next = before.find(";\n", at) + 2;
        const std::string row = before.substr(at, next - at);
        // Looking up a row that was never inserted creates a zero count, so it is kept. Which of
        // several equal copies is dropped makes no difference.
        if (inserted[row] > 0)
            --inserted[row];
        else
            beforeRows += std::regex_replace(row, std::regex("insert into " + table + " "), "insert into expected ");
    }
    ASSERT_TRUE(sqlite.Exec(beforeRows));

    // The script is limited to the one table whose changes were counted above.
    const RunResult r = image.Report({"--undo", "--tables", "dbo.alltypes", "-o", image.File("undo.sql").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string script = Slurp(image.File("undo.sql"));
    // One batch per transaction; undone from the last to the first.
    std::vector<std::string> batches;
    // The "go" line is left out of the batch, and text after the last one is ignored.
    for (std::size_t at = 0, go; (go = script.find("go\n\n", at)) != std::string::npos; at = go + 4)
        batches.push_back(script.substr(at, go - at));
    ASSERT_EQ(static_cast<long>(batches.size()), changes);
    // The order matters when transactions touch the same row: if one inserted it and a later one
    // deleted it, the row must be put back before the undo of the insert can remove it.
    for (auto b = batches.rbegin(); b != batches.rend(); ++b)
        ASSERT_TRUE(sqlite.Exec(SqliteTable::Rewrite(*b, image.database))) << *b;

    const long rowsBefore = sqlite.Count("SELECT count(*) FROM expected");
    // Were the counts equal, a script that changed nothing could pass the next check.
    EXPECT_NE(rowsBefore, rowsAfter);
    EXPECT_EQ(sqlite.Count("SELECT count(*) FROM " + table), rowsBefore);
    // EXCEPT looks one way and ignores repeats: {a} minus {a, b} is empty, and so is {a, a} minus
    // {a}. Hence both directions and the row count.
    EXPECT_EQ(sqlite.Count("SELECT count(*) FROM (SELECT * FROM " + table + " EXCEPT SELECT * FROM expected)"), 0);
    EXPECT_EQ(sqlite.Count("SELECT count(*) FROM (SELECT * FROM expected EXCEPT SELECT * FROM " + table + ")"), 0);
}

}  // namespace
}  // namespace report_e2e
