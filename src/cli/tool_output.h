// The output of a tessarok-report run, and the exit statuses it ends with:
//   0 done, 1 failed, 2 usage error (arguments, criteria, an output that is an input of
//   the run), 3 stopped (SIGINT, SIGTERM, SIGHUP), 4 finished over a log with damaged
//   records (each marked in the output).
// A file named with -o is written under a temporary name beside it and takes its place
// only when the run is done; otherwise it is left as it was. Standard output (and a
// device or pipe named with -o) cannot be taken back: after a run that did not finish,
// it ends with a line that says the output is incomplete.
#pragma once

#include "base/result.h"
#include "cli/report_options.h"
#include "log/output_file.h"

#include <memory>

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitStopped = 3;
inline constexpr int kExitDamagedLog = 4;

// The output of a run that ends with this status is whole, and is kept: a run over a
// damaged log finished too, with the damage marked in its output.
inline bool OutputIsWhole(int status)
{
    return status == kExitDone || status == kExitDamagedLog;
}

// The exit status of an operation's result: 1 gives 0 (done), 3 gives 3 (stopped),
// anything else 1 (failed).
inline int ExitStatusOf(Result result)
{
    return result == kDone ? kExitDone : result == kStopped ? kExitStopped : kExitFailed;
}

// The exit status of a report pass or a recovery: ExitStatusOf, except that a pass that
// finished over damaged records of the log (each marked in the output) gives 4, and
// standard error says how many there were.
int PassExitStatus(Result result);

// How the line that marks an incomplete output is written: an SQL comment in scripts,
// an object of its own in JSON Lines, a plain line in the text layouts.
enum class OutputLayout { Sql, Json, Text };

class cToolRun {
public:
    explicit cToolRun(const ReportToolOptions& options) : options_(options) {}

    // Opens the output once: -o FILE through CreateOutputFile (numbered error 17 and null
    // when it cannot be made), standard output for "-" or without -o.
    cOutputFile* OpenOutput(OutputLayout layout);
    cOutputFile* Output() { return output_.get(); }

    // Ends the output by the run's exit status, and returns the status the run ends
    // with (1 after any write that failed). Whole: a file takes the place of its
    // target. Otherwise a write failure not shown yet is shown, a file is removed (with
    // a message when it held output) and standard output that holds output gets the
    // incomplete line.
    int Finish(int status);

private:
    const ReportToolOptions& options_;
    std::unique_ptr<cOutputFile> output_;
    OutputLayout layout_ = OutputLayout::Text;
};

// The incomplete line of a layout.
const char* IncompleteLine(OutputLayout layout);

// kExitDone when -o FILE is none of the files the run reads: the dump, the profile and
// the files the run holds open for reading (those of a server image among them, with
// the other database files of that image, NAME.db). Else, after a message that names both,
// kExitUsage. Symbolic links are followed: files compare by device and inode.
int RefuseInputAsOutput(const ReportToolOptions& options);
