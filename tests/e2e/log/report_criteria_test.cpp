// tessarok-report --data with each criterion alone and together: a begin one tick
// before the start bound, an end after the end bound, users, tables with and without
// their owner. The transactions chosen come from the ground truth; the bounds are texts
// that FreeTDS converts to exactly the datetime the case needs.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace report_e2e {
namespace {

using nlohmann::json;

// A text that the client library converts to exactly this datetime.
std::string TextFor(const DateTime& t)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The date part from the library's own text of midnight of that day.
    const std::string midnight = LibraryText(61, {static_cast<uint8_t>(t.days), static_cast<uint8_t>(t.days >> 8),
                                                  static_cast<uint8_t>(t.days >> 16),
                                                  static_cast<uint8_t>(t.days >> 24), 0, 0, 0, 0});
    // Three letters and the terminating zero, the most that %3s can store.
    char month[4] = {};
    int day = 0, year = 0;
    // Reads the start of a text such as "Mar  6 1998 12:00:00:000AM"; %d skips the padding blank
    // before a one-digit day, and the time that follows is ignored.
    std::sscanf(midnight.c_str(), "%3s %d %d", month, &day, &year);
    (void)months;
    // There are 300 ticks in a second, so a tick is 10/3 ms: tick 1 gives 3 and tick 2 gives 6,
    // rounded down. The library may round differently, so the milliseconds around that value are
    // tried as well.
    const long long ms0 = t.ticks * 10LL / 3;
    for (long long ms = ms0 - 3; ms <= ms0 + 4; ++ms) {
        // Close to midnight the window reaches below zero, where there is no time of day: for tick
        // 0 the first three candidates are skipped.
        if (ms < 0)
            continue;
        char text[64];
        // A 24-hour time with three digits of milliseconds: 32400003 ms becomes 9:00:00.003.
        std::snprintf(text, sizeof text, "%s %d %d %lld:%02lld:%02lld.%03lld", month, day, year, ms / 3600000,
                      ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        // A candidate counts only if the library converts it back to the same day and tick, so the
        // bound given to the program is exact and not merely close.
        const auto back = LibraryDate(text);
        if (back && back->days == t.days && back->ticks == t.ticks)
            return text;
    }
    // The failure is recorded here. The empty text is no valid time either, as the --end "" case
    // of the second test shows, so a run that uses it cannot pass unnoticed.
    ADD_FAILURE() << "no text for day " << t.days << " ticks " << t.ticks;
    return "";
}

// Moves a time by ticks without carrying into days, so the result must stay within the same day.
DateTime Plus(DateTime t, int ticks)
{
    t.ticks += ticks;
    return t;
}

DateTime Of(const json& time)
{
    return {time["days"].get<int32_t>(), time["ticks"].get<int32_t>()};
}

TEST(ReportCriteriaTest, EachCriterionAloneAndTogether)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, {"--seed", "21", "--transactions", "60", "--rows", "1-3", "--outcomes", "70,15,10,5",
                                 "--login", "sa:sa", "--login", "alice:sa", "--login", "bob", "--login", "carol",
                                 "--concurrency", "3", "--system", "0.1"}));
    const ExpectedReport expected(image.truth);
    const json& xacts = image.truth["transactions"];

    // Bounds around ended transactions a third and two thirds of the way through.
    std::vector<const json*> ended;
    // The pointers refer to elements of image.truth. The address identifies a transaction later
    // on, so image.truth must stay unchanged.
    for (const json& x : xacts)
        if (!x["end"].is_null() && !x["changes"].empty())
            ended.push_back(&x);
    // Large enough to keep the two picks apart: with 12 ended transactions they are numbers 4 and
    // 8.
    ASSERT_GE(ended.size(), 12u);
    const json& early = *ended[ended.size() / 3];
    const json& late = *ended[2 * ended.size() / 3];
    const DateTime startOfEarly = Of(early["start"]);
    const DateTime endOfLate = Of(late["end"]);

    // An empty list or an absent bound means that the option is not passed at all, which is
    // different from passing an empty value.
    struct Case {
        const char* name;
        std::vector<std::string> users, tables;
        std::optional<DateTime> start, end;
    };
    // The bounds come in pairs, one exactly at a transaction's time and one a single tick inside
    // it, so that a comparison with the wrong strictness is caught on either side.
    const Case cases[] = {
        {"start at a begin", {}, {}, startOfEarly, std::nullopt},
        {"start one tick after a begin", {}, {}, Plus(startOfEarly, 1), std::nullopt},
        {"end at an end", {}, {}, std::nullopt, endOfLate},
        {"end one tick before an end", {}, {}, std::nullopt, Plus(endOfLate, -1)},
        {"one user", {"alice"}, {}, std::nullopt, std::nullopt},
        {"two users", {"bob", "carol"}, {}, std::nullopt, std::nullopt},
        {"table", {}, {"alltypes"}, std::nullopt, std::nullopt},
        {"table with owner", {}, {"dbo.alltypes"}, std::nullopt, std::nullopt},
        {"table of another owner", {}, {"alice.documents"}, std::nullopt, std::nullopt},
        {"two tables", {}, {"flags", "wide"}, std::nullopt, std::nullopt},
        {"together", {"alice", "bob"}, {"alltypes", "dbo.flags"}, startOfEarly, endOfLate},
    };
    // Set by the two cases whose bound is one tick inside; false at the end means that the
    // transaction was kept or that no case tried it.
    bool droppedByStart = false, droppedByEnd = false;
    for (const Case& c : cases) {
        for (bool all : {false, true}) {
            // The same criteria are put in two forms, this Selection for the ground truth and the
            // arguments below for the program, and the two must describe the same choice.
            Selection s;
            s.all = all;
            s.users = c.users;
            s.tables = c.tables;
            s.start = c.start;
            s.end = c.end;
            std::vector<std::string> args{"--report", "-o", image.File("criteria.rpt").string()};
            if (all)
                args.push_back("--all");
            // Joins with commas: alice and bob become "alice,bob", and a single name gets no
            // comma.
            auto list = [](const std::vector<std::string>& items) {
                std::string out;
                for (const std::string& i : items)
                    out += (out.empty() ? "" : ",") + i;
                return out;
            };
            if (!c.users.empty())
                args.insert(args.end(), {"--users", list(c.users)});
            if (!c.tables.empty())
                args.insert(args.end(), {"--tables", list(c.tables)});
            if (c.start)
                args.insert(args.end(), {"--start", TextFor(*c.start)});
            if (c.end)
                args.insert(args.end(), {"--end", TextFor(*c.end)});
            const RunResult r = image.Report(args);
            ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
            // The whole report is compared, not only which transactions it has; FirstDifference
            // gives an empty text when both are the same.
            const std::string want = expected.ReportFile(s);
            EXPECT_EQ(FirstDifference(Slurp(image.File("criteria.rpt")), want), "") << c.name << " all " << all;

            const auto chosen = expected.Choose(s);
            // Compares addresses, not contents, and looks only among the ended transactions. It
            // asks the expected choice; the program's output is tied to that choice by the file
            // comparison above.
            auto has = [&](const json& x) {
                return std::find(chosen.ended.begin(), chosen.ended.end(), &x) != chosen.ended.end();
            };
            // Holds only for the case that starts one tick after the begin; the case named
            // "together" uses the begin itself.
            if (c.start && c.start->ticks != startOfEarly.ticks)
                droppedByStart = !has(early);
            // Holds only for the case that ends one tick before the end of the late transaction.
            if (c.end && c.end->ticks != endOfLate.ticks && c.users.empty())
                droppedByEnd = !has(late);
            // The start bound is inclusive. Cases with users or tables are left out, since those
            // could drop the early transaction for another reason.
            if (c.start && c.start->ticks == startOfEarly.ticks && c.users.empty() && c.tables.empty()) {
                EXPECT_TRUE(has(early)) << "a begin at the bound is reported";
            }
        }
    }
    EXPECT_TRUE(droppedByStart) << "a begin one tick before the start bound is not reported";
    EXPECT_TRUE(droppedByEnd) << "an end one tick after the end bound is not reported";
}

