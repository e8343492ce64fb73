// tessarok-report --page on images written by tessarok-mkimage, for Sybase and Microsoft
// servers of several versions in both byte orders. The listing of every log page is
// compared with the generator's ground truth: every transaction's begin, stored
// procedure, row change and end record, at the page and slot the truth gives. Dates are
// the client library's own conversion (FreeTDS) of the truth's day numbers and ticks.
#include "support/freetds_text.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sybdb.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

struct Server {
    const char* name;
    const char* vendor;
    int version;
    const char* byteOrder;
    int seed;
};

void PrintTo(const Server& s, std::ostream* os)
{
    *os << s.name;
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a command line through the shell, standard output and error into files.
RunResult RunCommand(const std::string& command, const std::string& dir)
{
    const std::string out = dir + "/run.out", err = dir + "/run.err";
    RunResult r;
    const int raw = std::system((command + " >" + out + " 2>" + err).c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

// FreeTDS's own conversions, called directly for the expected texts.
class FreeTds {
public:
    FreeTds() : handle_(dlopen(FreeTdsPath().c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle_)
            return;
        auto init = reinterpret_cast<RETCODE (*)()>(dlsym(handle_, "dbinit"));
        convert_ = reinterpret_cast<decltype(convert_)>(dlsym(handle_, "dbconvert"));
        crack_ = reinterpret_cast<decltype(crack_)>(dlsym(handle_, "dbdatecrack"));
        if (init)
            init();
    }
    // dbexit frees what dbinit allocated before the library goes.
    ~FreeTds()
    {
        if (!handle_)
            return;
        if (auto exit = reinterpret_cast<void (*)()>(dlsym(handle_, "dbexit")))
            exit();
        dlclose(handle_);
    }
    bool ok() const { return convert_ && crack_; }

    // The datetime as the library writes it (what Sybase servers' listings show).
    std::string LibraryText(int32_t days, int32_t ticks) const
    {
        DBDATETIME dt{days, ticks};
        BYTE text[64] = {};
        convert_(nullptr, SYBDATETIME, reinterpret_cast<BYTE*>(&dt), 8, SYBCHAR, text, -1);
        return reinterpret_cast<char*>(text);
    }
    // "%s %d %d %d:%02d:%02d:%03d%s" from the cracked date (what Microsoft servers' show).
    std::string MicrosoftText(int32_t days, int32_t ticks) const
    {
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        DBDATETIME dt{days, ticks};
        DBDATEREC r{};
        crack_(nullptr, &r, &dt);
        const int hour = r.datehour == 0 ? 12 : r.datehour > 12 ? r.datehour - 12 : r.datehour;
        char text[64];
        std::snprintf(text, sizeof text, "%s %d %d %d:%02d:%02d:%03d%s", months[r.datemonth], r.datedmonth,
                      r.dateyear, hour, r.dateminute, r.datesecond, r.datemsecond, r.datehour < 12 ? "AM" : "PM");
        return text;
    }

private:
    void* handle_;
    DBINT (*convert_)(DBPROCESS*, int, const BYTE*, DBINT, int, BYTE*, DBINT) = nullptr;
    RETCODE (*crack_)(DBPROCESS*, DBDATEREC*, DBDATETIME*) = nullptr;
};

// The start of a page's header line: "%5.ld " and the blank before the owner.
std::string Starts(long n)
{
    char text[16];
    std::snprintf(text, sizeof text, "%5.ld  ", n);
    return text;
}

std::string Pad15(const std::string& s)
{
    return s.size() >= 15 ? s : s + std::string(15 - s.size(), ' ');
}

std::string Prefix(int slot, const json& xactid, const char* type)
{
    char text[128];
    std::snprintf(text, sizeof text, "%2d\t(%4ld, %02d)\t%s\t", slot, xactid["page"].get<long>(),
                  xactid["row"].get<int>(), type);
    return text;
}

std::string Timestamps(uint64_t oldTs, uint64_t newTs)
{
    char text[96];
    std::snprintf(text, sizeof text, "\t\told ts=%hx %lx new ts=%hx %lx", static_cast<unsigned short>(oldTs >> 32),
                  static_cast<unsigned long>(oldTs & 0xFFFFFFFFu), static_cast<unsigned short>(newTs >> 32),
                  static_cast<unsigned long>(newTs & 0xFFFFFFFFu));
    return text;
}

// The body of a log page display, by the row number that begins each line; a line that
// does not begin with one continues the line before.
std::map<int, std::string> LinesBySlot(const std::string& body)
{
    std::map<int, std::string> lines;
    std::istringstream in(body);
    std::string line;
    int last = -1;
    while (std::getline(in, line)) {
        int slot;
        char paren;
        if (line.size() > 3 && line[2] == '\t' && std::sscanf(line.c_str(), "%d\t%c", &slot, &paren) == 2 && paren == '(') {
            lines[slot] = line;
            last = slot;
        } else if (last >= 0) {
            lines[last] += "\n" + line;
        }
    }
    return lines;
}

class PageDisplayTest : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(BinDir() + "/tessarok-mkimage")) << "the generator is not built";
        ASSERT_TRUE(freetds.ok());
        dir = MakeTempDir("tessarok-page-display");
        const Server& s = GetParam();
        const RunResult made =
            RunCommand(BinDir() + "/tessarok-mkimage --vendor " + s.vendor + " --version " + std::to_string(s.version) +
                    " --byte-order " + s.byteOrder + " --seed " + std::to_string(s.seed) +
                    " --transactions 60 --out " + dir + "/img --truth " + dir + "/truth.json",
                dir);
        ASSERT_EQ(made.status, 0) << made.err;
        truth = json::parse(Slurp(dir + "/truth.json"));
        microsoft = std::string(s.vendor) == "microsoft";
    }
    void TearDown() override
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    RunResult Page(long n, const std::string& extra = "")
    {
        // A server name holds at most 30 characters: the image is found by its bare name.
        return RunCommand("TESSAROK_PASSWORD= TESSAROK_IMAGE_PATH=" + dir + " " + profile + BinDir() +
                              "/tessarok-report -S img -U sa -D " +
                       truth["database"]["name"].get<std::string>() + " --vendor " + GetParam().vendor + " --page " +
                       std::to_string(n) + " " + extra,
                   dir);
    }
    std::string Date(const json& t) const
    {
        const int32_t days = t["days"].get<int32_t>(), ticks = t["ticks"].get<int32_t>();
        return microsoft ? freetds.MicrosoftText(days, ticks) : freetds.LibraryText(days, ticks);
    }

    // The catalog entry of a table id.
    const json* Table(int64_t id) const
    {
        for (const json& o : truth["catalog"])
            if (o["id"].get<int64_t>() == id)
                return &o;
        return nullptr;
    }

    // What the listing shows for every record of the truth's transactions, by page and slot.
    std::map<long, std::map<int, std::string>> ExpectedLines(bool filtered) const
    {
        std::map<long, std::map<int, std::string>> expected;
        for (const json& t : truth["transactions"]) {
            const json& id = t["xactid"];
            const json& b = t["begin_record"];
            std::string name = t["begin_name"].get<std::string>().substr(0, 67);
            char misc[64];
            std::snprintf(misc, sizeof misc, "\tmisc: spid=%2d suid=%2d uid=%2d", t["spid"].get<int>(),
                          t["suid"].get<int>(), t["uid"].get<int>());
            expected[b["page"]][b["slot"]] = Prefix(b["slot"], id, "beginxact") + name + "\t" + Pad15(Date(t["start"])) +
                                             "\t" + Pad15(t["login"].get<std::string>()) + misc;
            if (t.contains("proc_record") && t["proc_record"].is_object()) {
                const json& p = t["proc_record"];
                expected[p["page"]][p["slot"]] = Prefix(p["slot"], id, "RS: record for stored proc begin exec") +
                                                 t["proc"].get<std::string>().substr(0, 30);
            }
            for (const char* kind : {"changes", "system_changes"}) {
                for (const json& c : t[kind]) {
                    const int type = c["record_type"];
                    const char* typeName = type == 4 ? "insert" : type == 5 ? "delete" : "insind";
                    std::string line = Prefix(c["log_slot"], id, typeName);
                    const bool system = std::string(kind) == "system_changes";
                    if (type != 6 && !(filtered && system))
                        line += Pad15(c["table"].get<std::string>()) + "\t" +
                                Timestamps(c["old_timestamp"], c["new_timestamp"]);
                    expected[c["log_page"]][c["log_slot"]] = line;
                }
            }
            if (t.contains("end_record") && t["end_record"].is_object()) {
                const json& e = t["end_record"];
                const int outcome = t["outcome_code"];
                expected[e["page"]][e["slot"]] = Prefix(e["slot"], id, "endxact") + "\t" + Pad15(Date(t["end"])) +
                                                 (outcome == 0 ? "\taborted" : outcome == 2 ? "\tcommitted " : "");
            }
        }
        return expected;
    }

    void CompareLogPages(bool filtered)
    {
        const auto expected = ExpectedLines(filtered);
        std::size_t compared = 0;
        for (const json& p : truth["pages"]["log"]) {
            const long n = p.get<long>();
            const RunResult r = Page(n, filtered ? "--filtered" : "");
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(r.out.substr(0, Starts(n).size() + 12), Starts(n) + "dbo.syslogs ");
            const auto lines = LinesBySlot(r.out.substr(r.out.find('\n') + 1));
            auto page = expected.find(n);
            if (page == expected.end())
                continue;
            for (const auto& [slot, line] : page->second) {
                auto found = lines.find(slot);
                ASSERT_NE(found, lines.end()) << "page " << n << " slot " << slot << ": " << line;
                EXPECT_EQ(found->second, line) << "page " << n << " slot " << slot;
                ++compared;
            }
            if (filtered) {
                for (const auto& [slot, line] : lines)
                    for (const char* hidden : {"\tnoop\t", "\talloc\t", "\tdirect change to sysindexes\t",
                                               "\tunrecognized xact\t", "\tinoop\t"})
                        EXPECT_EQ(line.find(hidden), std::string::npos) << "page " << n << ": " << line;
            }
        }
        std::size_t records = 0;
        for (const auto& [n, slots] : expected)
            records += slots.size();
        EXPECT_EQ(compared, records) << "every record of the truth lies on a listed log page";
        EXPECT_GT(compared, 100u);
    }

    FreeTds freetds;
    std::string dir;
    std::string profile;  // "TESSAROK_PROFILE=FILE " for a profile of the test's own
    json truth;
    bool microsoft = false;
};

