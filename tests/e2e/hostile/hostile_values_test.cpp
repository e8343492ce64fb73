// Hostile names and values from a server and its log: quotes, semicolons, "go" lines,
// tabs, line ends, comment ends and bytes outside ASCII in transaction, procedure,
// login, table and column names and in char values (char values that begin, end or are
// made of control bytes, or hold NUL, ESC and BEL, too), and a database name holding a
// double quote.
//
// kCases is the one table of these cases: where the text comes from, its bytes, what
// the program does with it, and the tests that show it. The generator puts every case into one image; the tests
// below run tessarok-report on it and show, for each output, that the case does what
// the table says:
//   ReportsKeepEveryNameAndValueOnItsOwnLine   report file, screen and listing
//   ScriptsWriteValuesAsLiteralsAndRefuseNames undo and redo scripts, refusal messages
//   ScriptStatementsDoOnlyWhatTheyShould        each script statement run in SQLite
//   RecoverAndSaveWriteTheSameForms             one recovered transaction, saved rows
//   PageDisplayShowsNamesOnTheirOwnLine         the page header, heading and log listing
//   DatabaseNameWithAQuoteChangesNoQuery        the -D name
//   ControlBytesAtTheEndsOfValuesInEveryWriter  recovered transactions and saved statements
//   SpreadsheetTextReadsBackWithACsvReader      saved spreadsheet and bulk-copy text
//   DataPageRowsShowEveryValueEscaped           the rows of a data page on display
// NonFiniteFloatsTest, on an image of its own, shows what the writers do with floats that
// are NaN or infinite.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"
#include "e2e/log/sqlite_script.h"
#include "e2e/recover/expected_saves.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>