// Criteria are checked as the Report dialog checks them: a typing error ends the run
// with status 2 and its text, and nothing is written.
TEST(ReportCriteriaTest, CriteriaThatCannotBeMetEndTheRunBeforeAnythingIsWritten)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, {"--seed", "3", "--transactions", "5"}));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The message quotes the text as typed. Of a list it names just the entry that fails:
    // "alice,mallory" complains about mallory alone. In the last row one bound is given and still
    // conflicts, because it is compared with the default end.
    const Case cases[] = {
        {{"--users", "alice,mallory"}, "Tessarok: mallory isn't a valid User Name\n"},
        {{"--users", ""}, "Tessarok:  isn't a valid User Name\n"},
        {{"--tables", "alltypes,nosuch"}, "Tessarok: nosuch isn't a valid Object Name\n"},
        {{"--tables", "bob.alltypes"}, "Tessarok: bob.alltypes isn't a valid Object Name\n"},
        {{"--start", "yesterday"}, "Tessarok: yesterday isn't a valid Time\n"},
        {{"--end", ""}, "Tessarok:  isn't a valid Time\n"},
        {{"--end", "3/16/1998 25:00"}, "Tessarok: 3/16/1998 25:00 isn't a valid Time\n"},
        {{"--end", "3/32/1998"}, "Tessarok: 3/32/1998 isn't a valid Time\n"},
        {{"--start", "13/1/1998"}, "Tessarok: 13/1/1998 isn't a valid Time\n"},
        {{"--start", "1998-02-30 10:00"}, "Tessarok: 1998-02-30 10:00 isn't a valid Time\n"},
        {{"--start", "3/16/1998 13:00PM"}, "Tessarok: 3/16/1998 13:00PM isn't a valid Time\n"},
        // The library reads the hour alone as midnight: the text names another moment.
        {{"--start", "3/16/1998 9"}, "Tessarok: 3/16/1998 9 isn't a valid Time\n"},
        {{"--end=3/16/1998 10:00 pm today"}, "Tessarok: 3/16/1998 10:00 pm today isn't a valid Time\n"},
        // A report covers user tables: a system table would give an empty audit.
        {{"--tables", "sysobjects"},
         "Tessarok: sysobjects isn't a user table: a report covers the changes of user tables only\n"},
        {{"--tables=alltypes,dbo.syslogs"},
         "Tessarok: dbo.syslogs isn't a user table: a report covers the changes of user tables only\n"},
        {{"--start", "3/16/1998 9:00", "--end", "3/16/1998 9:00"},
         "Tessarok: End date/time must be greater than begin date/time\n"},
        {{"--start", "12/31/9999"}, "Tessarok: End date/time must be greater than begin date/time\n"},
    };
    for (const Case& c : cases) {
        // The criteria must be rejected in the same way whichever output is asked for.
        for (const char* output : {"--report", "--undo", "--screen"}) {
            // One name serves all runs, because none of them may create it.
            const auto file = image.File("never.out");
            std::vector<std::string> args = c.args;
            args.push_back(output);
            // --screen prints to standard output and gets no file; for it the check that r.out is
            // empty shows that nothing was written.
            if (std::string(output) != "--screen")
                args.insert(args.end(), {"-o", file.string()});
            const RunResult r = image.Report(args);
            EXPECT_EQ(r.status, 2) << c.message;
            EXPECT_EQ(r.err, c.message);
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(std::filesystem::exists(file)) << c.message;
        }
    }
    // An output that cannot be written is a failed run, never a finished report.
    const RunResult full = image.Report({"--report", "--all", "-o", "/dev/full"});
    // /dev/full can be opened but fails when written to with "No space left on device". The status
    // is 1, unlike the 2 of a rejected criterion.
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "Tessarok Error: Writing /dev/full failed: No space left on device\nThe output is incomplete.\n");
    // The directory does not exist, so here opening the file fails, not writing it.
    const RunResult unopened = image.Report({"--undo", "-o", image.File("no/such/dir/undo.sql").string()});
    EXPECT_EQ(unopened.status, 1);
    // Looks for the message within the error output, which may hold more text around it.
    EXPECT_NE(unopened.err.find("Tessarok: File " + image.File("no/such/dir/undo.sql").string() +
                                " failed to open ."),
              std::string::npos)
        << unopened.err;

    // One bound alone is a bound: the other takes its default.
    const RunResult start = image.Report({"--start", "3/16/1998 8:00", "--screen"});
    const RunResult end = image.Report({"--end", "12/30/9999", "--screen"});
    EXPECT_EQ(start.status, 0) << start.err;
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_FALSE(start.out.empty());
    // Each run gives only one bound, and both must print the same, so neither bound may drop a
    // transaction that the other run reports.
    EXPECT_EQ(start.out, end.out);
}

}  // namespace
}  // namespace report_e2e
