// File outputs of the report tool that go to standard output ("-o -").
#pragma once

#include "log/output_file.h"

#include <functional>
#include <string>

// Runs write into standard output, then flushes it; a write or flush that failed is a
// failed run (with its message). write's result otherwise: 1 done, 0 failed, 3 stopped.
int WriteToStandardOutput(const std::function<int(cOutputFile&)>& write);

// A finished text (a JSON stream made whole before it goes out) into the -o file, or to
// standard output for "-" or no file. 1 written, 0 failed (with its message).
int WriteWholeOutput(const std::string& fileName, const std::string& text);

// The exit status of an operation's result: 1 gives 0 (done), 3 gives 3 (stopped),
// anything else 1 (failed).
inline int ExitStatusOf(int result)
{
    return result == 1 ? 0 : result == 3 ? 3 : 1;
}

// Exit status 4: the run finished, over a log with damaged records.
inline constexpr int kExitDamagedLog = 4;

// The exit status of a report pass or a recovery: ExitStatusOf, except that a pass that
// finished over damaged records of the log (each marked in the output) gives 4, and
// standard error says how many there were.
int PassExitStatus(int result);