TEST_P(PageDisplayTest, LogPagesListEveryRecordOfTheTruth)
{
    CompareLogPages(false);
}

// The windowed program's preferences (View filtered log, Start at End of the log) in
// the profile do not change what the tool shows: only --filtered does.
TEST_P(PageDisplayTest, TheProfilesPreferencesDoNotChangeLogPages)
{
    std::ofstream(dir + "/preferences.ini") << "[Preferences]\nFilterLog=1\nEndLog=1\n";
    profile = "TESSAROK_PROFILE=" + dir + "/preferences.ini ";
    CompareLogPages(false);
}

TEST_P(PageDisplayTest, FilteredLogPages)
{
    CompareLogPages(true);
}

TEST_P(PageDisplayTest, AllocationPageShowsTheExtentsOfTheTablesPages)
{
    const RunResult r = Page(0);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string header, first;
    std::getline(in, header);
    std::getline(in, first);
    EXPECT_EQ(header, " dbo.allocation page 0");
    EXPECT_EQ(first, "page: 0 ");
    std::map<long, std::pair<long, unsigned>> extents;  // first page -> objid, alloc bits
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        long extid, objid;
        int indid;
        unsigned alloc, dealloc, status;
        ASSERT_EQ(std::sscanf(line.c_str(), "EXTID: %ld\t objid: %ld\t indid: %d\t alloc: %x\t dealloc: %x\t status: %x",
                              &extid, &objid, &indid, &alloc, &dealloc, &status),
                  6)
            << line;
        EXPECT_EQ(extid, 8 * count);
        extents[extid] = {objid, alloc};
        ++count;
    }
    EXPECT_EQ(count, 32);
    int checked = 0;
    for (const json& d : truth["data_rows"]) {
        const long page = d["page"];
        if (page >= 256)
            continue;
        const auto& [objid, alloc] = extents[page - page % 8];
        EXPECT_EQ(objid, d["table_id"].get<long>()) << "page " << page;
        EXPECT_TRUE(alloc & (1u << (page % 8))) << "page " << page;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// Splits a display into its lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_P(PageDisplayTest, DataIndexAndTextPages)
{
    int checked = 0;
    // Data pages: the header line, the column names, an empty line, one line per row
    // with the row's first column (an int id) as FreeTDS writes it.
    for (const json& d : truth["data_rows"]) {
        const long n = d["page"];
        const json* table = Table(d["table_id"].get<int64_t>());
        ASSERT_NE(table, nullptr);
        const RunResult r = Page(n);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_GE(lines.size(), 3u) << r.out;
        const std::string prefix = Starts(n) + d["owner"].get<std::string>() + "." + d["table"].get<std::string>() + " ";
        ASSERT_EQ(lines[0].substr(0, prefix.size()), prefix);
        std::string names;
        for (const json& c : (*table)["columns"])
            names += (names.empty() ? "" : "\t") + c["name"].get<std::string>();
        EXPECT_EQ(lines[1], names) << "page " << n;
        EXPECT_EQ(lines[2], "");
        const json& rows = d["rows"];
        ASSERT_EQ(lines.size(), 3 + rows.size()) << "page " << n;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const json& first = rows[i]["values"][0];
            if (first["type"] != 56 || first["null"].get<bool>())
                continue;
            std::vector<uint8_t> bytes;
            const std::string hex = first["hex"];
            for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
                bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
            EXPECT_EQ(lines[3 + i].substr(0, lines[3 + i].find('\t')), FreeTdsText(56, bytes).value_or("?"))
                << "page " << n << " row " << i;
        }
        ++checked;
    }
    // Index pages: the first page of each index, clustered (the root of an index whose
    // pages have indid 1) or not, belongs to its table and shows the summary line.
    for (const json& o : truth["catalog"]) {
        for (const json& i : o["indexes"]) {
            const int indid = i["indid"];
            if (indid == 0 || indid == 255)
                continue;
            const long n = indid == 1 ? i["root"].get<long>() : i["first"].get<long>();
            const RunResult r = Page(n);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::vector<std::string> lines = Lines(r.out);
            ASSERT_EQ(lines.size(), 2u) << r.out;
            const std::string prefix = Starts(n) + o["owner"].get<std::string>() + "." + o["name"].get<std::string>() + " ";
            EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix) << "index " << i["name"];
            const std::string summary = indid == 1 ? "index\tclustered\tlevel: " : "index\tid: " + std::to_string(indid) + "\tlevel: ";
            EXPECT_EQ(lines[1].substr(0, summary.size()), summary) << "index " << i["name"];
            ++checked;
        }
    }
    // Text pages: their bytes are text that the generator put into a text column.
    std::string texts;
    auto keep = [&](const json& v) {
        if (v.contains("content") && v["content"].is_string())
            texts += v["content"].get<std::string>() + '\0';
        if (v.contains("content_hex") && v["content_hex"].is_string()) {
            const std::string hex = v["content_hex"];
            for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
                texts += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
            texts += '\0';
        }
    };
    for (const json& t : truth["transactions"])
        for (const json& c : t["changes"])
            for (const json& v : c["values"])
                keep(v);
    for (const json& d : truth["data_rows"])
        for (const json& row : d["rows"])
            for (const json& v : row["values"])
                keep(v);
    int textPages = 0;
    for (const json& p : truth["pages"]["text"]) {
        const long n = p.get<long>();
        const RunResult r = Page(n);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string body = r.out.substr(r.out.find('\n') + 1);
        // Image pages hold binary bytes that the display cuts at a zero byte: only the
        // pages of text columns are compared.
        const std::string start = body.substr(0, 40);
        if (start.size() < 40 || !std::all_of(start.begin(), start.end(), [](char c) { return c >= ' ' && c < 127; }))
            continue;
        EXPECT_NE(texts.find(start), std::string::npos) << "text page " << n << ": " << start;
        ++textPages;
    }
    EXPECT_GT(textPages, 0);
    EXPECT_GT(checked, 5);

    // A page that the image does not hold reads as 2048 zero bytes: page 0 of object 0.
    const RunResult missing = Page(254);
    EXPECT_EQ(missing.out, Starts(0) + "not part of an existing object\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, PageDisplayTest,
                         ::testing::Values(Server{"Sybase492Big", "sybase", 492, "big", 11},
                                           Server{"Sybase1000Little", "sybase", 1000, "little", 12},
                                           Server{"Sybase1100Big", "sybase", 1100, "big", 13},
                                           Server{"Microsoft421Little", "microsoft", 421, "little", 14},
                                           Server{"Microsoft600Big", "microsoft", 600, "big", 15}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
