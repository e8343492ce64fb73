// tessarok-report --stats over generated images: the records of the log by kind (as the
// test reads the log pages), and the transaction figures of what a report of all
// transactions with the same criteria lists (as the ground truth says), as one JSON
// object and as the text table.
#include "e2e/log/expected_report.h"
#include "e2e/log/image_pages.h"
#include "e2e/log/json_lines.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace report_e2e {
namespace {

using nlohmann::json;

// The test below leans on these options: its narrowed selection names the logins alice and bob,
// and it expects the fourth share of outcomes to leave transactions without an end. Dropping
// either option makes its checks fail rather than merely test less.
std::vector<std::string> Workload(const Server& s)
{
    std::vector<std::string> options = ServerOptions(s);
    options.insert(options.end(), {"--seed", "23", "--transactions", "60", "--rows", "0-6", "--outcomes",
                                   "55,15,15,15", "--procs", "0.3", "--noise", "0.3", "--system", "0.15",
                                   "--insind", "0.2", "--deletes", "0.3", "--login", "sa:sa", "--login", "alice:sa",
                                   "--login", "bob", "--login", "zed:dropped", "--concurrency", "4",
                                   "--tick-step", "300000"});
    return options;
}

// Swaps the blank between date and time, at index 10, for a T on a copy of the text, so
// "1998-03-01 10:15:00" gives "1998-03-01T10:15:00". The text must have at least 11 characters.
// The results are of fixed width, so comparing them as strings orders them by time.
std::string Iso(const json& time)
{
    std::string text = time["text"].get<std::string>();
    text[10] = 'T';
    return text;
}

// {"days", "ticks"} as "YYYY-MM-DDThh:mm:ss.mmm".
std::string IsoOf(const json& time)
{
    using namespace std::chrono;
    // Splits the milliseconds since 1900-01-01 into whole days and the rest of the day: 86400000 +
    // 3723004 becomes day 1 and 3723004, written as 1900-01-02T01:02:03.004. Division truncates
    // toward zero, so the split holds for times from 1900 on.
    const int64_t ms = Milliseconds(time);
    const int64_t days = ms / 86400000, inDay = ms % 86400000;
    const year_month_day date{sys_days{year{1900} / January / 1} + std::chrono::days{days}};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(inDay / 3600000), static_cast<int>(inDay / 60000 % 60),
                  static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
    return text;
}

// Ticks decide only between times of the same day. The comparison is strict: equal times are not
// earlier, so callers keep the one they saw first.
bool Earlier(const json& a, const json& b)
{
    return a["days"] < b["days"] || (a["days"] == b["days"] && a["ticks"] < b["ticks"]);
}

// Two numbers in braces make a JSON array, [page, row], which is the form compared with the "xact"
// member of the program's answer.
json Xact(const json& x)
{
    return json{x["xactid"]["page"], x["xactid"]["row"]};
}

// What --stats must say of the transactions a selection chooses.
struct Figures {
    // Starts with all four keys at zero, so that an outcome no chosen transaction has is still
    // compared, as 0.
    json outcomes = {{"committed", 0}, {"rolled back", 0}, {"unrecognized", 0}, {"open", 0}};
    int64_t rowChanges = 0;
    std::map<std::string, json> users, tables, hours;
    // These stay null when the selection has no transaction to name, and the test then expects
    // null from the program too.
    json largest, longest, longestOpen;

