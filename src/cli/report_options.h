// The command line of tessarok-report.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class ToolMode { Data, Syslogs, Recover, Save, Page, Stats };
enum class ToolOutput { Default, Screen, Report, Undo, Redo, Prn, Bcp };
// --format: the text layouts, or JSON Lines (log/json_output.h) in their place.
enum class ToolFormat { Text, Json };

struct ReportToolOptions {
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
    std::string outputFile;  // "-" for standard output
    bool progress = false;
    bool libraryConversions = false;  // every value through the client library's dbconvert
    int jobs = 0;                     // --jobs: threads of a report pass; 0 the machine's cores
};

// Parses the arguments after the program's name. On a usage error returns false with
// the reason in error.
bool ParseReportToolOptions(const std::vector<std::string>& args, ReportToolOptions& options,
                            std::string& error);

std::string ReportToolUsage();
