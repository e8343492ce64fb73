// tessarok-report when things fail under it: outputs on a full disk or in a folder where
// no file can be made, a server that drops the connection in the middle of a report
// (the image server's TESSAROK_FAIL_READS_AFTER), queries that fail
// (TESSAROK_FAIL_QUERIES_AFTER), client libraries that are missing or lack the
// exports, and a dump file cut while the report reads it. Every one ends the run with
// status 1 and its message on standard error; what was written before stays whole (a
// recovery that cannot finish leaves no file).
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <thread>

namespace report_e2e {
namespace {

using nlohmann::json;

class ToolFaultsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        image_ = std::make_unique<GeneratedImage>();
        ok_ = Generate(*image_, {"--seed", "31", "--transactions", "120", "--rows", "1-3", "--outcomes",
                                 "85,10,5,0", "--dump", (image_->dir.path() / "log.dmp").string()});
    }
    static void TearDownTestSuite()
    {
        image_.reset();
    }
    void SetUp() override { ASSERT_TRUE(ok_); }

    static const GeneratedImage& Image() { return *image_; }
    static std::string Dump() { return (image_->dir.path() / "log.dmp").string(); }

    // A committed transaction with changes, as PAGE,ROW.
    static std::string SomeTransaction()
    {
        for (const json& x : image_->truth["transactions"])
            if (x["status"] == "C" && !x["changes"].empty())
                return std::to_string(x["xactid"]["page"].get<long>()) + "," +
                       std::to_string(x["xactid"]["row"].get<long>());
        return "";
    }

    static std::unique_ptr<GeneratedImage> image_;
    static bool ok_;
};
std::unique_ptr<GeneratedImage> ToolFaultsTest::image_;
bool ToolFaultsTest::ok_ = false;

// A folder in which no file can be made: a folder without write permission, or, for a
// user whom permissions do not stop (root), /sys, where the kernel makes no files.
std::filesystem::path UnwritableFolder(const std::filesystem::path& base)
{
    const std::filesystem::path folder = base / "read-only";
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), 0555);
    for (const std::filesystem::path& candidate : {folder, std::filesystem::path("/sys")}) {
        const std::string probe = (candidate / "probe").string();
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return candidate;
        close(fd);
        unlink(probe.c_str());
    }
    return {};
}

TEST_F(ToolFaultsTest, OutputOnAFullDiskOrInAReadOnlyFolderFailsTheRun)
{
    const std::string xact = SomeTransaction();
    ASSERT_FALSE(xact.empty());
    const std::vector<std::vector<std::string>> modes = {
        {"--report", "--all"},
        {"--undo"},
        {"--redo", "--all"},
        {"--syslogs", "--report"},
        {"--recover", xact, "--report"},
        {"--recover", xact, "--undo"},
        {"--save", "alltypes", "--bcp"},
        {"--save", "alltypes", "--prn"},
        {"--save", "alltypes,wide", "--undo"},
    };
    const std::filesystem::path folder = UnwritableFolder(Image().dir.path());
    ASSERT_FALSE(folder.empty()) << "no folder where files cannot be made";
    const std::string inFolder = (folder / "out.txt").string();
    for (const auto& mode : modes) {
        std::string shown;
        for (const std::string& a : mode)
            shown += a + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"-o", "/dev/full"});
        const RunResult full = Image().Report(args);
        EXPECT_EQ(full.status, 1);
        EXPECT_TRUE(std::regex_match(full.err, std::regex("Tessarok Error: Writing /dev/full failed: [^\n]+\n"
                                                          "The output is incomplete\\.\n")))
            << full.err;
        EXPECT_EQ(full.out, "");

        args = mode;
        args.insert(args.end(), {"-o", inFolder});
        const RunResult unwritable = Image().Report(args);
        EXPECT_EQ(unwritable.status, 1);
        // The numbered error's text, then the system's reason.
        const std::string opened = "Tessarok: File " + inFolder + " failed to open .               \n";
        EXPECT_EQ(unwritable.err.substr(0, opened.size()), opened);
        EXPECT_TRUE(std::regex_match(unwritable.err.substr(opened.size()), std::regex("[^\n]+\n"))) << unwritable.err;
        EXPECT_EQ(unwritable.out, "");
        EXPECT_FALSE(std::filesystem::exists(inFolder));
    }
}