namespace report_e2e {
namespace {

using nlohmann::json;

enum class Place {
    TransactionName,  // the name of a beginxact record
    ProcName,         // the procedure of a stored-procedure record: the name becomes sp:NAME
    Login,            // syslogins.name: the report's user
    TableName,        // sysobjects.name of a user table (renames "flags")
    ColumnName,       // syscolumns.name (renames documents.title)
    CharValue,        // a char or varchar value of a user table (cut to the column)
    DatabaseName,     // the -D name, which goes into the size query as db_id("NAME")
};

struct HostileCase {
    Place place;
    std::string bytes;
    const char* handling;  // what the program does with it
    const char* shownBy;   // the tests below that show it, by the outputs they read
};

// The tests, by the outputs they read.
constexpr const char* kAll = "ReportsKeepEveryNameAndValueOnItsOwnLine, ScriptsWriteValuesAsLiteralsAndRefuseNames, "
                             "ScriptStatementsDoOnlyWhatTheyShould, RecoverAndSaveWriteTheSameForms";
constexpr const char* kProcs = "ReportsKeepEveryNameAndValueOnItsOwnLine, ScriptsWriteValuesAsLiteralsAndRefuseNames, "
                               "RecoverAndSaveWriteTheSameForms, PageDisplayShowsNamesOnTheirOwnLine";
constexpr const char* kNames = "ReportsKeepEveryNameAndValueOnItsOwnLine, ScriptsWriteValuesAsLiteralsAndRefuseNames, "
                               "RecoverAndSaveWriteTheSameForms, PageDisplayShowsNamesOnTheirOwnLine";

constexpr const char* kWriters = "ReportsKeepEveryNameAndValueOnItsOwnLine, ScriptsWriteValuesAsLiteralsAndRefuseNames, "
                                 "ScriptStatementsDoOnlyWhatTheyShould, ControlBytesAtTheEndsOfValuesInEveryWriter, "
                                 "SpreadsheetTextReadsBackWithACsvReader, DataPageRowsShowEveryValueEscaped";

const std::string kFF(30, '\xff');

// The reports write every name and value with \\, \t, \r, \n and \xNN for control
// bytes (a line or field of a report cannot be forged); scripts write names in comments
// with \xNN for bytes outside printable ASCII and "/" beside "*", values as literals of
// their datatype (quotes doubled, control bytes as char(N)); a table or column name that
// is no plain identifier is never written: its transactions become NOT WRITTEN comment
// lines and the name is reported once on standard error.
const HostileCase kCases[] = {
    {Place::TransactionName, "say \"hi\" it's", "report: as it is; script comment: as it is", kAll},
    {Place::TransactionName, "x; drop table flags", "report: as it is; script comment: as it is", kAll},
    {Place::TransactionName, "a\ngo\nb", "report: a\\ngo\\nb; script comment: a\\x0ago\\x0ab", kAll},
    {Place::TransactionName, "tab\there", "report: tab\\there; script comment: tab\\x09here", kAll},
    {Place::TransactionName, "x\r\nuser: sa", "report: x\\r\\nuser: sa, no forged user line; comment: \\x0d\\x0a",
     kAll},
    {Place::TransactionName, "*/ drop table t /*", "script comment: *\\x2f ... \\x2f*, the comment does not end",
     kAll},
    {Place::TransactionName, kFF, "report: the bytes as they are; script comment: \\xff each", kAll},
    {Place::ProcName, "x'; exec y --", "name sp:x'; exec y --: report and comment as it is", kProcs},
    {Place::ProcName, "pr\noc\tname",
     "report and log page listing: pr\\noc\\tname; script comment: sp:pr\\x0aoc\\x09name", kProcs},
    {Place::Login, "o'neil;\"x\"", "report user: as it is; script comment: as it is", kAll},
    {Place::Login, "eve\nuser: sa", "report user: eve\\nuser: sa; script comment: eve\\x0auser: sa", kAll},
    {Place::Login, kFF, "report user: the bytes; script comment: \\xff each", kAll},
    {Place::TableName, "fl\"ags;\ngo\ndrop table t",
     "scripts: NOT WRITTEN, a table name ..., reported once; report and page header: fl\"ags;\\ngo\\ndrop table t",
     kNames},
    {Place::ColumnName, "ti\ntle", "scripts: NOT WRITTEN, a column name ..., reported once; page heading: ti\\ntle",
     kNames},
    {Place::CharValue, "it's \"quoted\"", "script: \"it's \"\"quoted\"\"\"; report: as it is", kAll},
    {Place::CharValue, "x'); drop table t; --", "script: one literal; report: as it is", kAll},
    {Place::CharValue, "a\ngo\nb", "script: \"a\" + char(10) + \"go\" + char(10) + \"b\"; report: a\\ngo\\nb", kAll},
    {Place::CharValue, "tab\there", "script: the tab inside the literal; report: tab\\there", kAll},
    {Place::CharValue, "cr\rlf\n\x01!", "script: char(13), char(10), char(1); report: cr\\rlf\\n\\x01!", kAll},
    {Place::CharValue, "back\\slash", "script: as it is; report: back\\\\slash", kAll},
    {Place::CharValue, kFF, "script: the bytes inside the literal; report: the bytes", kAll},
    // Values that begin, end or are made of control bytes: no piece of a script's value
    // is an empty literal (the servers read "" as one blank).
    {Place::CharValue, "\r\nlead", "script: char(13) + char(10) + \"lead\"; report: \\r\\nlead", kWriters},
    {Place::CharValue, "tail\x01", "script: \"tail\" + char(1); report: tail\\x01", kWriters},
    {Place::CharValue, "end\n", "varchar script: \"end\" + char(10) (a fixed char drops the line end)", kWriters},
    {Place::CharValue, "\r\n", "varchar script: char(13) + char(10); a fixed char keeps char(13)", kWriters},
    {Place::CharValue, "\x01\x02\x1f", "script: char(1) + char(2) + char(31); report: \\x01\\x02\\x1f", kWriters},
    {Place::CharValue, std::string("A\0BC", 4),
     "kept whole: script \"A\" + char(0) + \"BC\"; report and page display A\\x00BC; prn and bcp the NUL byte",
     kWriters},
    {Place::CharValue, "\x1b[2J\x07ok", "page display and report: \\x1b[2J\\x07ok; script: char(27) + \"[2J\" + ...",
     kWriters},
    {Place::CharValue, "q\"u,o\r\nte", "prn: one quoted field, the quote twice, the line end inside", kWriters},
    {Place::DatabaseName, "testdb\") or db_id(\"master",
     "refused before any query, with its message; the run stops (status 1), nothing written",
     "DatabaseNameWithAQuoteChangesNoQuery"},
    {Place::DatabaseName, "te\"st", "refused before any query, with its message; the run stops (status 1)",
     "DatabaseNameWithAQuoteChangesNoQuery"},
};


std::string Hex(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

std::string Unhex(const std::string& hex)
{
    const std::vector<uint8_t> bytes = FromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

// The generator's options that put every case into the image.
std::vector<std::string> HostileOptions()
{
    std::vector<std::string> o{"--seed", "23", "--transactions", "70", "--rows", "1-3", "--system", "0",
                               "--procs", "0.3", "--outcomes", "70,15,10,5", "--value-chance", "0.6",
                               "--login", "alice:sa", "--login", "bob"};
    for (const HostileCase& c : kCases) {
        switch (c.place) {
        case Place::TransactionName: o.insert(o.end(), {"--name-hex", Hex(c.bytes)}); break;
        case Place::ProcName: o.insert(o.end(), {"--proc-name-hex", Hex(c.bytes)}); break;
        case Place::Login: o.insert(o.end(), {"--login-hex", Hex(c.bytes)}); break;
        case Place::TableName: o.insert(o.end(), {"--table-name-hex", "flags=" + Hex(c.bytes)}); break;
        case Place::ColumnName: o.insert(o.end(), {"--column-name-hex", "documents.title=" + Hex(c.bytes)}); break;
        case Place::CharValue: o.insert(o.end(), {"--value-hex", Hex(c.bytes)}); break;
        case Place::DatabaseName: break;  // the image's database keeps its name; the run asks for this one
        }
    }
    return o;
}

class HostileValuesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        image_ = std::make_unique<GeneratedImage>();
        ok_ = Generate(*image_, HostileOptions());
    }
    static void TearDownTestSuite()
    {
        image_.reset();
    }
    void SetUp() override { ASSERT_TRUE(ok_); }

    static const json& Truth() { return image_->truth; }

    // The ground truth holds the case: the generator did put it into the image.
    static bool InImage(const HostileCase& c)
    {
        for (const json& x : Truth()["transactions"]) {
            if (c.place == Place::TransactionName && Unhex(x["name_hex"]) == c.bytes && !x["changes"].empty())
                return true;
            if (c.place == Place::ProcName && Unhex(x["name_hex"]) == "sp:" + c.bytes && !x["changes"].empty())
                return true;
            if (c.place == Place::Login && x["login_hex"].is_string() && Unhex(x["login_hex"]) == c.bytes)
                return true;
            for (const json& ch : x["changes"]) {
                if (c.place == Place::TableName && Unhex(ch["table_hex"]) == c.bytes)
                    return true;
                for (const json& v : ch["values"]) {
                    if (c.place == Place::ColumnName && Unhex(v["column_hex"]) == c.bytes && !v["null"])
                        return true;
                    // A value cut to its column holds at least the case's first 4 bytes.
                    if (c.place == Place::CharValue && !v["null"] && v["type"] == 47 &&
                        Unhex(v["hex"]).rfind(c.bytes.substr(0, 4), 0) == 0)
                        return true;
                }
            }
        }
        return false;
    }

    static std::unique_ptr<GeneratedImage> image_;
    static bool ok_;
};
std::unique_ptr<GeneratedImage> HostileValuesTest::image_;
bool HostileValuesTest::ok_ = false;

std::string CaseName(const HostileCase& c)
{
    static const char* const places[] = {"transaction name", "procedure name", "login",        "table name",
                                         "column name",      "char value",     "database name"};
    std::string shown;
    for (unsigned char ch : c.bytes)
        shown += ch >= 0x20 && ch < 0x7f ? std::string(1, static_cast<char>(ch)) : "\\x" + Hex(std::string(1, ch));
    return std::string(places[static_cast<int>(c.place)]) + " " + shown + ": " + c.handling + " (" + c.shownBy + ")";
}

TEST_F(HostileValuesTest, EveryCaseIsInTheImage)
{
    for (const HostileCase& c : kCases) {
        if (c.place == Place::DatabaseName)
            continue;  // not in the image: the run asks for it
        EXPECT_TRUE(InImage(c)) << CaseName(c);
    }
}

TEST_F(HostileValuesTest, ReportsKeepEveryNameAndValueOnItsOwnLine)
{
    const ExpectedReport expected(Truth());
    Selection all;
    all.all = true;
    const RunResult file = image_->Report({"--report", "--all", "-o", image_->File("audit.rpt").string()});
    ASSERT_EQ(file.status, 0) << file.err;
    const std::string report = Slurp(image_->File("audit.rpt"));
    EXPECT_EQ(FirstDifference(report, expected.ReportFile(all)), "");
    const RunResult screen = image_->Report({"--screen", "--all"});
    ASSERT_EQ(screen.status, 0) << screen.err;
    EXPECT_EQ(FirstDifference(screen.out, expected.Screen(all)), "");

    // Each transaction's block has its seven lines, whatever its name and user hold.
    std::size_t users = 0;
    for (std::size_t at = 0; (at = report.find("\nuser: ", at)) != std::string::npos; ++at)
        ++users;
    EXPECT_EQ(users, expected.Choose(all).ended.size() + expected.Choose(all).open.size());
    EXPECT_EQ(report.find("\nuser: sa\\"), std::string::npos);

    // The log listing shows the names the same way.
    const RunResult listing = image_->Report({"--syslogs"});
    ASSERT_EQ(listing.status, 0) << listing.err;
    for (const HostileCase& c : kCases) {
        if (c.place != Place::TransactionName || c.bytes.find_first_of("\t\r\n") == std::string::npos)
            continue;
        EXPECT_EQ(listing.out.find(c.bytes), std::string::npos) << CaseName(c);
        std::string shown = c.bytes;
        shown = std::regex_replace(shown, std::regex("\t"), "\\t");
        shown = std::regex_replace(shown, std::regex("\r"), "\\r");
        shown = std::regex_replace(shown, std::regex("\n"), "\\n");
        EXPECT_NE(listing.out.find(shown), std::string::npos) << CaseName(c);
    }
}

TEST_F(HostileValuesTest, ScriptsWriteValuesAsLiteralsAndRefuseNames)
{
    const ExpectedReport expected(Truth());
    Selection all;
    all.all = true;
    for (bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        const RunResult r = image_->Report({redo ? "--redo" : "--undo", "--all", "-o", image_->File("s.sql").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(FirstDifference(Slurp(image_->File("s.sql")), expected.Script(all, redo)), "");
        // Each refused name once, shown with \xNN for what is not printable.
        EXPECT_EQ(r.err,
                  "Tessarok Error: The table name fl\"ags;\\x0ago\\x0adrop table t cannot be written safely as an SQL "
                  "identifier.\nThe statements that need it are written as comment lines.\n"
                  "Tessarok Error: The column name ti\\x0atle cannot be written safely as an SQL identifier.\n"
                  "The statements that need it are written as comment lines.\n")
            << "order of first use may differ: " << r.err;
    }
}

// SQLite in place of the server: the script in SQLite's words, every statement prepared
// on its own with an authorizer that records what it would do.
class ScriptRunner {
public:
    ScriptRunner(const json& truth, std::string database) : database_(std::move(database))
    {
        sqlite3_open(":memory:", &db_);
        for (const json& e : truth["catalog"]) {
            if (e["system"].get<bool>() || !Plain(e["name"]))
                continue;
            std::string columns;
            for (const json& c : e["columns"])
                if (Plain(c["name"]))
                    columns += (columns.empty() ? "" : ", ") + c["name"].get<std::string>();
            sqlite3_exec(db_, ("CREATE TABLE " + e["name"].get<std::string>() + " (" + columns + ")").c_str(), nullptr,
                         nullptr, nullptr);
            tables_.insert(e["name"].get<std::string>());
        }
        sqlite3_set_authorizer(db_, &ScriptRunner::Authorize, this);
    }
    ~ScriptRunner() { sqlite3_close(db_); }

    static bool Plain(const json& name) { return name.is_string() && std::regex_match(name.get<std::string>(), std::regex("[A-Za-z_][A-Za-z0-9_]*")); }

    struct Statement {
        std::string kind;   // INSERT, DELETE, BEGIN, COMMIT, ROLLBACK
        std::string table;  // of an insert or delete
        std::vector<std::string> row;  // the row an insert wrote, column by column (text bytes)
    };

    // Runs the script; false (with the failures added) when a statement does anything
    // else than begin, commit or roll back, or insert into or delete from a table of the
    // catalog reading only that table's columns and calling only char().
    bool Run(const std::string& tsql, std::vector<Statement>& done)
    {
        const std::string sql = SqliteScript(tsql, database_);
        const char* at = sql.c_str();
        while (*at) {
            sqlite3_stmt* st = nullptr;
            const char* tail = nullptr;
            actions_.clear();
            if (sqlite3_prepare_v2(db_, at, -1, &st, &tail) != SQLITE_OK) {
                ADD_FAILURE() << sqlite3_errmsg(db_) << " in\n" << std::string(at).substr(0, 400);
                return false;
            }
            at = tail;
            if (!st)
                continue;
            Statement s;
            for (const auto& [code, a] : actions_) {
                if (code == SQLITE_INSERT || code == SQLITE_DELETE) {
                    if (!s.kind.empty() || !tables_.count(a)) {
                        ADD_FAILURE() << "a second change or an unknown table " << a << ": " << sqlite3_sql(st);
                        return false;
                    }
                    s.kind = code == SQLITE_INSERT ? "INSERT" : "DELETE";
                    s.table = a;
                } else if (code == SQLITE_TRANSACTION) {
                    s.kind = a;
                } else if (code == SQLITE_READ) {
                    if (!tables_.count(a)) {
                        ADD_FAILURE() << "reads " << a << ": " << sqlite3_sql(st);
                        return false;
                    }
                } else if (code != SQLITE_FUNCTION || a != "char") {
                    ADD_FAILURE() << "action " << code << " " << a << ": " << sqlite3_sql(st);
                    return false;
                }
            }
            const int rc = sqlite3_step(st);
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE) {
                ADD_FAILURE() << sqlite3_errmsg(db_);
                return false;
            }
            if (s.kind == "INSERT")
                s.row = Row(s.table, sqlite3_last_insert_rowid(db_));
            if (s.kind.empty()) {
                ADD_FAILURE() << "a statement that does nothing";
                return false;
            }
            done.push_back(std::move(s));
        }
        return true;
    }

private:
    static int Authorize(void* self, int code, const char* a, const char* b, const char*, const char*)
    {
        auto* runner = static_cast<ScriptRunner*>(self);
        const char* subject = code == SQLITE_FUNCTION ? b : a;  // a function's name comes second
        runner->actions_.emplace_back(code, subject ? subject : "");
        return SQLITE_OK;
    }

    std::vector<std::string> Row(const std::string& table, sqlite3_int64 rowid)
    {
        sqlite3_set_authorizer(db_, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, ("SELECT * FROM " + table + " WHERE rowid = " + std::to_string(rowid)).c_str(), -1,
                           &st, nullptr);
        std::vector<std::string> row;
        if (st && sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(st, i));
                row.emplace_back(text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : "");
            }
        sqlite3_finalize(st);
        sqlite3_set_authorizer(db_, &ScriptRunner::Authorize, this);
        return row;
    }

    sqlite3* db_ = nullptr;
    std::string database_;
    std::set<std::string> tables_;
    std::vector<std::pair<int, std::string>> actions_;
};

// The statements a script must hold, from the ground truth: for each written
// transaction its begin, the insert or delete of each change, its end.
std::vector<ScriptRunner::Statement> ExpectedStatements(const ExpectedReport& expected, bool redo)
{
    Selection all;
    all.all = true;
    const ExpectedReport::Chosen chosen = expected.Choose(all);
    std::vector<const json*> xacts = chosen.ended;
    xacts.insert(xacts.end(), chosen.open.begin(), chosen.open.end());
    std::vector<ScriptRunner::Statement> out;
    for (const json* x : xacts) {
        if (expected.TransactionScript(*x, redo).rfind("/* transaction:", 0) == 0)
            continue;  // NOT WRITTEN
        out.push_back({"BEGIN", "", {}});
        // Table by table in the order they were first touched, each table's rows in log
        // order (redo); undo reverses both.
        std::vector<int64_t> order;
        for (const json& c : (*x)["changes"])
            if (std::find(order.begin(), order.end(), c["table_id"].get<int64_t>()) == order.end())
                order.push_back(c["table_id"].get<int64_t>());
        std::vector<const json*> changes;
        for (int64_t t : order)
            for (const json& c : (*x)["changes"])
                if (c["table_id"].get<int64_t>() == t)
                    changes.push_back(&c);
        if (!redo)
            std::reverse(changes.begin(), changes.end());
        for (const json* c : changes) {
            const bool insert = ((*c)["op"] != "delete") == redo;
            ScriptRunner::Statement s{insert ? "INSERT" : "DELETE", (*c)["table"].get<std::string>(), {}};
            if (insert)
                for (std::size_t i = 0; i < (*c)["values"].size(); ++i)
                    s.row.push_back(expected.RawValue(*c, i));
            out.push_back(std::move(s));
        }
        out.push_back({(*x)["status"] == "C" ? "COMMIT" : "ROLLBACK", "", {}});
    }
    return out;
}

TEST_F(HostileValuesTest, ScriptStatementsDoOnlyWhatTheyShould)
{
    const ExpectedReport expected(Truth());
    for (bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        const RunResult r = image_->Report({redo ? "--redo" : "--undo", "--all", "-o", image_->File("s.sql").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        ScriptRunner sqlite(Truth(), image_->database);
        std::vector<ScriptRunner::Statement> done;
        ASSERT_TRUE(sqlite.Run(Slurp(image_->File("s.sql")), done));
        const std::vector<ScriptRunner::Statement> want = ExpectedStatements(expected, redo);
        ASSERT_EQ(done.size(), want.size());
        std::size_t hostileRows = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(done[i].kind, want[i].kind) << "statement " << i;
            EXPECT_EQ(done[i].table, want[i].table) << "statement " << i;
            if (want[i].kind != "INSERT")
                continue;
            // Every char value arrived whole: the literal is the value, nothing more.
            const json* entry = nullptr;
            for (const json& e : Truth()["catalog"])
                if (e["name"] == want[i].table)
                    entry = &e;
            ASSERT_TRUE(entry);
            ASSERT_EQ(done[i].row.size(), want[i].row.size());
            for (std::size_t k = 0; k < want[i].row.size(); ++k) {
                if ((*entry)["columns"][k]["rendered_type"] != 47)
                    continue;
                EXPECT_EQ(done[i].row[k], want[i].row[k]) << "statement " << i << " column " << k;
                hostileRows += want[i].row[k].find_first_of("\"';\t\r\n\xff") != std::string::npos;
            }
        }
        EXPECT_GE(hostileRows, 5u) << "the script holds few hostile values";
    }
}

TEST_F(HostileValuesTest, RecoverAndSaveWriteTheSameForms)
{
    const ExpectedReport expected(Truth());
    // A committed transaction with a hostile name and one with a renamed table.
    const json* named = nullptr;
    const json* refused = nullptr;
    for (const json& x : Truth()["transactions"]) {
        if (x["status"] != "C" || x["changes"].empty())
            continue;
        const std::string name = Unhex(x["name_hex"]);
        const bool plainTables = expected.TransactionScript(x, false).rfind("/*", 0) != 0;
        if (!named && plainTables && name.find('\n') != std::string::npos)
            named = &x;
        if (!refused && !plainTables)
            refused = &x;
    }
    ASSERT_TRUE(named && refused);
    for (const json* x : {named, refused}) {
        const std::string at = std::to_string((*x)["xactid"]["page"].get<long>()) + "," +
                               std::to_string((*x)["xactid"]["row"].get<long>());
        for (const char* output : {"--undo", "--redo", "--report"}) {
            SCOPED_TRACE(at + " " + output);
            const RunResult r = image_->Report({"--recover", at, output, "-o", image_->File("one.out").string()});
            const std::string got = Slurp(image_->File("one.out"));
            if (std::string(output) == "--report")
                EXPECT_EQ(FirstDifference(got, expected.TransactionFile(*x, true)), "");
            else
                EXPECT_EQ(FirstDifference(got, expected.TransactionScript(*x, std::string(output) == "--redo")), "");
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }

    // Saved rows of the table with hostile values: insert statements that SQLite runs
    // and whose char values are the rows' values.
    const RunResult save = image_->Report({"--save", "alltypes", "--redo", "-o", image_->File("rows.sql").string()});
    ASSERT_EQ(save.status, 0) << save.err;
    ScriptRunner sqlite(Truth(), image_->database);
    std::vector<ScriptRunner::Statement> done;
    ASSERT_TRUE(sqlite.Run(Slurp(image_->File("rows.sql")), done));
    std::vector<std::vector<std::string>> want;
    std::vector<bool> isChar;
    for (const json& page : Truth()["data_rows"])
        if (page["table"] == "alltypes")
            for (const json& row : page["rows"]) {
                const json change = {{"table_id", page["table_id"]}, {"values", row["values"]}};
                std::vector<std::string> values;
                isChar.clear();
                for (std::size_t i = 0; i < row["values"].size(); ++i) {
                    values.push_back(expected.RawValue(change, i));
                    isChar.push_back(row["values"][i]["type"] == 47);
                }
                want.push_back(values);
            }
    ASSERT_EQ(done.size(), want.size());
    std::size_t hostile = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(done[i].kind, "INSERT");
        ASSERT_EQ(done[i].row.size(), want[i].size());
        for (std::size_t k = 0; k < want[i].size(); ++k) {
            if (!isChar[k])
                continue;
            EXPECT_EQ(done[i].row[k], want[i][k]) << "row " << i << " column " << k;
            hostile += want[i][k].find_first_of("\"';\t\r\n\xff") != std::string::npos;
        }
    }
    EXPECT_GE(hostile, 3u);
}

// The shapes of a char value that matter to a script: it begins with a control byte,
// ends with one, or is made of them only (a tab is no control byte here: it stays
// inside a literal).
enum Shape { kBegins = 1, kEnds = 2, kOnlyControl = 4 };
int ShapeOf(const std::string& value)
{
    const auto control = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7f;
    };
    if (value.empty())
        return 0;
    if (std::all_of(value.begin(), value.end(), control))
        return kOnlyControl;
    return (control(value.front()) ? kBegins : 0) | (control(value.back()) ? kEnds : 0);
}

// Char values that begin or end with a control byte, or are made only of them, in the
// three writers: the report pass's scripts (whole in ScriptsWriteValuesAsLiteralsAndRefuseNames;
// run in SQLite, which reads "" as the servers do, in ScriptStatementsDoOnlyWhatTheyShould),
// here a recovered transaction and a table saved as delete and insert statements.
TEST_F(HostileValuesTest, ControlBytesAtTheEndsOfValuesInEveryWriter)
{
    const ExpectedReport expected(Truth());
    const ExpectedSaves saves(Truth(), expected);

    // Committed transactions that write such values, one for each shape met first.
    int logShapes = 0;
    std::vector<const json*> recovered;
    for (const json& x : Truth()["transactions"]) {
        if (x["status"] != "C" || expected.TransactionScript(x, false).rfind("/*", 0) == 0)
            continue;
        int shapes = 0;
        for (const json& c : x["changes"])
            for (std::size_t i = 0; i < c["values"].size(); ++i)
                if (c["values"][i]["type"] == 47)
                    shapes |= ShapeOf(expected.RawValue(c, i));
        if (shapes & ~logShapes)
            recovered.push_back(&x);
        logShapes |= shapes;
    }
    EXPECT_EQ(logShapes, kBegins | kEnds | kOnlyControl) << "the log lacks a shape of value";
    for (const json* x : recovered) {
        const std::string at = std::to_string((*x)["xactid"]["page"].get<long>()) + "," +
                               std::to_string((*x)["xactid"]["row"].get<long>());
        for (bool redo : {false, true}) {
            SCOPED_TRACE(at + (redo ? " redo" : " undo"));
            const RunResult r =
                image_->Report({"--recover", at, redo ? "--redo" : "--undo", "-o", image_->File("one.sql").string()});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(FirstDifference(Slurp(image_->File("one.sql")), expected.TransactionScript(*x, redo)), "");
        }
    }

    int rowShapes = 0;
    for (const json* page : saves.Pages("alltypes"))
        for (const json& row : saves.Rows(*page))
            for (std::size_t i = 0; i < row["values"].size(); ++i)
                if (row["values"][i]["type"] == 47)
                    rowShapes |= ShapeOf(expected.RawValue(row, i));
    EXPECT_EQ(rowShapes, kBegins | kEnds | kOnlyControl) << "the saved rows lack a shape of value";
    for (const auto& [option, layout] : {std::pair{"--undo", SaveLayout::Delete}, std::pair{"--redo", SaveLayout::Insert}}) {
        SCOPED_TRACE(option);
        const RunResult r = image_->Report({"--save", "alltypes", option, "-o", image_->File("rows.sql").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(FirstDifference(Slurp(image_->File("rows.sql")), saves.Table("alltypes", layout)), "");
    }
}

// Spreadsheet text read back by Python's csv module (skipinitialspace for the ", "
// separator) gives the rows and values of the ground truth, values with quotes, commas,
// CR, LF and NUL among them; bulk-copy text keeps every byte, a NUL too.
TEST_F(HostileValuesTest, SpreadsheetTextReadsBackWithACsvReader)
{
    const ExpectedReport expected(Truth());
    const ExpectedSaves saves(Truth(), expected);
    const RunResult prn = image_->Report({"--save", "alltypes", "--prn", "-o", image_->File("rows.prn").string()});
    ASSERT_EQ(prn.status, 0) << prn.err;
    EXPECT_EQ(FirstDifference(Slurp(image_->File("rows.prn")), saves.Table("alltypes", SaveLayout::Prn)), "");
    const RunResult bcp = image_->Report({"--save", "alltypes", "--bcp", "-o", image_->File("rows.bcp").string()});
    ASSERT_EQ(bcp.status, 0) << bcp.err;
    EXPECT_EQ(FirstDifference(Slurp(image_->File("rows.bcp")), saves.Table("alltypes", SaveLayout::Bcp)), "");

    // The reader's rows, each field as hexadecimal text, one row a line.
    const std::filesystem::path script = image_->File("read.py"), out = image_->File("read.out");
    std::ofstream(script) << "import csv, sys\n"
                             "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
                             "    for row in csv.reader(f, skipinitialspace=True):\n"
                             "        print(' '.join(field.encode('latin-1').hex() or '-' for field in row))\n";
    const std::string command = "python3 " + script.string() + " " + image_->File("rows.prn").string() + " > " +
                                out.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::string want;
    std::size_t special = 0;
    for (const json* page : saves.Pages("alltypes")) {
        for (const json& row : saves.Rows(*page)) {
            std::vector<std::string> fields;
            for (std::size_t i = 0; i < row["values"].size(); ++i) {
                const std::string raw = expected.RawValue(row, i);
                const bool binary = row["values"][i]["type"] == 45 && !raw.empty();
                const std::string cell = binary ? "0x" + raw : raw;
                fields.push_back(cell.empty() ? "-" : Hex(cell));
                special += cell.find_first_of(std::string("\",\r\n\0", 5)) != std::string::npos;
            }
            want += Join(fields, " ") + "\n";
        }
    }
    EXPECT_EQ(Slurp(out), want);
    EXPECT_GE(special, 5u) << "few values with quotes, commas, line ends or NUL";
}

// The page display of a data page shows each value escaped as the listings do: a
// backslash, ESC, BEL and NUL cannot reach a terminal raw, and no value adds a line.
TEST_F(HostileValuesTest, DataPageRowsShowEveryValueEscaped)
{
    const ExpectedReport expected(Truth());
    const ExpectedSaves saves(Truth(), expected);
    std::size_t escaped = 0;
    for (const json* page : saves.Pages("alltypes")) {
        const long n = (*page)["page"].get<long>();
        const RunResult r = image_->Report({"--page", std::to_string(n)});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < r.out.size();) {
            const std::size_t end = r.out.find('\n', at);
            lines.push_back(r.out.substr(at, end - at));
            at = end == std::string::npos ? r.out.size() : end + 1;
        }
        const std::vector<json> rows = saves.Rows(*page);
        ASSERT_EQ(lines.size(), 3 + rows.size()) << "page " << n << "\n" << r.out;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(lines[3 + i], expected.ReportRow(rows[i])) << "page " << n << " row " << i;
            escaped += lines[3 + i].find('\\') != std::string::npos;
        }
        for (unsigned char c : r.out)
            EXPECT_TRUE(c == '\n' || c == '\t' || c >= 0x20) << "page " << n << ": a raw control byte " << int(c);
    }
    EXPECT_GE(escaped, 3u);
}

// The page display: the header names the page's table, a data page's listing heads its
// rows with the column names, a log page's listing shows procedure names; a name
// holding a line end or a tab stays on its line and in its field.
TEST_F(HostileValuesTest, PageDisplayShowsNamesOnTheirOwnLine)
{
    for (const HostileCase& c : kCases) {
        if (c.place != Place::ProcName || c.bytes.find_first_of("\t\n") == std::string::npos)
            continue;
        SCOPED_TRACE(CaseName(c));
        const json* x = nullptr;
        for (const json& t : Truth()["transactions"])
            if (Unhex(t["name_hex"]) == "sp:" + c.bytes && t["proc_record"].is_object())
                x = &t;
        ASSERT_TRUE(x);
        const RunResult r = image_->Report({"--page", std::to_string((*x)["proc_record"]["page"].get<long>())});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find(c.bytes), std::string::npos);
        std::string shown = std::regex_replace(c.bytes, std::regex("\n"), "\\n");
        shown = std::regex_replace(shown, std::regex("\t"), "\\t");
        EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
    }
    for (const HostileCase& c : kCases) {
        if (c.place != Place::TableName && c.place != Place::ColumnName)
            continue;
        SCOPED_TRACE(CaseName(c));
        const json* entry = nullptr;
        for (const json& e : Truth()["catalog"]) {
            if (c.place == Place::TableName && Unhex(e["name_hex"]) == c.bytes)
                entry = &e;
            for (const json& col : e["columns"])
                if (c.place == Place::ColumnName && Unhex(col["name_hex"]) == c.bytes)
                    entry = &e;
        }
        ASSERT_TRUE(entry);
        const RunResult r = image_->Report({"--page", std::to_string((*entry)["first"].get<long>())});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find(c.bytes), std::string::npos) << r.out;
        std::string shown = std::regex_replace(c.bytes, std::regex("\n"), "\\n");
        if (c.place == Place::TableName)
            EXPECT_NE(r.out.find("." + shown + " "), std::string::npos) << r.out;
        else
            EXPECT_NE(r.out.find("\t" + shown + "\t"), std::string::npos) << r.out;
    }
}

