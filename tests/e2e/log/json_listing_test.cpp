// tessarok-report --syslogs --format json and --page N --format json over generated
// images: the log records of every transaction the filtered listing writes (its begin,
// its row changes with their tables, its end and outcome), and pages of each kind (the
// rows of data pages with the values the ground truth says they hold).
#include "e2e/log/expected_report.h"
#include "e2e/log/json_lines.h"
#include "e2e/log/report_tools.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace report_e2e {
namespace {

using nlohmann::json;

// Checks the JSON log listing and the JSON of single pages against the generator's ground truth.
// Workload turns a Server into generator options, and both tests generate an image of their own
// from them, so they share no state. The listing test indexes the written records by page and row,
// then looks up those that a transaction names as its begin, changes and end. The page test runs
// the program once for each page it asks for and compares the object printed after the header
// line. Both stop unless Generate succeeded, because image.truth drives their loops.
std::vector<std::string> Workload(const Server& s)
{
    std::vector<std::string> options = ServerOptions(s);
    // One transaction at a time: the listing's blocks are then the transactions.
    options.insert(options.end(), {"--seed", "31", "--transactions", "30", "--rows", "1-4", "--outcomes",
                                   "70,20,0,10", "--procs", "0.3", "--noise", "0.2", "--insind", "0.2",
                                   "--deletes", "0.3", "--concurrency", "1"});
    return options;
}

// Makes the lookup key of a record. The ground truth calls the second part "slot" where the
// listing's lines call it "row"; both end up as the same pair of integers.
std::pair<int64_t, int64_t> Place(const json& record)
{
    return {record["page"].get<int64_t>(), record["slot"].get<int64_t>()};
}

class JsonListingTest : public ::testing::TestWithParam<Server> {};

TEST_P(JsonListingTest, RecordsOfTheTransactionsTheListingWrites)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, Workload(GetParam())));
    const ExpectedReport expected(image.truth);
    // The same expectations hold with and without --filtered: the records looked up below belong
    // to transactions that are listed either way.
    for (const bool filtered : {true, false}) {
        SCOPED_TRACE(filtered ? "filtered" : "every record");
        const std::string file = image.File(filtered ? "filtered.jsonl" : "all.jsonl").string();
        std::vector<std::string> args = {"--syslogs", "--format", "json", "-o", file};
        if (filtered)
            args.push_back("--filtered");
        const RunResult r = image.Report(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<json> lines = ReadJsonLines(file);
        ASSERT_GT(lines.size(), 1u);
        // ReadJsonLines leaves out a line it cannot parse and jq gives -1 when it fails, so a
        // broken line shows up as unequal counts.
        EXPECT_EQ(JqLineCount(file), static_cast<long>(lines.size()));
        EXPECT_EQ(lines[0]["format"], "tessarok-json");

        // Holds pointers into lines, which must not change while the map is in use.
        std::map<std::pair<int64_t, int64_t>, const json*> records;
        for (std::size_t i = 1; i < lines.size(); ++i)
            records[{lines[i]["page"].get<int64_t>(), lines[i]["row"].get<int64_t>()}] = &lines[i];
        int written = 0;
        for (const json& x : image.truth["transactions"]) {
            // A transaction still open, or one that changed nothing, need not be in the listing,
            // so its records are not looked up.
            if (x["end"].is_null() || x["changes"].empty())
                continue;
            SCOPED_TRACE(x["xactid"].dump());
            ++written;
            // Two numbers in braces make a JSON array, so this is [page, row], the form the
            // listing writes, not the object of the ground truth.
            const json xact = {x["xactid"]["page"], x["xactid"]["row"]};
            const auto begin = records.find(Place(x["begin_record"]));
            ASSERT_NE(begin, records.end());
            EXPECT_EQ((*begin->second)["kind"], "beginxact");
            EXPECT_EQ((*begin->second)["xact"], xact);
            // The written name is compared with at most the first 67 bytes of the true one; a
            // shorter name is compared whole.
            EXPECT_EQ(WrittenName(*begin->second, "name"), x["begin_name"].get<std::string>().substr(0, 67));
            EXPECT_EQ(WrittenName(*begin->second, "user"), expected.User(x));
            EXPECT_EQ((*begin->second)["suid"], x["suid"]);
            for (const json& c : x["changes"]) {
                // A change names its place with log_page and log_slot, so Place, which reads page
                // and slot, does not fit here.
                const auto change = records.find({c["log_page"].get<int64_t>(), c["log_slot"].get<int64_t>()});
                ASSERT_NE(change, records.end());
                EXPECT_EQ((*change->second)["kind"], c["op"]);
                EXPECT_EQ((*change->second)["xact"], xact);
                // Compared as bytes, so a table name that is not UTF-8 is checked too.
                EXPECT_EQ(WrittenName(*change->second, "table"), Bytes(c["table_hex"].get<std::string>()));
                EXPECT_EQ((*change->second)["data_page"], c["data_page"]);
            }
            const auto end = records.find(Place(x["end_record"]));
            ASSERT_NE(end, records.end());
            EXPECT_EQ((*end->second)["kind"], "endxact");
            EXPECT_EQ((*end->second)["outcome"], x["outcome"]);
            EXPECT_EQ((*end->second)["outcome_code"], x["outcome_code"]);
        }
        // Keeps the loop from passing because the workload gave it too little to check.
        EXPECT_GT(written, 10);
        // Nothing of a transaction the listing does not write: every begin listed is one
        // of a transaction that ended.
        std::set<std::pair<int64_t, int64_t>> ended;
        // Wider than the loop above: a transaction that ended without changes counts here, so its
        // begin may be listed, but that of an open transaction may not.
        for (const json& x : image.truth["transactions"])
            if (!x["end"].is_null())
                ended.insert(Place(x["begin_record"]));
        for (const auto& [place, record] : records)
            if ((*record)["kind"] == "beginxact")
                EXPECT_TRUE(ended.count(place)) << record->dump();
    }
}

