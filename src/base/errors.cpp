/*
 * Shows error and warning boxes through the current Ui and holds the one path by which a fatal
 * error ends the program. Numbered messages take their format from the table, are filled in with
 * the caller's arguments and go to a box whose caption depends on the kind of message. A fatal
 * error then runs the clean-up, which releases the shared block and arguments and runs the
 * registered connection shutdown, before the process exits. The exit hook and the shutdown
 * function live in the program-wide state and are reached through references.
 */
#include "base/errors.h"

#include "base/options.h"
#include "base/shared_block.h"
#include "base/state_internal.h"
#include "base/ui.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Codes not listed are reserved and have empty texts.
const char* const kErrorTable[kErrorCodeCount] = {
    /* 0 */ "System error:  \n\t",
    /* 1 */ "INTERNAL ERROR: Bad error number passed to error.\n",
    /* 2 */ "INTERNAL ERROR: null list passed to %s.\n",
    /* 3 */ "INTERNAL ERROR: too many variable args passed to %s.\n",
    /* 4 */ "INTERNAL ERROR: null list cursor passed to %s.\n",
    /* 5 */ "INTERNAL ERROR: null string pointer passed to %s.\n",
    /* 6 */ "INTERNAL ERROR: number out of range passed to %s.\n",
    /* 7 */ "INTERNAL ERROR: null object pointer passed to %s.\n",
    /* 8 */ "INTERNAL ERROR: null item pointer passed to %s.\n",
    /* 9 */ "INTERNAL ERROR: null compare function passed to %s.\n",
    /* 10 */ "INTERNAL ERROR: Corrupt structure? Invalid condition in%s.\n",
    /* 11 */ "Argument is greater than 30 characters.\n",
    /* 12 */ "Bad row separator.                     \n",
    /* 13 */ "Bad field separator.                   \n",
    /* 14 */ "Only \\, t, n, r, 0 valid with \\ escape.\n",
    /* 15 */ "",
    /* 16 */ "",
    /* 17 */ "File %s failed to open .               \n",
    /* 18 */ "File failed to close.                  \n",
    /* 19 */ "File %s failed to become executable.   \n",
    /* 20 */ "Login to server failed.                \n",
    /* 21 */ "Password is greater than 30 characters. \n",
    /* 22 */ "%s is not a number. Must be all digits  \n",
    /* 23 */ "I can't find %s\n",
    /* 24 */ "Cannot proceed in this database.       \n",
    /* 25 */ "You must be 'sa' to copy out master.   \n",
    /* 26 */ "Copy out master with -DALL or -DMASTER \n",
    /* 27 */ "Cannot find stored procedure: backup_table_list.\n",
    /* 28 */ "No tables found at this level which require backup.\n",
    /* 29 */ "Query failure - Run DBCC.              \n",
    /* 30 */ "\nQuery string longer than querybuffer.\n",
    /* 31 */ "\ndatabase descriptor file bad in section %s.\n",
    /* 32 */ "Permission error on %s.%s\n",
    /* 33 */ "\nTransactions should be XXXX,XX where X is any digit\n",
    /* 34 */ "\nunrecognized textobject <%s> encountered in dbd file.\n",
    /* 35 */ "Object names must be 30 chars and not contain *-+/ or blanks\n",
    /* 36 */ "Buffer overflow in %s\n",
    /* 37 */ "%s doesn't exist. Type 'quit' or existing database name\n",
    /* 38 */ "Failure to retrieve list of objects in %s\n",
    /* 39 */ "Query returns rows in %s\n",
    /* 40 */ "Can't find the sysusage associated with db %d page %d\n",
    /* 41 */ "Can't find the table id %ld referenced on extent %d allocated page %ld in database %s\n",
    /* 42 */ "Failure to retrieve list of disk fragments\n",
    /* 43 */ "Failure to retrieve list of databases\n",
    /* 44 */ "Failure to retrieve list of tables in %s\n",
    /* 45 */ "Read failed for page %ld in database %s.\n",
    /* 46 */ "Unable to read header on %s.\n",
    /* 47 */ "Failure to retrieve list of devices\n",
    /* 48 */ "Failure to retrieve list of users in %s\n",
    /* 49 */ "Found insert before begin xact\n",
    /* 50 */ "Failure to retrieve list of databases in %s\n",
    /* 51 */ "%ld, %ld does not seem to be a valid transaction id\n",
    /* 52 */ "Running with: %s\n",
    /* 53 */ "Out of memory\n",
    /* 54 */ "Failure to convert %s\n",
    /* 55 */ "",
    /* 56 */ "One or more bad rows encountered in %s.\n",
    /* 57 */ "\nunrecognized token <%s> encountered in dbd file.\n",
    /* 58 */ "\nCan't find the segment associated with table %s map %d\n",
    /* 59 */ "Page %ld is not a text page\n",
    /* 60 */ "Failure to retrieve list of segments in %s\n",
    /* 61 */ "Bad back pointer in page chain.page header has %ld previous page was %ld\n",
    /* 62 */ "Bad forward pointer in page chain.page header had %ld this page is %ld\n",
    /* 63 */ "Object id %ld on page does not match id %ld in sysindexes\n",
    /* 64 */ "Allocation page test(s) failed\n",
    /* 65 */ "Read all page test(s) failed\n",
    /* 66 */ "Follow all page chains test(s) failed\n",
};