// The blocks of a text that ends each block with `end`, in order.
std::vector<std::string> Blocks(const std::string& text, const std::string& end)
{
    std::vector<std::string> out;
    for (std::size_t at = 0, next; (next = text.find(end, at)) != std::string::npos; at = next + end.size())
        out.push_back(text.substr(at, next + end.size() - at));
    return out;
}

// A file output is written whole or not at all: a run that stops at a page it cannot
// read leaves the file that was there as it was. Standard output keeps what was
// written, each transaction whole, and ends with a line that says it is incomplete.
TEST_F(ToolFaultsTest, ConnectionDroppedInTheMiddleLeavesNoCutOutput)
{
    const ExpectedReport expected(Image().truth);
    Selection committed;
    struct Output {
        std::vector<std::string> args;
        std::string whole;  // the output of a run that is not stopped
        std::regex next;    // how a transaction's text begins
        std::string incomplete;  // the last line of a standard output that did not finish
    };
    const Output outputs[] = {
        {{"--report"}, expected.ReportFile(committed), std::regex("^trans_id: "), ""},
        {{"--undo"}, expected.Script(committed, false), std::regex("^(begin transaction |/\\* transaction: )"), ""},
        {{"--screen"}, expected.Screen(committed), std::regex("^(Status: |[0-9]+, [0-9]+\t)"),
         "*** The output is incomplete: the run did not finish. ***\n"},
        {{"--undo", "-o", "-"}, expected.Script(committed, false),
         std::regex("^(begin transaction |/\\* transaction: )"),
         "/* The output is incomplete: the run did not finish. */\n"},
    };
    // The pages a report reads: the log's, and the data pages that insind records name.
    std::set<int32_t> pages;
    for (const json& p : Image().truth["pages"]["log"])
        pages.insert(p.get<int32_t>());
    for (const json& x : Image().truth["transactions"])
        for (const json& c : x["changes"])
            if (c["op"] == "insind")
                pages.insert(c["data_page"].get<int32_t>());
    const std::regex stopped("Tessarok Error: Failed to read page ([0-9]+)\nThe report stops here\\.\n");
    const std::string earlier = "the output of an earlier run\n";
    for (const Output& o : outputs) {
        const bool toStandardOutput = !o.incomplete.empty();
        SCOPED_TRACE(o.args[0] + (toStandardOutput ? " to standard output" : " to a file"));
        const std::string file = Image().File("out.txt").string();
        const std::string removed = "Tessarok Error: The output is removed: " + file + " is left as it was.\n";
        std::vector<std::string> args = o.args;
        if (!toStandardOutput)
            args.insert(args.end(), {"-o", file});
        std::size_t middle = 0;  // runs stopped after some of the output was written
        bool finished = false;
        for (int allowed = 0; allowed < 200 && !finished; allowed += 3) {
            SCOPED_TRACE("reads allowed: " + std::to_string(allowed));
            {
                std::ofstream(file, std::ios::binary) << earlier;
            }
            const RunResult r = Image().Report(args, {{"TESSAROK_FAIL_READS_AFTER", std::to_string(allowed)}});
            if (r.status == 0) {
                EXPECT_EQ(FirstDifference(toStandardOutput ? r.out : Slurp(file), o.whole), "");
                EXPECT_EQ(r.err, "");
                finished = true;
                continue;
            }
            EXPECT_EQ(r.status, 1);
            std::smatch m;
            if (!std::regex_search(r.err, m, stopped, std::regex_constants::match_continuous))
                continue;  // the connection needed those reads: a login or catalog failure
            EXPECT_TRUE(pages.count(std::stoi(m[1]))) << "it stopped at a page that the report does not read";
            const std::string after = m.suffix();
            if (!toStandardOutput) {
                // Nothing of this run reached the file, and no temporary file is left.
                EXPECT_EQ(Slurp(file), earlier);
                EXPECT_TRUE(after.empty() || after == removed) << after;
                middle += after == removed;
                for (const auto& entry : std::filesystem::directory_iterator(Image().dir.path()))
                    EXPECT_EQ(entry.path().filename().string().find(".out.txt."), std::string::npos)
                        << entry.path();
                continue;
            }
            EXPECT_EQ(after, "");
            // What was written is the first transactions of the whole output, each whole,
            // and the line that says it is not all.
            std::string written = r.out;
            if (written.empty())
                continue;
            ASSERT_GE(written.size(), o.incomplete.size());
            EXPECT_EQ(written.substr(written.size() - o.incomplete.size()), o.incomplete);
            written.resize(written.size() - o.incomplete.size());
            ASSERT_LE(written.size(), o.whole.size());
            EXPECT_EQ(o.whole.substr(0, written.size()), written);
            EXPECT_TRUE(std::regex_search(o.whole.substr(written.size()), o.next)) << "a transaction was cut";
            middle += !written.empty();
        }
        EXPECT_TRUE(finished);
        EXPECT_GE(middle, 3u);
    }
}

