// The fleet of the README: GNU parallel runs tessarok-report --format json over a
// folder of dumps, one job a dump (the server and database taken from the file's
// name), and the merged lines are the three ground truths: each stream's header names
// its server, database and dump, and the transactions after it are that dump's.
#include "e2e/log/expected_report.h"
#include "e2e/log/json_lines.h"
#include "e2e/log/report_tools.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace report_e2e {
namespace {

using nlohmann::json;

struct Member {
    const char* server;
    const char* database;
    const char* version;
    const char* order;
    const char* seed;
};

const Member kFleet[] = {
    {"north", "sales", "1100", "big", "41"},
    {"south", "ledger", "492", "little", "42"},
    {"west", "stock", "1000", "big", "43"},
};

TEST(FleetTest, ParallelJobsOverADumpEachGiveEachDumpsTransactions)
{
    if (std::system("parallel --version > /dev/null 2>&1") != 0)
        GTEST_FAIL() << "GNU parallel is not installed (scripts/install-deps installs it)";
    TempDir dir("tessarok-fleet");
    const auto images = dir.path() / "images";
    const auto dumps = dir.path() / "dumps";
    std::filesystem::create_directories(dumps);
    std::map<std::string, json> truths;  // by server
    for (const Member& m : kFleet) {
        const auto truth = dir.path() / (std::string(m.server) + ".json");
        const auto dump = dumps / (std::string(m.server) + "_" + m.database + ".dmp");
        const RunResult r = report_e2e::Run("tessarok-mkimage",
                                {"--out", (images / m.server).string(), "--truth", truth.string(), "--dump",
                                 dump.string(), "--log-only-in-dump", "--database", m.database, "--version",
                                 m.version, "--byte-order", m.order, "--seed", m.seed, "--transactions", "30",
                                 "--rows", "1-4", "--outcomes", "70,15,10,5", "--concurrency", "3"});
        ASSERT_EQ(r.status, 0) << r.err;
        truths[m.server] = json::parse(Slurp(truth));
    }

    // The README's command, on all cores of this machine.
    const auto merged = dir.path() / "fleet.jsonl";
    const std::string command =
        "cd '" + dir.path().string() + "' && TESSAROK_IMAGE_PATH='" + images.string() + "' TESSAROK_PROFILE='" +
        (dir.path() / "profile.ini").string() + "' TESSAROK_PASSWORD= PATH='" + BinDir() +
        "':\"$PATH\" parallel 'f={/.}; tessarok-report -S ${f%%_*} -U sa -D ${f#*_} --dump {} --format json' "
        "::: dumps/*.dmp > fleet.jsonl";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const std::vector<json> lines = ReadJsonLines(merged);
    EXPECT_EQ(JqLineCount(merged), static_cast<long>(lines.size()));
    // Each job's lines come out together, its header first.
    std::map<std::string, std::vector<json>> streams;
    std::string current;
    for (const json& line : lines) {
        if (line.contains("format")) {
            current = line["server"].get<std::string>();
            EXPECT_EQ(streams.count(current), 0u) << "one stream a server";
            EXPECT_EQ(line["database"], truths.at(current)["database"]["name"]);
            EXPECT_EQ(line["dump"], "dumps/" + current + "_" + line["database"].get<std::string>() + ".dmp");
            streams[current];
        } else {
            ASSERT_FALSE(current.empty()) << "a line before any header";
            streams[current].push_back(line);
        }
    }
    ASSERT_EQ(streams.size(), std::size(kFleet));
    for (const auto& [server, got] : streams) {
        SCOPED_TRACE(server);
        const ExpectedReport expected(truths.at(server));
        const ExpectedReport::Chosen chosen = expected.Choose(Selection{});
        ASSERT_EQ(got.size(), chosen.ended.size());
        ASSERT_FALSE(got.empty());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const json& x = *chosen.ended[i];
            EXPECT_EQ(got[i]["xact"], (json{x["xactid"]["page"], x["xactid"]["row"]}));
            EXPECT_EQ(got[i]["outcome"], "committed");
            EXPECT_EQ(got[i]["changes"].size(), x["changes"].size());
        }
    }
}

}  // namespace
}  // namespace report_e2e