// Counts the terminating zero, which is why finished texts are cut to one character less.
constexpr std::size_t kMessageBuffer = 512;

}  // namespace

// Codes such as -1 or 67 fall back to code 1, whose text has no conversions, so arguments meant
// for another message are simply ignored.
const char* ErrorText(int code)
{
    if (code < 0 || code >= kErrorCodeCount)
        code = 1;
    return kErrorTable[code];
}

void ReportErrorText(const std::string& text)
{
    CurrentUi().MessageBox(text.substr(0, kMessageBuffer - 1), "Tessarok Error", MsgButtons::Ok,
                           MsgIcon::None);
}

void ReportError(const char* format, ...)
{
    char buffer[kMessageBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    ReportErrorText(buffer);
}

namespace {

// The table text of the code with the arguments, at most 511 characters.
std::string TableText(int code, va_list args)
{
    char buffer[kMessageBuffer];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is picked at run time, so the compiler cannot check the arguments. Callers must
    // pass exactly the types the table entry names: code 41 needs a long, an int, a long and a
    // string, in that order.
    std::vsnprintf(buffer, sizeof buffer, ErrorText(code), args);
#pragma GCC diagnostic pop
    return buffer;
}

constexpr int kErrFileOpen = 17;

}  // namespace

// The box comes first, while everything is still in place, and the clean-up follows once it
// returns. With fatal 0 the function returns, so the caller must handle the failed case itself.
// The parameter is an int because va_start needs a last named parameter whose type default
// promotion leaves unchanged, which rules out bool.
void RaiseError(int code, int fatal, ...)
{
    va_list args;
    va_start(args, fatal);
    const std::string text = TableText(code, args);
    va_end(args);
    CurrentUi().MessageBox(text, "Internal Error", MsgButtons::Ok, MsgIcon::None);
    if (fatal) {
        // ExitProgram does no clean-up of its own, so it has to be done before the call.
        EndOfProgramCleanup();
        ExitProgram(1);
    }
}

// The arguments follow the code directly, with no fatal flag between them as in RaiseError, and
// must match the table entry in the same way.
void WarnUser(int code, ...)
{
    va_list args;
    va_start(args, code);
    const std::string text = TableText(code, args);
    va_end(args);
    CurrentUi().MessageBox(text, "", MsgButtons::Ok, MsgIcon::Warning);
}

// The error number is passed in, so the caller should save errno right after the failed open,
// before another call changes it. An error of 0 gives a fixed phrase in place of the system's
// text.
void WarnFileNotOpened(const std::string& path, int error)
{
    std::string text = ErrorText(kErrFileOpen);
    char buffer[kMessageBuffer];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buffer, sizeof buffer, text.c_str(), path.c_str());
#pragma GCC diagnostic pop
    // The table text ends in a newline, so the reason starts on its own line. A very long path can
    // fill the buffer and push that newline out.
    text = buffer;
    text += error ? std::strerror(error) : "the system gave no reason";
    text += "\n";
    // Cut once more because the reason was added after the first cut; with a path that fills the
    // buffer, none of the reason is shown.
    CurrentUi().MessageBox(text.substr(0, kMessageBuffer - 1), "", MsgButtons::Ok, MsgIcon::Warning);
}

void EndOfProgramCleanup()
{
    FreeSharedBlock();
    FreeArgumentList();
    // The function is moved out and the slot emptied before it runs. If the shutdown itself raises
    // a fatal error, the nested clean-up finds the slot empty and does not start it again. The
    // explicit nullptr is needed because a moved-from std::function has an unspecified state.
    if (auto& shutdown = ConnectionShutdown()) {
        auto run = std::move(shutdown);
        shutdown = nullptr;
        run();
    }
}

// A hook may leave by throwing; if it returns, std::exit still ends the process, which keeps the
// noreturn promise.
void ExitProgram(int code)
{
    if (auto& hook = ExitHook())
        hook(code);
    std::exit(code);
}

// An empty function brings back the plain std::exit.
void SetExitHook(std::function<void(int)> hook)
{
    ExitHook() = std::move(hook);
}

// Replaces any shutdown registered before; an empty function leaves the clean-up nothing to run.
void SetConnectionShutdown(std::function<void()> shutdown)
{
    ConnectionShutdown() = std::move(shutdown);
}