TEST_F(HostileValuesTest, DatabaseNameWithAQuoteChangesNoQuery)
{
    // A name that would close the quoted text of db_id("%s") and add a condition is
    // refused before any query; Connect then stays on master, and the tool stops rather
    // than report master's log for the database asked for. A name the server does not
    // hold ends the same way.
    struct Case {
        std::string name;
        bool refused;  // the name's own message comes first
    };
    std::vector<Case> cases;
    for (const HostileCase& c : kCases)
        if (c.place == Place::DatabaseName)
            cases.push_back({c.bytes, true});
    cases.push_back({"nosuchdb", false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratedImage other;
        other.image = image_->image;
        other.database = c.name;
        const RunResult r = other.Report({"--report", "-o", other.File("never.rpt").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, (c.refused ? "Tessarok Error: The database name " + c.name +
                                          " cannot be used: a database name holds 1 to 30 letters, digits and the "
                                          "characters _ @ # $.\n"
                                    : std::string()) +
                             "Tessarok Error: The database " + c.name + " is not in use: the run stops.\n");
        EXPECT_FALSE(std::filesystem::exists(other.File("never.rpt")));
    }
}

// Floats that are not finite (the generator's --float-special): the library writes them
// as nan, inf and -inf, which are no SQL numbers (a bare word is read as a column name).
// Every transaction or saved row that needs one is a NOT WRITTEN comment line, the
// message names the value, its column and its row, and the reports show the library's
// text.
class NonFiniteFloatsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        image_ = std::make_unique<GeneratedImage>();
        ok_ = Generate(*image_, {"--seed", "31", "--transactions", "40", "--rows", "1-3", "--system", "0",
                                 "--float-special", "0.3"});
    }
    static void TearDownTestSuite()
    {
        image_.reset();
    }
    void SetUp() override { ASSERT_TRUE(ok_); }

    static const json& Truth() { return image_->truth; }

    // The messages of a run, each checked against the ground truth: the row named holds
    // the value in that column. Their count; a failure for any other text.
    static int CheckMessages(const std::string& err, const ExpectedReport& expected)
    {
        static const std::regex message(
            "Tessarok Error: The value (\\S+) of column (\\w+) of (\\w+) \\((a row of transaction (\\d+), (\\d+)|row "
            "(\\d+) of page (\\d+))\\) cannot be written safely as an SQL literal\\.\n"
            "The statements that need it are written as comment lines\\.\n");
        int count = 0;
        std::size_t matched = 0;
        for (auto m = std::sregex_iterator(err.begin(), err.end(), message); m != std::sregex_iterator(); ++m) {
            ++count;
            matched += static_cast<std::size_t>(m->length());
            const std::string value = (*m)[1], column = (*m)[2], table = (*m)[3];
            // A change or data row of the table holding the value in the column.
            const auto holds = [&](const json& row) {
                if (row["table"] != table)
                    return false;
                for (std::size_t i = 0; i < row["values"].size(); ++i)
                    if (expected.Column(row, i)["name"] == column && expected.RawValue(row, i) == value)
                        return true;
                return false;
            };
            bool found = false;
            if ((*m)[5].matched) {
                for (const json& x : Truth()["transactions"])
                    if (x["xactid"]["page"] == std::stol((*m)[5]) && x["xactid"]["row"] == std::stol((*m)[6]))
                        for (const json& c : x["changes"])
                            found = found || holds(c);
            } else {
                for (const json& page : Truth()["data_rows"])
                    if (page["page"] == std::stol((*m)[8]))
                        for (const json& row : page["rows"])
                            if (row["slot"] == std::stol((*m)[7]))
                                found = found || holds(ExpectedSaves::DataRow(page, row));
            }
            EXPECT_TRUE(found) << m->str();
        }
        EXPECT_EQ(matched, err.size()) << err;
        return count;
    }

    static std::unique_ptr<GeneratedImage> image_;
    static bool ok_;
};
std::unique_ptr<GeneratedImage> NonFiniteFloatsTest::image_;
bool NonFiniteFloatsTest::ok_ = false;

