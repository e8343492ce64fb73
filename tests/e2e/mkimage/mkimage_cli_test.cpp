// tessarok-mkimage as a program: its command line, its exit codes, a password file, and
// the demo image that the build writes.
#include "support/sqlite_image.h"
#include "support/sqlite_rows.h"
#include "support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Status is the exit code, or -1 when the run did not end by a normal exit.
struct RunResult {
    int status;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a missing output shows up only in the
// checks made on the text.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes one shell word of any text. Inside single quotes the shell leaves everything alone but the
// single quote itself, which is written by closing the quotes, escaping one and opening them
// again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string In(const TempDir& dir, const std::string& name) { return (dir.path() / name).string(); }

// Runs the program through the shell and waits for it. Its two output streams go to out.txt and
// err.txt in dir, which each run overwrites, so they are read into the result before returning.
// Arguments are quoted one by one and reach the program unchanged, even blanks, semicolons or an
// empty string.
RunResult Mkimage(const std::vector<std::string>& args, const TempDir& dir) {
    // Without the variable the program is looked for in the current directory.
    const char* bin = std::getenv("TESSAROK_BIN_DIR");
    std::string cmd = Quote(std::string(bin ? bin : ".") + "/tessarok-mkimage");
    for (const auto& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(In(dir, "out.txt")) + " 2>" + Quote(In(dir, "err.txt"));
    int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(In(dir, "out.txt")), Slurp(In(dir, "err.txt"))};
}

TEST(MkimageCli, HelpAndUsageErrors) {
    TempDir dir;
    RunResult help = Mkimage({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: tessarok-mkimage --out DIR"), std::string::npos);
    EXPECT_NE(help.out.find("--dump-copies"), std::string::npos);

    // A command line that must be refused, and a part of the message that must appear on standard
    // error.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each case breaks one rule in an otherwise acceptable command line: a range that runs
    // backwards (5-2), a share above 1, a day that February lacks, an odd number of hex digits
    // (610), a name without its = part. The 62 digits after flags= stand for 31 bytes. The last
    // case is about two options together: decimal is a known kind but does not go with version
    // 492.
    const Case cases[] = {
        {{"--out", In(dir, "x"), "--bogus"}, "unknown option --bogus"},
        {{"--transactions", "5"}, "--out DIR is required"},
        {{"--out", In(dir, "x"), "--version", "eleven"}, "invalid or missing value for --version"},
        {{"--out", In(dir, "x"), "--rows", "5-2"}, "invalid or missing value for --rows"},
        {{"--out", In(dir, "x"), "--deletes", "1.5"}, "invalid or missing value for --deletes"},
        {{"--out", In(dir, "x"), "--now", "1998-02-30 10:00:00"}, "invalid or missing value for --now"},
        {{"--out", In(dir, "x"), "--log-only-in-dump"}, "--log-only-in-dump needs --dump FILE"},
        {{"--out", In(dir, "x"), "--database", "sales;drop"}, "invalid or missing value for --database"},
        {{"--out", In(dir, "x"), "--login", "bob", "--login", "bob"}, "login bob given twice"},
        {{"--out", In(dir, "x"), "--name-hex", "6g"}, "invalid or missing value for --name-hex"},
        {{"--out", In(dir, "x"), "--login-hex", "610"}, "invalid or missing value for --login-hex"},
        {{"--out", In(dir, "x"), "--login-hex", "6100"}, "invalid or missing value for --login-hex"},
        {{"--out", In(dir, "x"), "--table-name-hex", "flags"}, "invalid or missing value for --table-name-hex"},
        {{"--out", In(dir, "x"), "--column-name-hex", "flags=61"}, "invalid or missing value for --column-name-hex"},
        {{"--out", In(dir, "x"), "--table-name-hex", "flags=" + std::string(62, 'a')},
         "invalid or missing value for --table-name-hex"},
        {{"--out", In(dir, "x"), "--value-hex", ""}, "invalid or missing value for --value-hex"},
        {{"--out", In(dir, "x"), "--value-chance", "2"}, "invalid or missing value for --value-chance"},
        {{"--out", In(dir, "x"), "--columns", "20-5"}, "invalid or missing value for --columns"},
        {{"--out", In(dir, "x"), "--columns", "0-5"}, "invalid or missing value for --columns"},
        {{"--out", In(dir, "x"), "--column-kinds", "int,text"}, "unknown column kind text"},
        {{"--out", In(dir, "x"), "--column-kinds", "int,varchar(256)"}, "column kind varchar(256): size 1 to 255"},
        {{"--out", In(dir, "x"), "--column-kinds", "int(4)"}, "column kind int(4) takes no size"},
        {{"--out", In(dir, "x"), "--column-kinds", "decimal(5,6)"},
         "column kind decimal(5,6): precision 1 to 38, scale up to the precision"},
        {{"--out", In(dir, "x"), "--column-kinds", "int,decimal", "--version", "492"},
         "numeric and decimal columns need Sybase 1000 or Microsoft 600 and later"},
    };
    // All cases share the directory x, and none may leave a testdb.db there, the file a run
    // without --database writes. A case that wrongly wrote one would make the cases after it fail
    // on the same check, so look at the first failure.
    for (const Case& c : cases) {
        RunResult r = Mkimage(c.args, dir);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(In(dir, "x/testdb.db"))) << c.message;
    }
}

TEST(MkimageCli, WritesAnImageADumpAndTheTruth) {
    TempDir dir;
    RunResult r = Mkimage({"--out", In(dir, "img"), "--vendor", "microsoft", "--version", "600", "--transactions", "30",
                     "--dump", In(dir, "log.dmp"), "--truth", In(dir, "truth.json")},
                    dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // Parsing takes the whole of standard output, so the program may print nothing there besides
    // the one JSON summary.
    json summary = json::parse(r.out);
    EXPECT_EQ(summary["transactions"], 30);
    EXPECT_TRUE(fs::exists(In(dir, "img/master.db")));
    EXPECT_TRUE(fs::exists(In(dir, "img/testdb.db")));
    json truth = json::parse(Slurp(In(dir, "truth.json")));
    EXPECT_EQ(truth["transactions"].size(), 30u);
    EXPECT_EQ(truth["dump"]["header_size"], 2130);
    // The dump is its header followed by whole pages of 2048 bytes and nothing after them: 10
    // pages would make 2130 + 20480 = 22610 bytes.
    EXPECT_EQ(fs::file_size(In(dir, "log.dmp")), 2130u + 2048u * truth["dump"]["pages"].get<uint64_t>());
    auto version = QueryRows(In(dir, "img/master.db"), "SELECT version FROM server");
    ASSERT_EQ(version.size(), 1u);
    // Leaving out the first letter makes the check hold for either case of it.
    EXPECT_NE(version[0][0].find("icrosoft"), std::string::npos);

    // An unwritable output directory is an error with exit status 1.
    RunResult bad = Mkimage({"--out", "/proc/no-such-dir/img"}, dir);
    // Linux allows no directory to be made under /proc, not even by root, so the run fails
    // whichever user the tests run as.
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(bad.err.empty());
}

// A thousand transactions open at once, each making and dropping a work table: the
// system rows a transaction deletes at its end stay on pages that are still held, however
// many pages other transactions fill in the meantime.
TEST(MkimageCli, AThousandOpenTransactionsDropTheirWorkTables) {
    TempDir dir;
    RunResult r = Mkimage({"--out", In(dir, "img"), "--truth", In(dir, "truth.json"), "--concurrency", "1000",
                           "--transactions", "3000", "--system", "0.3", "--window", "2"},
                          dir);
    ASSERT_EQ(r.status, 0) << r.err;
    json truth = json::parse(Slurp(In(dir, "truth.json")));
    ASSERT_EQ(truth["transactions"].size(), 3000u);
    // Every work table's rows that a transaction inserted (and kept) it deleted again.
    std::size_t made = 0;
    // Balances each transaction on its own: an insert at a page and slot adds 1 and a delete there
    // takes 1 away, so a row made and dropped again ends at 0. A slot used several times still
    // balances. The order of the two operations is not checked.
    for (const json& x : truth["transactions"]) {
        std::map<std::pair<int, int>, int> rows;  // (data page, slot): inserts - deletes
        for (const json& c : x["system_changes"])
            rows[{c["data_page"].get<int>(), c["data_slot"].get<int>()}] += c["op"] == "insert" ? 1 : -1;
        if (x["outcome"] == "rolled back")
            continue;  // its rows took slots that stay empty: nothing to delete
        for (const auto& [at, balance] : rows)
            EXPECT_EQ(balance, 0) << x["xactid"].dump() << " row " << at.first << "," << at.second;
        // Counts the distinct places touched by transactions that were not rolled back. Without
        // system changes the loop above would have nothing to compare and would pass, which the
        // check on this sum rules out.
        made += rows.size();
    }
    EXPECT_GT(made, 1000u) << "the work tables were made";
    // No work table is left in sysobjects' final rows.
    for (const json& page : truth["data_rows"]) {
        if (page["table"] != "sysobjects")
            continue;
        // Looks at every value of the row, so the test need not know which column holds the name.
        // Called with position 0, rfind tries only the start of the text and gives 0 just when the
        // text begins with the prefix.
        for (const json& row : page["rows"])
            for (const json& v : row["values"])
                EXPECT_NE(v["text"].get<std::string>().rfind("work_", 0), 0u) << page["page"];
    }
}

TEST(MkimageCli, PasswordsComeFromAFileAndStayOutOfTheOutputs) {
    TempDir dir;
    {
        // The block around the stream closes it, so the line is in the file before the program is
        // started.
        std::ofstream f(In(dir, "passwords"));
        f << "eve:s3cret-Pass\n";
    }
    RunResult r = Mkimage({"--out", In(dir, "img"), "--login", "eve:sa", "--password-file", In(dir, "passwords"),
                     "--truth", In(dir, "truth.json"), "--transactions", "5"},
                    dir);
    ASSERT_EQ(r.status, 0) << r.err;
    auto rows = QueryRows(In(dir, "img/master.db"), "SELECT name, salt, pwhash, sa_role FROM syslogins ORDER BY suid");
    std::map<std::string, std::vector<std::string>> logins;
    // Keyed by name, with the columns in the order of the query: 0 name, 1 salt, 2 hash, 3
    // sa_role.
    for (auto& row : rows) logins[row[0]] = row;
    ASSERT_TRUE(logins.count("eve"));
    ASSERT_TRUE(logins.count("sa")) << "sa is always there";
    // The hash is worked out again from the salt stored in the image, so the test does not depend
    // on which salt the program picked.
    EXPECT_EQ(logins["eve"][2], ServerImageBuilder::PasswordHash(logins["eve"][1], "s3cret-Pass"));
    EXPECT_EQ(logins["eve"][3], "1");
    EXPECT_EQ(logins["sa"][2], ServerImageBuilder::PasswordHash(logins["sa"][1], ""));
    // Searching for just a part of the password also finds a copy that was cut short.
    EXPECT_EQ(Slurp(In(dir, "truth.json")).find("s3cret"), std::string::npos);
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos);

    // The same file without --login eve: a password for a login that is not being made is a usage
    // error, with status 2 like the others.
    RunResult unknown = Mkimage({"--out", In(dir, "img2"), "--password-file", In(dir, "passwords")}, dir);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown login eve"), std::string::npos);
}

// Runs no program but reads what the build left behind, so the images must be built first and
// TESSAROK_IMAGE_DIR set. The databases lie in demo under that directory, the ground truth and the
// dump in a demo directory beside it.
TEST(MkimageCli, TheDemoImage) {
    const char* images = std::getenv("TESSAROK_IMAGE_DIR");
    // Must stop the test here, because making a std::string from a null pointer is undefined.
    ASSERT_NE(images, nullptr);
    const std::string demo = std::string(images) + "/demo";
    const std::string share = std::string(images) + "/../demo";
    ASSERT_TRUE(fs::exists(demo + "/master.db"));
    ASSERT_TRUE(fs::exists(demo + "/sales.db"));

    auto server = QueryRows(demo + "/master.db", "SELECT version, now FROM server");
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(server[0][0].rfind("SQL Server/11.", 0), 0u);
    EXPECT_NE(server[0][1], "NULL") << "the demo server's clock is fixed";
    // Both calls of at throw when the query finds no row, which fails the test instead of reading
    // past the end.
    EXPECT_EQ(QueryRows(demo + "/master.db", "SELECT value FROM sysconfigures WHERE comment = 'Upgrade version'").at(0).at(0),
              "1100");
    auto dbs = QueryRows(demo + "/master.db", "SELECT name, dbid FROM sysdatabases ORDER BY dbid");
    EXPECT_EQ(dbs, (std::vector<std::vector<std::string>>{{"master", "1"}, {"tempdb", "2"}, {"model", "3"}, {"sales", "4"}}));
    for (const auto& d : dbs) EXPECT_TRUE(fs::exists(demo + "/" + d[0] + ".db")) << d[0];
    std::map<std::string, std::vector<std::string>> logins;
    for (auto& l : QueryRows(demo + "/master.db", "SELECT name, salt, pwhash, sa_role FROM syslogins")) logins[l[0]] = l;
    for (const char* name : {"sa", "alice", "bob", "carol"}) {
        // Has to be an ASSERT: indexing the map with a missing name would add an empty row, and
        // the next line would read its third column.
        ASSERT_TRUE(logins.count(name)) << name;
        EXPECT_EQ(logins[name][2], ServerImageBuilder::PasswordHash(logins[name][1], "")) << name << " has an empty password";
    }
    EXPECT_EQ(logins["sa"][3], "1");

    // The type is two characters, a U and a blank. SQLite's default comparison counts trailing
    // blanks, so 'U' alone would not match.
    auto tables = QueryRows(demo + "/sales.db", "SELECT name FROM sysobjects WHERE type = 'U ' ORDER BY name");
    std::vector<std::string> names;
    for (auto& t : tables) names.push_back(t[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"customers", "order_lines", "orders", "products"}));

    // Big-endian pages: the first log page's objid reads 8 most significant byte first.
    auto first = QueryRows(demo + "/sales.db", "SELECT first FROM sysindexes WHERE id = 8");
    ASSERT_EQ(first.size(), 1u);
    auto pages = ReadImagePages(demo + "/sales.db");
    const auto& page = pages.at(std::stoi(first[0][0]));
    // Bytes 12 to 15 hold the objid. In big-endian order 8 is 0, 0, 0, 8, where little-endian
    // pages would have 8, 0, 0, 0.
    EXPECT_EQ(std::vector<int>(page.begin() + 12, page.begin() + 16), (std::vector<int>{0, 0, 0, 8}));

    json truth = json::parse(Slurp(share + "/sales.json"));
    EXPECT_EQ(truth["database"]["name"], "sales");
    const json& s = truth["summary"];
    // Lower bounds rather than exact counts, so the demo workload can change somewhat without
    // touching the test. Of 200 transactions more than 150 must be committed, while some must be
    // rolled back and some left open.
    EXPECT_GE(s["transactions"].get<int>(), 200);
    EXPECT_GT(s["committed"].get<int>(), s["transactions"].get<int>() * 3 / 4);
    EXPECT_GT(s["rolled_back"].get<int>(), 0);
    EXPECT_GT(s["open"].get<int>(), 0);
    EXPECT_EQ(s["unrecognized"], 0);
    std::set<std::string> users;
    for (const json& x : truth["transactions"]) users.insert(x["login"].get<std::string>());
    EXPECT_GE(users.size(), 3u);
    EXPECT_EQ(truth["dump"]["header_size"], 14336);
    // The header of 14336 bytes is as long as seven pages. The page count comes from the log here,
    // not from the dump's own entry, so the dump must hold as many pages as the log has.
    EXPECT_EQ(fs::file_size(share + "/sales.dmp"), 14336u + 2048u * truth["log"]["pages"].get<uint64_t>());
}

}  // namespace
