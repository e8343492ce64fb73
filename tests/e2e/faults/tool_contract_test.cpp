// What tessarok-report promises whatever happens under it: a file named with -o is
// written whole or not at all (a signal to stop, a write past the file size limit, a
// recovery with nothing to write leave it as it was, also through a symbolic link);
// standard output that did not finish says so in its last line; an output that is an
// input of the run is refused; the password leaves no copy in the environment, in
// standard input's unread bytes or in a core file. And its command line: --help,
// --version, the forms getopt_long reads, a page display longer than the text pane,
// -o for a page, the database read without -D, a failed write of a page.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <thread>

namespace report_e2e {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr char kPassword[] = "s3cret-pass";
constexpr char kSqlIncomplete[] = "/* The output is incomplete: the run did not finish. */\n";
constexpr char kTextIncomplete[] = "*** The output is incomplete: the run did not finish. ***\n";

// tessarok-report started with its descriptors and variables: standard input from `in`,
// standard output and error to `out` and `err` (descriptors, kept open by the caller),
// and what `inChild` does before the program starts.
pid_t Start(const std::vector<std::string>& args, const Environment& env, int in, int out, int err,
            const std::function<void()>& inChild = {})
{
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), BinDir() + "/tessarok-report");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        if (inChild)
            inChild();
        std::vector<char*> cargs;
        for (std::string& a : argv)
            cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    return pid;
}

// The exit status, or -1 for a process that did not exit.
int ExitStatus(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Waits (a while, in small steps) until the condition holds.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 3000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The names in a folder that an output may have left beside its target.
std::vector<std::string> LeftBeside(const fs::path& folder, const std::string& target)
{
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("." + target + ".", 0) == 0)
            left.push_back(e.path().filename().string());
    return left;
}

Selection All()
{
    Selection s;
    s.all = true;
    return s;
}

class ToolContractTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        image_ = std::make_unique<GeneratedImage>();
        const fs::path passwords = image_->dir.path() / "passwords.txt";
        std::ofstream(passwords) << "sa:" << kPassword << "\n";
        ok_ = Generate(*image_, {"--login", "sa:sa", "--login", "alice:sa", "--login", "bob", "--seed", "41", "--transactions", "150", "--rows", "1-3", "--outcomes", "85,10,5,0",
                                 "--system", "0.3", "--password-file", passwords.string(), "--dump",
                                 (image_->dir.path() / "log.dmp").string()});
    }
    static void TearDownTestSuite()
    {
        image_.reset();
    }
    void SetUp() override { ASSERT_TRUE(ok_); }

    static const GeneratedImage& Image() { return *image_; }
    static std::string Dump() { return (image_->dir.path() / "log.dmp").string(); }
    static std::string Id(const json& x)
    {
        return std::to_string(x["xactid"]["page"].get<long>()) + "," + std::to_string(x["xactid"]["row"].get<long>());
    }
    // A transaction that changed system tables only, and a committed one with changes.
    static const json* Transaction(bool systemOnly)
    {
        for (const json& x : image_->truth["transactions"])
            if (systemOnly ? x["changes"].empty() && !x["system_changes"].empty()
                           : x["status"] == "C" && !x["changes"].empty())
                return &x;
        return nullptr;
    }
    // A run with the password on standard input.
    static RunResult Report(const std::vector<std::string>& args, const Environment& extra = {})
    {
        return report_e2e::Run("tessarok-report", Image().ReportArguments(args), std::string(kPassword) + "\n",
                   Image().ReportEnvironment(extra));
    }
    // A run started with the password in a file on standard input, output and errors
    // into files; the descriptors are closed when the run has ended.
    struct Started {
        pid_t pid;
        std::string out, err;
    };
    static Started StartReport(const std::vector<std::string>& args, const Environment& extra,
                               const std::function<void()>& inChild = {})
    {
        const std::string in = Image().File("password.txt").string(), out = Image().File("run.out").string(),
                          err = Image().File("run.err").string();
        std::ofstream(in) << kPassword << "\n";
        const int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                            open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        const pid_t pid = Start(Image().ReportArguments(args), Image().ReportEnvironment(extra), fds[0], fds[1],
                                fds[2], inChild);
        for (int fd : fds)
            close(fd);
        return {pid, out, err};
    }

    static std::unique_ptr<GeneratedImage> image_;
    static bool ok_;
};
std::unique_ptr<GeneratedImage> ToolContractTest::image_;
bool ToolContractTest::ok_ = false;

