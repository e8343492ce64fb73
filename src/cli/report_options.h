// The command line of tessarok-report, read with getopt_long: --opt=value and
// --opt value, -Xvalue and -X value, unambiguous abbreviations of long options, and
// "--" after which no option is read. The tool takes no operands.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class ToolMode { Data, Syslogs, Recover, Save, Page, Stats };
enum class ToolOutput { Default, Screen, Report, Undo, Redo, Prn, Bcp };
// --format: the text layouts, or JSON Lines (log/json_output.h) in their place.
enum class ToolFormat { Text, Json };

struct ReportToolOptions {
    bool help = false;     // --help, -h: the usage on standard output
    bool version = false;  // --version

    std::string server;
    std::string login;
    std::string database;
    std::string vendor;  // "", "sybase" or "microsoft"
    std::string dumpFile;
    bool passwordStdin = false;

    ToolMode mode = ToolMode::Data;
    long recoverPage = 0;
    long recoverRow = 0;
    std::vector<std::string> saveNames;
    long pageNumber = 0;

    bool all = false;
    std::vector<std::string> users;
    std::vector<std::string> tables;
    std::optional<std::string> start;
    std::optional<std::string> end;
    bool filtered = false;

    ToolOutput output = ToolOutput::Default;
    ToolFormat format = ToolFormat::Text;
    std::string outputFile;  // "-" (or none, for a screen output) for standard output
    bool progress = false;
    bool libraryConversions = false;  // every value through the client library's dbconvert
    int jobs = 0;                     // --jobs: threads of a report pass; 0 the machine's cores
};

// One option of the command line: its long name (null for a letter alone), its letter
// (0 for a long name alone), and the name of its value (null for none).
struct ToolOptionSpec {
    int code;
    const char* name;
    char letter;
    const char* value;
    bool offered;  // false: known only to be refused (-P, a password as an argument)
};
// Every option the parser knows, in the order of the usage.
const std::vector<ToolOptionSpec>& ReportToolOptionSpecs();

// Parses the arguments after the program's name. On a usage error returns false with
// the reason in error, worded as getopt's own messages are ("unrecognized option
// '--x'", "option '--users' requires an argument", ...). With --help or --version the
// other checks are skipped.
bool ParseReportToolOptions(const std::vector<std::string>& args, ReportToolOptions& options,
                            std::string& error);

std::string ReportToolUsage();