TEST_F(NonFiniteFloatsTest, ScriptsRecoveryAndSavesWriteCommentsAndNameTheRow)
{
    const ExpectedReport expected(Truth());
    const ExpectedSaves saves(Truth(), expected);
    Selection all;
    all.all = true;
    const std::string refused = "NOT WRITTEN, a value cannot be written as an SQL literal */\n";
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
            ++n;
        return n;
    };

    for (bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        const RunResult r = image_->Report({redo ? "--redo" : "--undo", "--all", "-o", image_->File("s.sql").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string script = Slurp(image_->File("s.sql"));
        EXPECT_EQ(FirstDifference(script, expected.Script(all, redo)), "");
        EXPECT_GE(count(script, refused), 3u);
        EXPECT_GE(CheckMessages(r.err, expected), 1);
        for (const char* word : {"nan", "inf"})
            EXPECT_EQ(script.find(word), std::string::npos) << word;
    }

    // One refused transaction alone.
    const json* x = nullptr;
    for (const json& t : Truth()["transactions"])
        if (!x && t["status"] == "C" && expected.TransactionScript(t, false).find(refused) != std::string::npos)
            x = &t;
    ASSERT_TRUE(x);
    const RunResult one = image_->Report({"--recover",
                                          std::to_string((*x)["xactid"]["page"].get<long>()) + "," +
                                              std::to_string((*x)["xactid"]["row"].get<long>()),
                                          "-o", image_->File("one.sql").string()});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(Slurp(image_->File("one.sql")), expected.TransactionScript(*x, false));
    EXPECT_EQ(CheckMessages(one.err, expected), 1);

    for (const auto& [option, layout] : {std::pair{"--undo", SaveLayout::Delete}, std::pair{"--redo", SaveLayout::Insert}}) {
        SCOPED_TRACE(option);
        const RunResult r = image_->Report({"--save", "alltypes", option, "-o", image_->File("rows.sql").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string rows = Slurp(image_->File("rows.sql"));
        EXPECT_EQ(FirstDifference(rows, saves.Table("alltypes", layout)), "");
        EXPECT_GE(count(rows, "/* row " + refused), 3u);
        EXPECT_GE(CheckMessages(r.err, expected), 1);
    }
}

TEST_F(NonFiniteFloatsTest, ReportsShowTheLibrarysText)
{
    const ExpectedReport expected(Truth());
    Selection all;
    all.all = true;
    const RunResult r = image_->Report({"--report", "--all", "-o", image_->File("audit.rpt").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string report = Slurp(image_->File("audit.rpt"));
    EXPECT_EQ(FirstDifference(report, expected.ReportFile(all)), "");
    EXPECT_NE(report.find("\tnan"), std::string::npos);
    EXPECT_NE(report.find("\t-inf"), std::string::npos);
}

}  // namespace
}  // namespace report_e2e
