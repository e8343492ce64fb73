// The error box and the numbered error table; fatal errors end the program.
#pragma once

#include <functional>
#include <string>

#define TK_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

inline constexpr int kErrorCodeCount = 67;  // codes 0 .. 66

// The format text of a code; a code above 66 (or below 0) gives code 1's text.
const char* ErrorText(int code);

// Formats like printf into a 512-character buffer and shows it captioned
// "Tessarok Error" with an OK button. At most 511 characters are shown.
void ReportError(const char* format, ...) TK_PRINTF(1, 2);
// The same with a finished text.
void ReportErrorText(const std::string& text);

// Formats the table text of the code with the arguments and shows it captioned
// "Internal Error". When fatal is not 0: the end-of-program clean-up, then exit code 1.
void RaiseError(int code, int fatal, ...);

// A mistake of the user's, not of the program: a name the catalog does not hold, a
// transaction id that names no begin record, a file that cannot be opened. The table
// text of the code, formatted as RaiseError formats it, in a warning box under the
// program's name (empty caption), never fatal.
void WarnUser(int code, ...);
// Code 17 ("File %s failed to open .") for the path, followed by the system's reason
// (the text of errno, the error the open failed with).
void WarnFileNotOpened(const std::string& path, int error);

// The end-of-program clean-up: frees the shared block and the argument copies and,
// when a server connection exists, shuts the client library down.
void EndOfProgramCleanup();

// Ends the process with the code. Tests replace the way out (for example with one
// that throws); the default calls std::exit.
[[noreturn]] void ExitProgram(int code);
void SetExitHook(std::function<void(int)> hook);

// Registered by the connection when it exists: its part of the clean-up (Shutdown).
void SetConnectionShutdown(std::function<void()> shutdown);

// Thrown by the exit hook that tests install.
struct ProgramExit {
    int code;
};
