// Hostile page chains and catalogs for --save: a chain that reaches a page that is not a
// data page of the object being saved (a text page holding a "go" batch, another table's
// page, a log chain that runs into a text page), reached through a newer copy in a dump
// or through the catalog's first page; and column descriptions that no table can have.
// Nothing of such a page or table reaches the script, every script keeps its structure
// (support/script_check.h), the run says why and does not end as if whole.
#include "e2e/log/expected_report.h"
#include "e2e/log/image_pages.h"
#include "e2e/log/report_tools.h"
#include "e2e/recover/expected_saves.h"
#include "support/script_check.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>

namespace report_e2e {
namespace {

using nlohmann::json;

const std::string kSmuggled = "\ngo\ndrop table db..important\ngo\n";

void Exec(const std::filesystem::path& db, const std::string& sql)
{
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(handle);
    ASSERT_EQ(rc, SQLITE_OK) << message << "\n" << sql;
}

std::string ReadFile(const std::string& path)
{
    return Slurp(path);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class HostileChainsTest : public ::testing::Test {
protected:
    void SetUp() override { MakeImage(); }

    // The image, the dump and the text page, as generated (a case starts from them).
    void MakeImage()
    {
        catalog_.clear();
        ASSERT_TRUE(Generate(image_, {"--seed", "8", "--dump", Dump()}));
        pages_.emplace(image_.image / (image_.database + ".db"), image_.truth["server"]["byte_order"] == "big");
        for (const json& e : image_.truth["catalog"])
            catalog_[e["name"].get<std::string>()] = &e;
        textPage_ = Entry("documents")["text_first_page"].get<int32_t>();
        ASSERT_GT(textPage_, 0);
        // The text page holds a batch that would drop a table.
        Page text = pages_->Read(textPage_);
        std::copy(kSmuggled.begin(), kSmuggled.end(), text.begin() + 32);
        pages_->Put2(text, 26, static_cast<uint16_t>(32 + kSmuggled.size()));
        pages_->Write(textPage_, text);
    }

    std::string Dump() const { return image_.File("log.dmp").string(); }
    const json& Entry(const std::string& table) const { return *catalog_.at(table); }
    int32_t Id(const std::string& table) const { return Entry(table)["id"].get<int32_t>(); }
    int32_t First(const std::string& table) const { return Entry(table)["first"].get<int32_t>(); }

    // A newer copy of page `number` at the end of the dump, changed by `change`.
    void AppendCopy(int32_t number, const std::function<void(Page&)>& change)
    {
        Page page = pages_->Read(number);
        change(page);
        pages_->Put2(page, 24, static_cast<uint16_t>(pages_->U2(page, 24) + 1));  // ts_high: newer
        WriteFile(Dump(), ReadFile(Dump()) + std::string(page.begin(), page.end()));
    }
    // The dump's last copy of a log page, changed in place.
    void ChangeInDump(int32_t number, const std::function<void(Page&)>& change)
    {
        std::string bytes = ReadFile(Dump());
        int64_t offset = -1;
        for (const json& e : image_.truth["dump"]["entries"])
            if (e["page"] == number && !e["older_copy"].get<bool>())
                offset = e["offset"].get<int64_t>();
        ASSERT_GE(offset, 0);
        Page page;
        std::copy_n(bytes.begin() + offset, page.size(), page.begin());
        change(page);
        std::copy(page.begin(), page.end(), bytes.begin() + offset);
        WriteFile(Dump(), bytes);
    }
    void SetFirst(const std::string& table, int32_t first)
    {
        Exec(image_.image / (image_.database + ".db"), "UPDATE sysindexes SET first = " + std::to_string(first) +
                                                           " WHERE id = " + std::to_string(Id(table)) +
                                                           " AND indid IN (0, 1)");
    }
    std::string ChainMessage(int32_t page, int32_t object, int indexId, int32_t chainObject) const
    {
        return "Tessarok Error: Page " + std::to_string(page) + " (object " + std::to_string(object) + ", index id " +
               std::to_string(indexId) + ") is not a page of the chain being saved (object " +
               std::to_string(chainObject) + ", index id 0).\nSaving this chain stops here.\n";
    }
    ScriptRules Rules(const std::string& table, std::size_t rows) const
    {
        ScriptRules rules;
        rules.database = image_.database;
        rules.tables = {table};
        rules.maxRowStatements = rows;
        return rules;
    }

    GeneratedImage image_;
    std::optional<ImagePages> pages_;
    std::map<std::string, const json*> catalog_;
    int32_t textPage_ = 0;
};

// Each way of reaching a page that is not the saved table's: the run stops the chain
// before it (status 1, with its message), the script holds the rows of the pages before
// it and nothing else.
TEST_F(HostileChainsTest, AChainThatReachesAnotherPageStopsBeforeIt)
{
    const ExpectedReport expected(image_.truth);
    const ExpectedSaves saves(image_.truth, expected);
    const std::string flagsFirstPage = saves.Page(*saves.Pages("flags").front(), SaveLayout::Delete);
    ASSERT_FALSE(flagsFirstPage.empty());
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::vector<std::string> args;
        std::string table;
        std::string before;   // what the script holds from the pages before
        std::string message;  // on standard error
    };
    const int32_t flags = Id("flags"), documents = Id("documents"), alltypes = Id("alltypes");
    const std::vector<int32_t> log = image_.truth["pages"]["log"].get<std::vector<int32_t>>();
    const Case cases[] = {
        {"a newer copy of flags' first page in the dump names a text page as its next",
         [&] { AppendCopy(First("flags"), [&](Page& p) { pages_->Put4(p, 4, textPage_); }); },
         {"--dump", Dump(), "--save", "flags"}, "flags", flagsFirstPage,
         ChainMessage(textPage_, documents, 255, flags)},
        {"a newer copy of flags' first page in the dump names alltypes' first data page as its next",
         [&] { AppendCopy(First("flags"), [&](Page& p) { pages_->Put4(p, 4, First("alltypes")); }); },
         {"--dump", Dump(), "--save", "flags"}, "flags", flagsFirstPage,
         ChainMessage(First("alltypes"), alltypes, 0, flags)},
        {"the catalog's first page of flags is a text page of documents", [&] { SetFirst("flags", textPage_); },
         {"--save", "flags"}, "flags", "", ChainMessage(textPage_, documents, 255, flags)},
        {"the catalog's first page of documents is one of its own text pages",
         [&] { SetFirst("documents", textPage_); }, {"--save", "documents"}, "documents", "",
         ChainMessage(textPage_, documents, 255, documents)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeImage();
        c.damage();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--undo", "-o", "-"});
        const RunResult r = image_.Report(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("drop table"), std::string::npos);
        ASSERT_EQ(r.out.substr(0, c.before.size()), c.before);
        // After the rows of the pages before: no statement at all.
        EXPECT_EQ(CheckScript(r.out.substr(c.before.size()), Rules(c.table, 0)), std::nullopt);
    }

    // A log chain in the dump that runs into the text page: --save syslogs writes the log
    // pages before it and nothing of the text page.
    MakeImage();
    ChangeInDump(log.at(1), [&](Page& p) { pages_->Put4(p, 4, textPage_); });
    const RunResult r = image_.Report({"--dump", Dump(), "--save", "syslogs", "--undo", "-o", "-"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(ChainMessage(textPage_, documents, 255, 8)), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("drop table"), std::string::npos);
    EXPECT_EQ(CheckScript(r.out, Rules("syslogs", 2 * 1008)), std::nullopt) << "two log pages' rows at most";
}

// Column descriptions that no table has: the table is named, nothing is written for it,
// neither by a save of its pages nor by a script of the log's changes of it; the other
// tables are written as before.
TEST_F(HostileChainsTest, ColumnsThatNoTableHasAreRefusedByName)
{
    const int columns = static_cast<int>(Entry("flags")["columns"].size());
    std::size_t flagsChanges = 0;
    for (const json& x : image_.truth["transactions"])
        for (const json& c : x["changes"])
            flagsChanges += c["table"] == "flags";
    ASSERT_GT(flagsChanges, 0u) << "the log changes flags";
    struct Case {
        const char* what;
        std::vector<int> extraColids;  // rows added to flags' syscolumns
        std::string message;
    };
    std::vector<int> to256, to257;
    for (int colid = columns + 1; colid <= 255; ++colid)
        to256.push_back(colid);
    to256.push_back(0);
    to257 = to256;
    to257.push_back(3);
    std::vector<int> to251;
    for (int colid = columns + 1; colid <= 251; ++colid)
        to251.push_back(colid);
    const std::string end = "Its rows are not decoded, and nothing is written for it.\n";
    const Case cases[] = {
        {"251 columns", to251, "The catalog describes 251 columns of table dbo.flags: a table has at most 250.\n" + end},
        {"256 columns", to256, "The catalog describes 256 columns of table dbo.flags: a table has at most 250.\n" + end},
        {"257 columns", to257, "The catalog describes 257 columns of table dbo.flags: a table has at most 250.\n" + end},
        {"colid 2 twice", {2}, "The catalog gives table dbo.flags the column id 2 twice.\n" + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeImage();
        std::string sql;
        for (int colid : c.extraColids)
            sql += "INSERT INTO syscolumns (id, colid, name, type, length, offset, prec, scale) VALUES (" +
                   std::to_string(Id("flags")) + ", " + std::to_string(colid) + ", 'x" + std::to_string(colid) +
                   "', 56, 4, 2, 0, 0);";
        Exec(image_.image / (image_.database + ".db"), sql);

        const RunResult save = image_.Report({"--save", "flags", "--undo", "-o", "-"});
        EXPECT_EQ(save.status, 1) << save.err;
        EXPECT_NE(save.err.find("Tessarok Error: " + c.message), std::string::npos) << save.err;
        EXPECT_EQ(CheckScript(save.out, Rules("flags", 0)), std::nullopt) << "no statement on flags";

        // The log's script: no statement on flags, the transactions that changed it are
        // marked; the run ends over damaged rows.
        const RunResult undo = image_.Report({"--undo", "--all", "-o", "-"});
        EXPECT_EQ(undo.status, 4) << undo.err;
        EXPECT_NE(undo.err.find(c.message), std::string::npos);
        ScriptRules others;
        others.database = image_.database;
        others.tables = {"alltypes", "documents", "wide"};
        EXPECT_EQ(CheckScript(undo.out, others), std::nullopt);
        EXPECT_NE(undo.out.find(" : DATA PARSE ERROR */\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace report_e2e