TEST_P(JsonListingTest, PagesOfEachKind)
{
    GeneratedImage image;
    ASSERT_TRUE(Generate(image, Workload(GetParam())));
    const ExpectedReport expected(image.truth);
    // Fetches one page as JSON. The output must be two lines, the header and the page object.
    // EXPECT is used since ASSERT needs a function that returns void; output that is not JSON
    // makes json::parse throw, which fails the test.
    auto page = [&](int64_t n) {
        const RunResult r = image.Report({"--page", std::to_string(n), "--format", "json"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(JqLineCount(image.File("page.jsonl"), r.out), 2);
        const std::size_t cut = r.out.find('\n');
        EXPECT_EQ(json::parse(r.out.substr(0, cut))["format"], "tessarok-json");
        return json::parse(r.out.substr(cut + 1));
    };

    int rows = 0;
    for (const json& data : image.truth["data_rows"]) {
        // Only user tables with rows are compared.
        if (data["system"].get<bool>() || data["rows"].empty())
            continue;
        const json got = page(data["page"].get<int64_t>());
        EXPECT_EQ(got["kind"], "data");
        EXPECT_EQ(got["object"]["name"], data["table"]);
        // Rows are matched by slot number, not by their order in the output.
        std::map<int64_t, const json*> bySlot;
        for (const json& row : got["rows"])
            bySlot[row["row"].get<int64_t>()] = &row;
        for (const json& row : data["rows"]) {
            const auto it = bySlot.find(row["slot"].get<int64_t>());
            ASSERT_NE(it, bySlot.end()) << data["page"] << "/" << row["slot"];
            const json& values = (*it->second)["values"];
            // Must stop here on a mismatch, because the loop below uses one index for both lists.
            ASSERT_EQ(values.size(), row["values"].size());
            for (std::size_t k = 0; k < values.size(); ++k)
                EXPECT_EQ(WrittenValue(values[k]), ExpectedValue(row["values"][k], expected.Column(data, k)))
                    << data["table"] << "." << row["values"][k]["column"];
            ++rows;
        }
    }
    // Shows that the loop above really compared rows and did not skip nearly everything.
    EXPECT_GT(rows, 20);

    const json allocation = page(0);
    EXPECT_EQ(allocation["kind"], "allocation");
    // 32 extents of 8 pages: the last, number 31, starts at page 31 * 8 = 248.
    ASSERT_EQ(allocation["extents"].size(), 32u);
    EXPECT_EQ(allocation["extents"][31]["first_page"], 248);
    const int64_t firstLog = image.truth["pages"]["log"][0].get<int64_t>();
    const json log = page(firstLog);
    EXPECT_EQ(log["kind"], "log");
    EXPECT_EQ(log["header"]["thispage"], firstLog);
    // The header's nextrno must agree with the number of records listed, so a record left out is
    // noticed.
    EXPECT_EQ(log["records"].size(), log["header"]["nextrno"].get<std::size_t>());
    for (const json& index : image.truth["pages"]["index"]) {
        const json got = page(index.get<int64_t>());
        EXPECT_EQ(got["kind"], "index");
        // The index number appears in the index object and in the page header, and the two must
        // agree.
        EXPECT_EQ(got["index"]["indid"], got["header"]["indid"]);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, JsonListingTest,
                         ::testing::Values(Server{"Sybase1100Big", "sybase", "1100", "big"},
                                           Server{"Microsoft600Little", "microsoft", "600", "little"}),
                         ServerName);

}  // namespace
}  // namespace report_e2e