// The run stops itself (TESSAROK_STOP_READS_AFTER) half way through the log; the signal
// comes then, and the run goes on to its next page read, where it stops.
TEST_F(ToolContractTest, ASignalStopsTheRunAndLeavesTheFileAsItWas)
{
    const ExpectedReport expected(Image().truth);
    const std::size_t logPages = Image().truth["pages"]["log"].size();
    ASSERT_GT(logPages, 20u);
    const std::string stopAt = std::to_string(logPages / 2);
    const fs::path file = Image().File("undo.sql");
    struct Case {
        int signal;
        const char* name;
        bool toFile;
    };
    const Case cases[] = {{SIGTERM, "SIGTERM", true}, {SIGINT, "SIGINT", true}, {SIGHUP, "SIGHUP", true},
                          {SIGTERM, "SIGTERM", false}, {SIGHUP, "SIGHUP", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.toFile ? " with -o FILE" : " on standard output"));
        std::ofstream(file) << "the script of an earlier run\n";
        const Started run = StartReport({"--undo", "--all", "-o", c.toFile ? file.string() : "-"},
                                        {{"TESSAROK_STOP_READS_AFTER", stopAt}});
        int status = 0;
        ASSERT_EQ(waitpid(run.pid, &status, WUNTRACED), run.pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the run did not reach page read " << stopAt;
        kill(run.pid, c.signal);
        kill(run.pid, SIGCONT);
        EXPECT_EQ(ExitStatus(run.pid), 3);

        const std::string stopped = std::string("Tessarok Error: The run was stopped by ") + c.name + ".\n";
        if (c.toFile) {
            EXPECT_EQ(Slurp(run.err),
                      stopped + "Tessarok Error: The output is removed: " + file.string() + " is left as it was.\n");
            EXPECT_EQ(Slurp(file), "the script of an earlier run\n");
            EXPECT_EQ(Slurp(run.out), "");
            EXPECT_TRUE(LeftBeside(file.parent_path(), "undo.sql").empty());
            continue;
        }
        // Standard output keeps the transactions written before the stop, each whole,
        // and the comment that says the script is not all.
        EXPECT_EQ(Slurp(run.err), stopped);
        std::string written = Slurp(run.out);
        const std::string incomplete = kSqlIncomplete;
        ASSERT_GT(written.size(), incomplete.size());
        EXPECT_EQ(written.substr(written.size() - incomplete.size()), incomplete);
        written.resize(written.size() - incomplete.size());
        const std::string whole = expected.Script(All(), false);
        ASSERT_LT(written.size(), whole.size());
        EXPECT_EQ(whole.substr(0, written.size()), written);
        EXPECT_TRUE(written.size() > 4 && written.substr(written.size() - 4) == "go\n\n") << "a batch was cut";
    }
}