    // Works out all figures in one pass over the ended transactions and one over the open ones.
    // Both go through count, but only ended ones have a duration and compete for longest, and only
    // open ones compete for longestOpen.
    Figures(const ExpectedReport& expected, const Selection& s)
    {
        const ExpectedReport::Chosen chosen = expected.Choose(s);
        const json* largestX = nullptr;
        const json* longestX = nullptr;
        const json* openX = nullptr;
        int64_t longestMs = 0;
        auto count = [&](const json& x) {
            const int64_t changes = static_cast<int64_t>(x["changes"].size());
            rowChanges += changes;
            // Indexing the map creates a null entry for a user not met before, which is how the
            // next line knows to set up the counts. Tables and hours below are started the same
            // way.
            json& user = users[expected.User(x)];
            if (user.is_null())
                user = {{"transactions", 0}, {"row_changes", 0}, {"first_begin", Iso(x["start"])},
                        {"last_begin", Iso(x["start"])}};
            user["transactions"] = user["transactions"].get<int64_t>() + 1;
            user["row_changes"] = user["row_changes"].get<int64_t>() + changes;
            user["first_begin"] = std::min(user["first_begin"].get<std::string>(), Iso(x["start"]));
            user["last_begin"] = std::max(user["last_begin"].get<std::string>(), Iso(x["start"]));
            // Collects the tables this transaction has already been counted for: three inserts
            // into one table add 3 to its inserts but 1 to its transactions.
            std::set<std::string> touched;
            for (const json& c : x["changes"]) {
                const std::string name = c["table"].get<std::string>();
                json& table = tables[name];
                if (table.is_null())
                    table = {{"inserts", 0}, {"deletes", 0}, {"transactions", 0}};
                // Any operation other than "delete" counts as an insert.
                const char* op = c["op"] == "delete" ? "deletes" : "inserts";
                table[op] = table[op].get<int64_t>() + 1;
                if (touched.insert(name).second)
                    table["transactions"] = table["transactions"].get<int64_t>() + 1;
            }
            // The first 13 characters reach to the hour, so a start at 1998-03-01T10:15:00 falls
            // under "1998-03-01T10:00". A transaction counts wholly in the hour it began, whenever
            // its changes were made.
            json& hour = hours[Iso(x["start"]).substr(0, 13) + ":00"];
            if (hour.is_null())
                hour = {{"transactions", 0}, {"row_changes", 0}};
            hour["transactions"] = hour["transactions"].get<int64_t>() + 1;
            hour["row_changes"] = hour["row_changes"].get<int64_t>() + changes;
            // Among equals the first one counted stays. Ended transactions are counted before open
            // ones, so an open one becomes the largest only with strictly more changes.
            if (!largestX || changes > static_cast<int64_t>((*largestX)["changes"].size()))
                largestX = &x;
        };
        for (const json* x : chosen.ended) {
            // The outcome must be one of the keys set up at the start: any other would read as
            // null, and get<int> would throw.
            outcomes[(*x)["outcome"].get<std::string>()] = outcomes[(*x)["outcome"].get<std::string>()].get<int>() + 1;
            count(*x);
            const int64_t ms = Milliseconds((*x)["end"]) - Milliseconds((*x)["start"]);
            // The null test lets a transaction of 0 ms be chosen when it comes first. With
            // durations 0, 40 and 40 the second one wins.
            if (!longestX || ms > longestMs) {
                longestX = x;
                longestMs = ms;
            }
        }
        for (const json* x : chosen.open) {
            outcomes["open"] = outcomes["open"].get<int>() + 1;
            count(*x);
            // Open transactions have no end to measure to, so the longest open one is the one that
            // started earliest.
            if (!openX || Earlier((*x)["start"], (*openX)["start"]))
                openX = x;
        }
        largest = largestX ? Xact(*largestX) : json();
        longest = longestX ? Xact(*longestX) : json();
        longestOpen = openX ? Xact(*openX) : json();
    }
};

// Turns a list of objects into a map by name, so that the order in which the program lists them
// does not matter. The name and any "key" member are taken out of a copy of each entry, leaving
// just the figures that Figures holds.
std::map<std::string, json> ByName(const json& array, const char* key)
{
    std::map<std::string, json> out;
    for (json entry : array) {
        const std::string name = entry[key].get<std::string>();
        entry.erase(key);
        entry.erase("key");
        out[name] = entry;
    }
    return out;
}

class StatisticsTest : public ::testing::TestWithParam<Server> {};

TEST_P(StatisticsTest, FiguresOfTheLogAndOfTheTransactionsTheCriteriaAccept)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, Workload(GetParam())));
    const ExpectedReport expected(image.truth);

    // The records of the log, as the test reads its pages.
    const ImagePages pages(image.image / (image.database + ".db"), image.truth["server"]["byte_order"] == "big");
    std::vector<int32_t> chain;
    for (const json& p : image.truth["pages"]["log"])
        chain.push_back(p.get<int32_t>());
    // Record type to its count of records and their total length in bytes.
    std::map<int, std::pair<int64_t, int64_t>> kinds;
    json first, last;
    // Widens the range from first to last so that it takes in t. The first time seen sets both
    // ends.
    auto see = [&](const json& t) {
        if (first.is_null() || Earlier(t, first))
            first = t;
        if (last.is_null() || Earlier(last, t))
            last = t;
    };
    int64_t records = 0;
    for (const LogRecordBytes& r : ReadLog(pages, chain)) {
        kinds[r.type].first += 1;
        kinds[r.type].second += r.length;
        ++records;
        // A record of type 17 with days 0 is still counted above, but must not pull the first time
        // back to 1900.
        if (r.type == 17 && r.days != 0)
            see(json{{"days", r.days}, {"ticks", r.ticks}});
    }
    // Checks the test's own reading of the pages against the generator, since kinds and records
    // serve as the expected values below.
    EXPECT_EQ(records, image.truth["summary"]["log_records"].get<int64_t>());
    for (const json& x : image.truth["transactions"]) {
        see(x["start"]);
        if (!x["end"].is_null())
            see(x["end"]);
    }

    // A selection of every transaction, and one of two users from a start time on.
    Selection every, some;
    every.all = some.all = true;
    some.users = {"alice", "bob"};
    // With 60 transactions this is the one at index 20, so that starts lie on both sides of the
    // limit.
    const json& middle = image.truth["transactions"][image.truth["transactions"].size() / 3]["start"];
    // Keeps "YYYY-MM-DD hh:mm:ss" and drops the fraction, which puts the limit at or just before
    // that transaction's own start.
    std::string startText = middle["text"].get<std::string>().substr(0, 19);
    // As the library reads it: "YYYY-MM-DD hh:mm:ss" is one of its forms.
    some.start = LibraryDate(startText);
    ASSERT_TRUE(some.start);
    // If the criteria narrowed nothing, a program that ignored them would pass the second run as
    // well.
    EXPECT_LT(Figures(expected, some).rowChanges, Figures(expected, every).rowChanges) << "the criteria narrow";
    const std::vector<std::pair<Selection, std::vector<std::string>>> runs = {
        {every, {}},
        {some, {"--users", "alice,bob", "--start", startText}},
    };
    for (const auto& [selection, criteria] : runs) {
        SCOPED_TRACE(criteria.empty() ? "no criteria" : "users and start");
        std::vector<std::string> args = {"--stats", "--format", "json"};
        args.insert(args.end(), criteria.begin(), criteria.end());
        const RunResult r = image.Report(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(JqLineCount(image.File("stats.jsonl"), r.out), 2);
        std::istringstream lines(r.out);
        std::string header, body, rest;
        std::getline(lines, header);
        std::getline(lines, body);
        EXPECT_FALSE(std::getline(lines, rest)) << "one object after the header";
        EXPECT_EQ(json::parse(header)["format"], "tessarok-json");
        const json s = json::parse(body)["statistics"];

        // The record figures and the first and last times are held against the same values in both
        // runs: they describe the whole log, and criteria must not change them. The figures from
        // outcomes on follow the selection.
        std::map<int, std::pair<int64_t, int64_t>> gotKinds;
        for (const json& k : s["records"])
            gotKinds[k["type"].get<int>()] = {k["count"].get<int64_t>(), k["bytes"].get<int64_t>()};
        EXPECT_EQ(gotKinds, kinds);
        EXPECT_EQ(s["record_count"], records);
        EXPECT_EQ(s["first_time"], IsoOf(first));
        EXPECT_EQ(s["last_time"], IsoOf(last));

        const Figures want(expected, selection);
        EXPECT_EQ(s["outcomes"], want.outcomes);
        EXPECT_EQ(s["row_changes"], want.rowChanges);
        EXPECT_EQ(ByName(s["users"], "user"), want.users);
        EXPECT_EQ(ByName(s["tables"], "table"), want.tables);
        EXPECT_EQ(ByName(s["hours"], "hour"), want.hours);
        EXPECT_EQ(s["largest"].is_null() ? json() : s["largest"]["xact"], want.largest);
        EXPECT_EQ(s["longest"].is_null() ? json() : s["longest"]["xact"], want.longest);
        EXPECT_EQ(s["longest_open"].is_null() ? json() : s["longest_open"]["xact"], want.longestOpen);
        EXPECT_FALSE(want.longestOpen.is_null()) << "the workload leaves transactions open";

        // The text table tells the same: a line for each user with its two counts.
        std::vector<std::string> textArgs = {"--stats"};
        textArgs.insert(textArgs.end(), criteria.begin(), criteria.end());
        const RunResult t = image.Report(textArgs);
        ASSERT_EQ(t.status, 0) << t.err;
        for (const auto& [name, user] : want.users) {
            std::ostringstream line;
            // The line end before the name and the blank after it keep the search from matching
            // inside a longer name. The two numbers that follow are the user's transactions and
            // row changes, in that order.
            line << "\n" << name;
            const std::size_t at = t.out.find(line.str() + " ");
            ASSERT_NE(at, std::string::npos) << name;
            std::istringstream fields(t.out.substr(at + line.str().size()));
            int64_t transactions = -1, rowChanges = -1;
            fields >> transactions >> rowChanges;
            EXPECT_EQ(transactions, user["transactions"].get<int64_t>()) << name;
            EXPECT_EQ(rowChanges, user["row_changes"].get<int64_t>()) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, StatisticsTest,
                         ::testing::Values(Server{"Sybase1100Big", "sybase", "1100", "big"},
                                           Server{"Microsoft421Little", "microsoft", "421", "little"}),
                         ServerName);

}  // namespace
}  // namespace report_e2e
