/*
 * Runs the test programs as child processes and gathers their exit status and output, with helpers
 * to read and compare the texts. Generate has to succeed before Report is called: it fills in the
 * image path, database and vendor from which the report's arguments and variables are built. Both
 * go through Run, which passes standard input, output and error through files in a temporary
 * directory.
 */
#include "e2e/log/report_tools.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace report_e2e {

std::vector<std::string> ServerOptions(const Server& s)
{
    return {"--vendor", s.vendor, "--version", s.version, "--byte-order", s.order};
}

std::string ServerName(const ::testing::TestParamInfo<Server>& info)
{
    return info.param.name;
}

std::string Slurp(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string FirstDifference(const std::string& got, const std::string& expected)
{
    if (got == expected)
        return "";
    std::size_t at = 0;
    // When one text is the start of the other, this stops at the shorter one's end, where `substr`
    // still gives an empty string.
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    auto around = [at](const std::string& text) {
        std::size_t from = at;
        for (int lines = 0; from > 0 && lines < 3; --from)
            lines += text[from - 1] == '\n';
        return text.substr(from, at - from) + "<<HERE>>" + text.substr(at, 300);
    };
    return "first difference at byte " + std::to_string(at) + "\n--- got\n" + around(got) + "\n--- expected\n" +
           around(expected);
}

RunResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& input,
              const Environment& env)
{
    TempDir io("tessarok-run");
    const std::string in = (io.path() / "in").string(), out = (io.path() / "out").string(),
                      err = (io.path() / "err").string();
    {
        // The scope closes the file, so all input is on disk before the child opens it.
        std::ofstream f(in, std::ios::binary);
        f << input;
    }
    const std::string path = BinDir() + "/" + program;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers go into the strings of `argv`, which must not change before execv; the list
    // has to end with a null.
    std::vector<char*> cargs;
    for (std::string& a : argv)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int fds[3] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                            open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        // Files rather than pipes: the child can write any amount while the parent just waits.
        for (int i = 0; i < 3; ++i)
            dup2(fds[i], i);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        execv(path.c_str(), cargs.data());
        // Reached only if execv fails; `_exit` keeps the child from flushing buffers copied from
        // the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    // A child ended by a signal gives -1, which no exit status can be.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
}

std::vector<std::string> GeneratedImage::ReportArguments(const std::vector<std::string>& args) const
{
    std::vector<std::string> all{"-S", image.filename().string(), "-U", "sa", "-D", database, "--password-stdin"};
    if (microsoft) {
        all.push_back("--vendor");
        all.push_back("microsoft");
    }
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

Environment GeneratedImage::ReportEnvironment(const Environment& extra) const
{
    // A profile of its own: no preference of another test's profile applies.
    Environment env{{"TESSAROK_IMAGE_PATH", image.parent_path().string()},
                    {"TESSAROK_PROFILE", (dir.path() / "profile.ini").string()}};
    // Run sets variables in order and overwrites, so an `extra` TESSAROK_PROFILE replaces the one
    // above.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

RunResult GeneratedImage::Report(const std::vector<std::string>& args, const Environment& extra) const
{
    // The newline is the input for --password-stdin: one empty line.
    return Run("tessarok-report", ReportArguments(args), "\n", ReportEnvironment(extra));
}

bool Generate(GeneratedImage& image, const std::vector<std::string>& options)
{
    image.image = image.dir.path() / "image";
    const auto truth = image.dir.path() / "truth.json";
    std::vector<std::string> args{"--out", image.image.string(), "--truth", truth.string()};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = Run("tessarok-mkimage", args);
    // EXPECT, since ASSERT cannot be used in a function that returns a value. On failure `truth`
    // is not filled in.
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.status != 0)
        return false;
    image.truth = nlohmann::json::parse(Slurp(truth));
    image.database = image.truth["database"]["name"].get<std::string>();
    image.microsoft = image.truth["server"]["vendor"] == "microsoft";
    return true;
}

}  // namespace report_e2e