// A write past the file size limit fails (SIGXFSZ does not end the tool): the run fails
// with the system's reason and the target is left as it was.
TEST_F(ToolContractTest, AFilePastTheSizeLimitFailsTheRunAndLeavesTheTarget)
{
    const ExpectedReport expected(Image().truth);
    ASSERT_GT(expected.Script(All(), false).size(), 64u * 1024);
    const fs::path file = Image().File("limited.sql");
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--undo", "--all"}, {"--save", "alltypes,wide", "--redo"}}) {
        SCOPED_TRACE(mode[0]);
        std::ofstream(file) << "kept\n";
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"-o", file.string()});
        const Started run = StartReport(args, {}, [] {
            const struct rlimit limit {16 * 1024, 16 * 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        EXPECT_EQ(ExitStatus(run.pid), 1);
        EXPECT_EQ(Slurp(run.err), "Tessarok Error: Writing " + file.string() +
                                      " failed: File too large\nThe output is removed: " + file.string() +
                                      " is left as it was.\n");
        EXPECT_EQ(Slurp(file), "kept\n");
        EXPECT_TRUE(LeftBeside(file.parent_path(), "limited.sql").empty());
    }
}

// -o naming the dump, a file of the server image or the profile (also through a
// symbolic link) ends the run with status 2 before anything is written.
TEST_F(ToolContractTest, AnOutputThatIsAnInputOfTheRunIsRefused)
{
    const std::string profile = (Image().dir.path() / "profile.ini").string();
    std::ofstream(profile) << "[DBMS]\nVendor=Sybase\n";
    const fs::path link = Image().File("latest.dmp");
    fs::remove(link);
    fs::create_symlink(Dump(), link);
    const std::string database = fs::canonical(Image().image / (Image().database + ".db")).string();
    const std::string master = fs::canonical(Image().image / "master.db").string();
    // Another database file of the image, which this run does not open.
    const fs::path spare = Image().image / "spare.db";
    fs::copy_file(database, spare, fs::copy_options::overwrite_existing);
    struct Case {
        std::string output, input;
        std::vector<std::string> mode;
    };
    const Case cases[] = {
        {Dump(), Dump(), {"--undo"}},
        {link.string(), Dump(), {"--report"}},
        {database, database, {"--undo"}},
        {master, master, {"--page", "1"}},
        {profile, profile, {"--syslogs"}},
        {spare.string(), fs::canonical(spare).string(), {"--undo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string before = Slurp(c.output);
        ASSERT_FALSE(before.empty());
        std::vector<std::string> args{"--dump", Dump()};
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        args.insert(args.end(), {"-o", c.output});
        const RunResult r = Report(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "Tessarok Error: The output " + c.output + " is the same file as " + c.input +
                             ", which this run reads: nothing is written.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Slurp(c.output), before);
    }
    fs::remove(profile);
    fs::remove(spare);
    // A file beside the image that is no database file of it is an output like any other.
    const fs::path notes = Image().image / "notes.txt";
    std::ofstream(notes) << "notes\n";
    const RunResult beside = Report({"--syslogs", "-o", notes.string()});
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_NE(Slurp(notes), "notes\n");
    fs::remove(notes);
}

// A recovery with nothing to write leaves a file that was there; written through a
// symbolic link, it replaces the file the link names (which whoever holds the old file
// still sees whole) and the link stays.
TEST_F(ToolContractTest, RecoveryLeavesAFileItDidNotMakeAndReplacesWhatALinkNames)
{
    const ExpectedReport expected(Image().truth);
    const json* systemOnly = Transaction(true);
    const json* committed = Transaction(false);
    ASSERT_TRUE(systemOnly && committed);
    const fs::path real = Image().File("real.sql"), held = Image().File("held.sql"), link = Image().File("link.sql");
    for (const fs::path& p : {real, held, link})
        fs::remove(p);
    std::ofstream(real) << "precious\n";
    fs::create_hard_link(real, held);
    fs::create_symlink(real, link);

    for (const fs::path& target : {real, link}) {
        SCOPED_TRACE(target.string());
        const RunResult none = Report({"--recover", Id(*systemOnly), "--undo", "-o", target.string()});
        EXPECT_EQ(none.status, 1);
        EXPECT_EQ(none.err, "Information Only: No user tables affected!\n");
        EXPECT_EQ(Slurp(real), "precious\n");
        EXPECT_TRUE(fs::is_symlink(link));
    }
    const RunResult written = Report({"--recover", Id(*committed), "--redo", "-o", link.string()});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(FirstDifference(Slurp(real), expected.TransactionScript(*committed, true)), "");
    EXPECT_EQ(Slurp(held), "precious\n");
    EXPECT_TRUE(LeftBeside(real.parent_path(), "real.sql").empty());
}

// The value of a process's /proc file, empty when it cannot be read.
std::string ProcFile(pid_t pid, const char* name)
{
    return Slurp("/proc/" + std::to_string(pid) + "/" + name);
}

// The soft core size limit that /proc/PID/limits shows ("unlimited" or a number).
std::string CoreLimit(pid_t pid)
{
    std::smatch m;
    const std::string limits = ProcFile(pid, "limits");
    return std::regex_search(limits, m, std::regex("Max core file size +([^ ]+)")) ? m[1].str() : "";
}

// The password comes on standard input, and the variable is set too: while the tool
// waits for the line, the variable is gone from its environment and no core can be
// dumped; after the login the core limit is back; the bytes after the line are left for
// the next reader.
TEST_F(ToolContractTest, ThePasswordLeavesNoCopyInTheEnvironmentOrInStandardInput)
{
    const ExpectedReport expected(Image().truth);
    const std::string whole = expected.Screen(All());
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    fcntl(out[0], F_SETPIPE_SZ, 4096);
    const int capacity = fcntl(out[0], F_GETPIPE_SZ);
    ASSERT_GT(whole.size(), static_cast<std::size_t>(4 * capacity)) << "the report must outgrow the pipe";
    const std::string err = Image().File("password.err").string();
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    struct rlimit hard {};
    getrlimit(RLIMIT_CORE, &hard);
    const rlim_t given = hard.rlim_max == RLIM_INFINITY ? 1 << 20 : std::min<rlim_t>(hard.rlim_max, 1 << 20);
    Environment env = Image().ReportEnvironment({{"TESSAROK_PASSWORD", kPassword}});
    const pid_t pid = Start(Image().ReportArguments({"--all"}), env, in[0], out[1], errFd, [&] {
        const struct rlimit limit {given, hard.rlim_max};
        setrlimit(RLIMIT_CORE, &limit);
        // (AddressSanitizer would set the limit to 0 itself.)
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", ((asan && *asan ? std::string(asan) + ":" : "") + "disable_coredump=0").c_str(), 1);
        close(in[1]);
        close(out[0]);
    });
    close(out[1]);
    close(errFd);

    // Waiting for the line: the tool runs, its core limit is 0 and the variable is gone.
    const std::string tool = BinDir() + "/tessarok-report";
    const bool waiting = WaitFor([&] {
        std::error_code e;
        const std::string environ = ProcFile(pid, "environ");
        return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", e) == fs::path(tool) && CoreLimit(pid) == "0" &&
               !environ.empty() && environ.find("TESSAROK_PASSWORD") == std::string::npos;
    });
    EXPECT_TRUE(waiting) << ProcFile(pid, "limits");
    const std::string environ = ProcFile(pid, "environ");
    EXPECT_EQ(environ.find(kPassword), std::string::npos);
    EXPECT_NE(environ.find("TESSAROK_IMAGE_PATH="), std::string::npos) << "the rest of the environment stays";

    const std::string line = std::string(kPassword) + "\nleft for the next reader\n";
    ASSERT_EQ(write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(in[1]);
    // After the login, while the report waits for a reader, the core limit is back.
    int queued = 0;
    EXPECT_TRUE(WaitFor([&] { return ioctl(out[0], FIONREAD, &queued) == 0 && queued == capacity; }));
    if (given > 0) {
        EXPECT_EQ(CoreLimit(pid), std::to_string(given));
    }
    std::string written;
    char buffer[65536];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        written.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    EXPECT_EQ(ExitStatus(pid), 0) << Slurp(err);
    EXPECT_EQ(FirstDifference(written, whole), "");
    EXPECT_EQ(Slurp(err), "");
    // Nothing after the line was taken from standard input.
    fcntl(in[0], F_SETFL, O_NONBLOCK);
    const ssize_t left = read(in[0], buffer, sizeof buffer);
    close(in[0]);
    EXPECT_EQ(std::string(buffer, left > 0 ? static_cast<std::size_t>(left) : 0), "left for the next reader\n");
}

TEST_F(ToolContractTest, HelpVersionAndTheFormsOfTheCommandLine)
{
    const RunResult help = report_e2e::Run("tessarok-report", {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: tessarok-report -S SERVER -U LOGIN [-D DATABASE]", 0), 0u) << help.out;
    const RunResult h = report_e2e::Run("tessarok-report", {"-h", "-S", "ignored"});
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, help.out);
    const std::string versionText = TESSAROK_VERSION_TEXT;
    const RunResult version = report_e2e::Run("tessarok-report", {"--version"});
    EXPECT_EQ(version.status, 0);
    // The version line, then the client library of the slots and which datatypes the
    // program formats itself with it.
    const std::string line = "tessarok-report (Tessarok) " + versionText.substr(versionText.rfind(' ') + 1) + "\n";
    EXPECT_EQ(version.out.substr(0, line.size()), line);
    EXPECT_NE(version.out.find("\nClient library: "), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("through the client library: "), std::string::npos) << version.out;

    const RunResult unknown = report_e2e::Run("tessarok-report", {"-S", "demo", "-U", "sa", "--frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err,
              "tessarok-report: unrecognized option '--frobnicate'\nTry 'tessarok-report --help' for more information.\n");

    // Joined values, --opt=value and abbreviations give the report the separate forms give.
    const ExpectedReport expected(Image().truth);
    Selection s;
    s.all = true;
    s.tables = {"alltypes"};
    const std::string file = Image().File("joined.rpt").string();
    const RunResult joined =
        report_e2e::Run("tessarok-report",
            {"-S" + Image().image.filename().string(), "-Usa", "-D" + Image().database, "--password-std", "--al",
             "--tab=alltypes", "--rep", "-o" + file, "--"},
            std::string(kPassword) + "\n", Image().ReportEnvironment());
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(FirstDifference(Slurp(file), expected.ReportFile(s)), "");
}

// Without -D the tool says which database it reads.
TEST_F(ToolContractTest, WithoutADatabaseTheToolSaysWhichItReads)
{
    const std::string server = Image().image.filename().string();
    const RunResult r = report_e2e::Run("tessarok-report", {"-S", server, "-U", "sa", "--password-stdin", "--all"},
                            std::string(kPassword) + "\n", Image().ReportEnvironment());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Tessarok: No database given (-D): the database master of " + server + " is read.\n");
}

// A data page of 240 bit columns with long names: its display is longer than the text
// pane's 31767 characters, and written whole, to standard output and with -o to a file.
// A write to a full standard output fails with its reason.
TEST(ToolPageTest, APageLongerThanTheTextPaneIsWrittenWhole)
{
    GeneratedImage image;
    std::vector<std::string> options{"--schema", "generated", "--tables", "1", "--initial-rows", "120",
                                     "--transactions", "3"};
    std::string kinds;
    for (int i = 0; i < 240; ++i)
        kinds += i ? ",bit" : "bit";
    options.insert(options.end(), {"--column-kinds", kinds});
    for (int i = 2; i <= 240; ++i) {
        char name[31], hex[61] = {};
        std::snprintf(name, sizeof name, "bit_%03d_of_a_long_column_name", i);
        for (int k = 0; name[k]; ++k)
            std::snprintf(hex + 2 * k, 3, "%02x", static_cast<unsigned char>(name[k]));
        options.insert(options.end(), {"--column-name-hex", "t1.c" + std::to_string(i) + "=" + hex});
    }
    ASSERT_TRUE(Generate(image, options));
    const ExpectedReport expected(image.truth);

    // The fullest data page, and its display's body: the column names, an empty line,
    // one line per row.
    const json* fullest = nullptr;
    for (const json& d : image.truth["data_rows"])
        if (d["table"] == "t1" && (!fullest || d["rows"].size() > (*fullest)["rows"].size()))
            fullest = &d;
    ASSERT_TRUE(fullest);
    // Its rows in slot order, each with its table as the expectations take a row.
    std::map<int, json> bySlot;
    for (const json& row : (*fullest)["rows"]) {
        json withTable = row;
        withTable["table_id"] = (*fullest)["table_id"];
        bySlot.emplace(row["slot"].get<int>(), withTable);
    }
    std::vector<json> rows;
    for (const auto& [slot, row] : bySlot)
        rows.push_back(row);
    ASSERT_FALSE(rows.empty());
    std::string body;
    for (std::size_t i = 0; i < rows[0]["values"].size(); ++i)
        body += (i ? "\t" : "") + expected.Column(rows[0], i)["name"].get<std::string>();
    body += "\n\n";
    for (const json& row : rows) {
        for (std::size_t i = 0; i < row["values"].size(); ++i)
            body += (i ? "\t" : "") + expected.RawValue(row, i);
        body += "\n";
    }
    ASSERT_GT(body.size(), 31767u);

    const std::string page = std::to_string((*fullest)["page"].get<long>());
    const RunResult screen = image.Report({"--page", page});
    ASSERT_EQ(screen.status, 0) << screen.err;
    EXPECT_EQ(screen.err, "");
    const std::size_t headerEnd = screen.out.find('\n');
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_NE(screen.out.find(" dbo.t1 "), std::string::npos);
    EXPECT_EQ(FirstDifference(screen.out.substr(headerEnd + 1), body), "");

    const std::string file = image.File("page.txt").string();
    const RunResult toFile = image.Report({"--page", page, "-o", file});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(Slurp(file), screen.out);

    // Standard output on a full disk.
    const int full = open("/dev/full", O_WRONLY);
    const int nothing = open("/dev/null", O_RDONLY);
    const std::string err = image.File("full.err").string();
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Environment env = image.ReportEnvironment();
    const pid_t pid = Start(image.ReportArguments({"--page", page}), env, nothing, full, errFd);
    for (int fd : {full, nothing, errFd})
        close(fd);
    EXPECT_EQ(ExitStatus(pid), 1);
    EXPECT_EQ(Slurp(err), "Tessarok Error: Writing standard output failed: No space left on device\n"
                          "The output is incomplete.\n");
}

}  // namespace
}  // namespace report_e2e
