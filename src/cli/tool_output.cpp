#include "cli/tool_output.h"

#include "base/errors.h"
#include "base/profile.h"
#include "base/ui.h"
#include "log/report_pass.h"
#include "log/sql_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The files of the run's input, each as a path to stat and the name to show: the
// dump, the profile, every regular file the process holds open for reading, and, for
// an open master.db (the image server library's), every database file of its image
// (NAME.db beside it).
std::vector<std::pair<std::string, std::string>> InputsOfTheRun(const ReportToolOptions& options)
{
    std::vector<std::pair<std::string, std::string>> inputs;
    if (!options.dumpFile.empty())
        inputs.emplace_back(options.dumpFile, options.dumpFile);
    inputs.emplace_back(ProfilePath(), ProfilePath());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string link = entry.path().string();
        const int fd = std::atoi(entry.path().filename().c_str());
        struct stat st {};
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        std::error_code unread;
        const std::filesystem::path file = std::filesystem::read_symlink(link, unread);
        inputs.emplace_back(link, unread ? link : file.string());
        if (!unread && file.filename() == "master.db")
            for (const auto& image : std::filesystem::directory_iterator(file.parent_path(), unread))
                if (image.path().extension() == ".db")
                    inputs.emplace_back(image.path().string(), image.path().string());
    }
    return inputs;
}

}  // namespace

const char* IncompleteLine(OutputLayout layout)
{
    switch (layout) {
    case OutputLayout::Sql: return "/* The output is incomplete: the run did not finish. */\n";
    case OutputLayout::Json: return "{\"incomplete\":\"the run did not finish\"}\n";
    case OutputLayout::Text: break;
    }
    return "*** The output is incomplete: the run did not finish. ***\n";
}

cOutputFile* cToolRun::OpenOutput(OutputLayout layout)
{
    if (output_)
        return output_.get();
    layout_ = layout;
    const std::string& file = options_.outputFile;
    if (!file.empty() && file != "-") {
        output_ = CreateOutputFile(file);
        return output_.get();
    }
    constexpr int kErrOpenFailed = 17;
    output_ = cOutputFile::ForDescriptor(STDOUT_FILENO, "standard output");
    if (!output_)
        RaiseError(kErrOpenFailed, 0, "standard output");
    return output_.get();
}

int cToolRun::Finish(int status)
{
    if (!output_)
        return status;
    cOutputFile& out = *output_;
    // A write that failed fails the run, whatever the mode made of it. (Flush finds a
    // write into the stream that failed: the listings write into it too.)
    if (!out.Flush())
        status = kExitFailed;
    if (OutputIsWhole(status))
        return FinishOutputFile(out, true) ? status : kExitFailed;
    if (out.Failed() && !out.FailureShown())
        ReportWriteFailure(out);
    // What was written cannot be taken back: it gets a last line that says it is not
    // all (after the line it ends, when the run stopped inside one).
    if (!out.Replaces() && !out.Failed() && out.BytesWritten() > 0) {
        if (!out.AtLineStart())
            out.Write("\n");
        out.Write(IncompleteLine(layout_));
    }
    FinishOutputFile(out, false);
    return status;
}

int RefuseInputAsOutput(const ReportToolOptions& options)
{
    const std::string& output = options.outputFile;
    struct stat target {};
    if (output.empty() || output == "-" || ::stat(output.c_str(), &target) != 0 || !S_ISREG(target.st_mode))
        return kExitDone;
    for (const auto& [path, shown] : InputsOfTheRun(options)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && SameFile(st, target)) {
            ReportErrorText("The output " + ShownText(output) + " is the same file as " + ShownText(shown) +
                            ", which this run reads: nothing is written.\n");
            return kExitUsage;
        }
    }
    return kExitDone;
}

int PassExitStatus(Result result)
{
    const long damaged = DamagedRecords();
    if (result != kDone || damaged == 0)
        return ExitStatusOf(result);
    char text[200];
    std::snprintf(text, sizeof text,
                  "The log has %ld damaged record%s: the output is finished and marks each of them "
                  "(BAD LOG RECORD, BAD LOG PAGE, DATA PARSE ERROR).",
                  damaged, damaged == 1 ? "" : "s");
    CurrentUi().MessageBox(text, "", MsgButtons::Ok, MsgIcon::Warning);
    return kExitDamagedLog;
}
