// The program's own command line: the vendor switch, the option table and the usage text.
#pragma once

#include <string>
#include <vector>

// Values of the option table. They are accepted and stored; none of them changes
// what the program does afterwards.
struct CommandLineOptions {
    int help = 0;
    std::string userName;
    std::string password;
    std::string server;
    int readTrace = 0;
    int checkAllocations = 0;
    int checkChains = 0;
};

enum class OptionKind { Flag, String, Integer, Character, Bad };

struct OptionEntry {
    char letter;
    OptionKind kind;
};

// The seven entries in order. The "-" entry never matches.
const std::vector<OptionEntry>& OptionTable();

// The usage text, shown in one message box.
std::string UsageText();

// The option parser over the words after the program's name. Words that do not begin
// with '-' are kept in order in the argument list. An unknown letter (and '-') shows
// the usage text and gives false.
bool ParseOptions(const std::vector<std::string>& words, CommandLineOptions& options,
                  std::vector<std::string>& kept);

struct CommandLineResult {
    bool ok = true;             // false: the program ends
    std::string vendorSwitch;   // the whole raw line when it starts with "-v"
};

// Start-up step 4 on the raw command line (without the program's name): the vendor
// switch, the split into words (program name plus at most 49 words; more give
// "Too many command line args!") and the option parser.
CommandLineResult ProcessCommandLine(const std::string& rawLine, const std::string& programName,
                                     CommandLineOptions& options);

// The argument copies of the last ProcessCommandLine (program name first).
const std::vector<std::string>& ArgumentList();
void FreeArgumentList();