// A recovery reads the begin record's page, the log pages after it and the data pages
// its insind records name: a read that fails stops it with its message and no file.
TEST_F(ToolFaultsTest, RecoveryStopsAtAPageItCannotRead)
{
    const ExpectedReport expected(Image().truth);
    const json* xact = nullptr;
    std::set<int32_t> dataPages;
    for (const json& x : Image().truth["transactions"]) {
        if (xact || x["status"] != "C")
            continue;
        for (const json& c : x["changes"])
            if (c["op"] == "insind") {
                xact = &x;
                dataPages.insert(c["data_page"].get<int32_t>());
            }
    }
    ASSERT_TRUE(xact);
    const std::string at = std::to_string((*xact)["xactid"]["page"].get<long>()) + "," +
                           std::to_string((*xact)["xactid"]["row"].get<long>());
    const std::string file = Image().File("one.rpt").string();
    const std::regex stopped("Tessarok Error: Failed to read page ([0-9]+)(\nThe recovery stops here\\.)?\n");
    bool finished = false;
    int atDataPage = 0;
    for (int allowed = 0; allowed < 40 && !finished; ++allowed) {
        SCOPED_TRACE("reads allowed: " + std::to_string(allowed));
        std::filesystem::remove(file);
        const RunResult r = Image().Report({"--recover", at, "--report", "-o", file},
                                           {{"TESSAROK_FAIL_READS_AFTER", std::to_string(allowed)}});
        if (r.status == 0) {
            EXPECT_EQ(FirstDifference(Slurp(file), expected.TransactionFile(*xact, true)), "");
            finished = true;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        std::smatch m;
        if (!std::regex_match(r.err, m, stopped))
            continue;  // the connection needed those reads
        EXPECT_FALSE(std::filesystem::exists(file));
        atDataPage += dataPages.count(std::stoi(m[1])) > 0;
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(atDataPage, 1);
}

TEST_F(ToolFaultsTest, QueriesThatFailEndTheRunBeforeAnythingIsWritten)
{
    const std::string file = Image().File("out.rpt").string();
    bool finished = false;
    std::size_t failed = 0;
    for (int allowed = 0; allowed < 40 && !finished; ++allowed) {
        SCOPED_TRACE("queries allowed: " + std::to_string(allowed));
        std::filesystem::remove(file);
        const RunResult r =
            Image().Report({"--report", "-o", file}, {{"TESSAROK_FAIL_QUERIES_AFTER", std::to_string(allowed)}});
        if (r.status == 0) {
            finished = true;
            continue;
        }
        // One message: the catalog query's own (fatal), or the database's when the
        // queries of the connection failed.
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.rfind("Internal Error: ", 0) == 0 ||
                    r.err == "Tessarok Error: The database testdb of " + Image().image.filename().string() +
                                 " cannot be opened: the run stops.\n")
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // No report that could pass for a finished one: no file, or an empty one.
        EXPECT_TRUE(!std::filesystem::exists(file) || std::filesystem::file_size(file) == 0);
        ++failed;
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(failed, 5u);
}

TEST_F(ToolFaultsTest, MissingLibraryOrOneWithoutTheExportsFailsTheLogin)
{
    const std::string missing = (Image().dir.path() / "no-such-library.so").string();
    const std::string bare = std::string(TESSAROK_BARE_LIBRARY) + " is not a client library: it lacks dbinit or dbversion.";
    const std::string notLoaded = "No client library can be loaded: " + missing +
                                  ": cannot open shared object file: No such file or directory";
    struct Case {
        Environment slots;
        std::string why;  // the message before the login message
    };
    const Case cases[] = {
        {{{"TESSAROK_SYBDB", missing}, {"TESSAROK_NTWDB", missing}}, notLoaded},
        {{{"TESSAROK_SYBDB", TESSAROK_BARE_LIBRARY}, {"TESSAROK_NTWDB", missing}}, bare},
        {{{"TESSAROK_SYBDB", missing}, {"TESSAROK_NTWDB", TESSAROK_BARE_LIBRARY}}, bare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slots[0].second + " / " + c.slots[1].second);
        const RunResult r = Image().Report({"--report", "-o", Image().File("never.rpt").string()}, c.slots);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Tessarok Error: " + c.why + "\nInternal Error: Login to server failed.                \n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(Image().File("never.rpt")));
    }
}

// tessarok-report with its standard output into a pipe that nobody reads: once the pipe
// is full the tool waits in its next write, in the middle of the pass. The dump file is
// cut then, and the pipe read to its end.
TEST_F(ToolFaultsTest, DumpFileCutWhileTheReportReadsIt)
{
    const ExpectedReport expected(Image().truth);
    const std::string whole = expected.Script(Selection{}, false);
    const std::string dump = Image().File("cut.dmp").string();
    std::filesystem::copy_file(Dump(), dump, std::filesystem::copy_options::overwrite_existing);
    const int64_t header = Image().truth["dump"]["header_size"].get<int64_t>();

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    fcntl(out[0], F_SETPIPE_SZ, 4096);  // the smallest pipe: it is full early in the pass
    const int capacity = fcntl(out[0], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    ASSERT_GT(whole.size(), static_cast<std::size_t>(8 * capacity)) << "the script must outgrow the pipe";
    const std::string err = Image().File("err.txt").string();
    // One thread: the pass then reads the log no faster than the pipe takes its output, so
    // the cut comes while the report reads (with more the whole small dump is read ahead).
    std::vector<std::string> argv = Image().ReportArguments({"--dump", dump, "--undo", "-o", "-", "--jobs", "1"});
    argv.insert(argv.begin(), BinDir() + "/tessarok-report");
    const Environment env = Image().ReportEnvironment();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(errFd, 2);
        close(out[0]);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> cargs;
        for (std::string& a : argv)
            cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    close(out[1]);
    // Wait for the pipe to fill (the tool then waits for a reader).
    int queued = 0;
    for (int i = 0; i < 3000 && queued < capacity; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ioctl(out[0], FIONREAD, &queued);
    }
    EXPECT_EQ(queued, capacity) << "the tool did not fill the pipe";
    std::filesystem::resize_file(dump, static_cast<std::uintmax_t>(header + 2048));  // one page left
    std::string written;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        written.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string messages = Slurp(err);
    const std::regex lost("Tessarok Error: Page ([0-9]+) of the dump file " + dump +
                          " cannot be read: the file is shorter than when it was opened\\.\n"
                          "Tessarok Error: Failed to read page \\1\nThe report stops here\\.\n");
    EXPECT_TRUE(std::regex_match(messages, lost)) << messages;
    // What was written: the first transactions of the whole script, each whole, and a
    // comment that says the script is not all.
    const std::string incomplete = "/* The output is incomplete: the run did not finish. */\n";
    ASSERT_GT(written.size(), incomplete.size());
    EXPECT_EQ(written.substr(written.size() - incomplete.size()), incomplete);
    written.resize(written.size() - incomplete.size());
    ASSERT_LT(written.size(), whole.size());
    EXPECT_GE(written.size(), static_cast<std::size_t>(capacity));
    EXPECT_EQ(whole.substr(0, written.size()), written);
    std::size_t blocks = 0;
    for (const std::string& b : Blocks(written, "go\n\n"))
        blocks += b.size();
    EXPECT_EQ(blocks, written.size()) << "a transaction was cut";
}

}  // namespace
}  // namespace report_e2e
