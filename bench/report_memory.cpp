// Peak resident size of a report pass against the number of rows one transaction
// changes. A generated image holds one committed transaction of N inserted rows; the
// report tool writes it as a report and as an undo script (to /dev/null) while the
// benchmark takes the child's peak resident size (wait4). Each kept row costs its
// value texts and a shared reference to its table's description; the last table shows,
// in this process, what a kept row costs with that reference and what it would cost
// with a private copy of the description.
//
//   report-memory-bench [N ...]        (default: 1000 10000 100000)
//
// The programs are found beside this one (the build's bin/).
#include "log/xact.h"
#include "server/catalog.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Measure {
    int status = -1;
    long peakKiB = 0;
    double seconds = 0;
};

fs::path BinDir()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

Measure RunChild(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env,
                 bool passwordLine)
{
    int input[2];
    if (pipe(input) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], 0);
        close(input[1]);
        if (FILE* null = std::fopen("/dev/null", "w"))
            dup2(fileno(null), 1);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(input[0]);
    if (passwordLine && write(input[1], "\n", 1) != 1)
        std::perror("write");
    close(input[1]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peakKiB = usage.ru_maxrss;
    return m;
}

// One table of K columns, as the column loader gives it.
cDbObject Table(int columns)
{
    cDbObject table(16003088, 16003089, 100, 0, "dbo", "t1", 'U', 0, 0);
    for (int i = 0; i < columns; ++i)
        table.columns.Insert(cColumn("column_" + std::to_string(i + 1), 56, 4, static_cast<int16_t>(2 + 4 * i), 0, 0,
                                     i + 1));
    return table;
}

// Heap bytes per kept modification of `count` rows of K int columns (SQL values: one
// text per column and an empty one), with a shared description or a private copy each.
double BytesPerRow(int columns, bool privateCopy, int count)
{
    const auto shared = std::make_shared<const cDbObject>(Table(columns));
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    {
        cModArray mods;
        for (int i = 0; i < count; ++i) {
            cMod mod;
            mod.object = privateCopy ? std::make_shared<const cDbObject>(*shared) : shared;
            const std::string text = std::to_string(100000 + i);
            mod.values.Assign(columns + 1, [&](std::size_t c) {
                return c < static_cast<std::size_t>(columns) ? std::string_view(text) : std::string_view();
            });
            mods.Append(std::move(mod));
        }
        const std::size_t after = mallinfo2().uordblks;
        return static_cast<double>(after - before) / count;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atol(argv[i]));
    if (counts.empty())
        counts = {1000, 10000, 100000};
    constexpr int kColumns = 8;

    char pattern[] = "/tmp/tessarok-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    struct Removal {
        fs::path dir;
        ~Removal() { fs::remove_all(dir); }
    } removal{dir};
    const std::string bin = BinDir().string();
    const std::vector<std::pair<std::string, std::string>> env = {
        {"TESSAROK_IMAGE_PATH", dir.string()}, {"TESSAROK_PROFILE", (dir / "profile.ini").string()}};

    std::printf("Peak resident size of tessarok-report over one transaction of N inserted rows\n");
    std::printf("(generated table of %d columns; output to /dev/null)\n\n", kColumns);
    std::printf("%10s %12s %14s %14s %10s\n", "rows", "generate s", "report MiB", "undo MiB", "undo s");
    struct Point {
        long rows;
        long report, undo;
    };
    std::vector<Point> points;
    for (long n : counts) {
        const std::string name = "img" + std::to_string(n);
        const Measure made = RunChild(
            {bin + "/tessarok-mkimage", "--out", (dir / name).string(), "--schema", "generated", "--tables", "1",
             "--columns", std::to_string(kColumns), "--initial-rows", "0", "--transactions", "1", "--rows",
             std::to_string(n), "--outcomes", "100,0,0,0", "--noise", "0", "--deletes", "0", "--insind", "0",
             "--system", "0", "--procs", "0", "--concurrency", "1"},
            env, false);
        if (made.status != 0) {
            std::fprintf(stderr, "tessarok-mkimage failed for %ld rows\n", n);
            return 1;
        }
        auto report = [&](const char* output) {
            return RunChild({bin + "/tessarok-report", "-S", name, "-U", "sa", "-D", "testdb", "--password-stdin",
                             output, "-o", "/dev/null"},
                            env, true);
        };
        const Measure rpt = report("--report");
        const Measure undo = report("--undo");
        if (rpt.status != 0 || undo.status != 0) {
            std::fprintf(stderr, "tessarok-report failed for %ld rows (%d, %d)\n", n, rpt.status, undo.status);
            return 1;
        }
        std::printf("%10ld %12.1f %14.1f %14.1f %10.1f\n", n, made.seconds, rpt.peakKiB / 1024.0,
                    undo.peakKiB / 1024.0, undo.seconds);
        points.push_back({n, rpt.peakKiB, undo.peakKiB});
        fs::remove_all(dir / name);
    }
    if (points.size() > 1) {
        std::printf("\nPeak growth per row between the sizes above (bytes):\n");
        for (std::size_t i = 1; i < points.size(); ++i) {
            const double rows = static_cast<double>(points[i].rows - points[i - 1].rows);
            std::printf("  %8ld -> %-8ld report %8.0f   undo %8.0f\n", points[i - 1].rows, points[i].rows,
                        (points[i].report - points[i - 1].report) * 1024.0 / rows,
                        (points[i].undo - points[i - 1].undo) * 1024.0 / rows);
        }
    }
    const double shared = BytesPerRow(kColumns, false, 100000);
    const double copied = BytesPerRow(kColumns, true, 100000);
    std::printf("\nHeap bytes per kept row of %d int columns (in this process, 100000 rows):\n", kColumns);
    std::printf("  shared table description   %8.0f\n", shared);
    std::printf("  private copy per row       %8.0f   (%.1f times as much)\n", copied, copied / shared);
    return 0;
}
