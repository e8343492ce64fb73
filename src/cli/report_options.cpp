/*
 * Turns the argument words into a ReportToolOptions, or into a text that says what is wrong with
 * them. One table of option specs drives both getopt_long and the wording of its errors; the scan
 * hands each option to Apply, which stores its value and refuses a malformed one at once. Rules
 * that span several options, such as which output fits which mode, wait for CheckCombination after
 * the scan, so they do not depend on the order of the words. Parsing stops at the first error with
 * the earlier options already stored, so the struct is complete only after a true result.
 */
#include "cli/report_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Codes of the options: a letter for those that have one, else from 256 on.
enum : int {
    kServer = 'S',
    kLogin = 'U',
    kDatabase = 'D',
    kOutputFile = 'o',
    kHelp = 'h',
    kPassword = 'P',
    // Values from here on lie beyond any char, so they cannot collide with a letter, nor with the
    // '?' and ':' that getopt_long returns for errors.
    kVendor = 256,
    kDump,
    kPasswordStdin,
    kData,
    kSyslogs,
    kRecover,
    kSave,
    kPage,
    kAll,
    kUsers,
    kTables,
    kStart,
    kEnd,
    kFiltered,
    kScreen,
    kReport,
    kUndo,
    kRedo,
    kPrn,
    kBcp,
    kProgress,
    kVersion,
    kLibraryConversions,
    kJobs,
    kStats,
    kFormat,
};

// Splits at every comma and keeps empty items: "a,,b" gives "a", "" and "b", and an empty text
// gives one empty item, never an empty list. Blanks around a name stay part of it.
std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::string item;
    for (char c : text) {
        if (c == ',') {
            items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    items.push_back(item);
    return items;
}

// Takes a whole decimal number: "12x" fails because the scan stops before the end, and a number
// too large for long fails through errno. A leading sign or blank passes as strtol allows, so a
// caller that needs a range checks it itself, as --jobs does.
bool ParseLong(const std::string& text, long& value)
{
    // strtol would stop at the end of an empty text at once, which the last test would take for a
    // complete number.
    if (text.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise fail a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == 0;
}

// Splits at the first comma: "120,7" gives 120 and 7, while "1,2,3" fails because "2,3" is not a
// number. The first number may already be stored when the second one fails.
bool ParsePair(const std::string& text, long& a, long& b)
{
    std::size_t comma = text.find(',');
    return comma != std::string::npos && ParseLong(text.substr(0, comma), a) &&
           ParseLong(text.substr(comma + 1), b);
}

// Default stands for no output given yet, so repeating the same output is accepted and only a
// different one is refused.
bool SetOutput(ReportToolOptions& o, ToolOutput out, std::string& error)
{
    if (o.output != ToolOutput::Default && o.output != out) {
        error = "only one output may be given";
        return false;
    }
    o.output = out;
    return true;
}

// ToolMode has no value for "not given": mode starts as Data. Hence the separate flag, which lets
// --syslogs replace that default but refuses --data followed by --syslogs.
bool SetMode(ReportToolOptions& o, ToolMode mode, bool& modeSet, std::string& error)
{
    if (modeSet && o.mode != mode) {
        error = "only one mode may be given";
        return false;
    }
    modeSet = true;
    o.mode = mode;
    return true;
}

// Gives null for a code outside the table, such as the letter of an unknown option. The pointer
// otherwise stays valid, as the table is static.
const ToolOptionSpec* SpecOf(int code)
{
    for (const ToolOptionSpec& spec : ReportToolOptionSpecs())
        if (spec.code == code)
            return &spec;
    return nullptr;
}

// One option with its value (null for none) into the options.
bool Apply(ReportToolOptions& o, int code, const char* arg, bool& modeSet, std::string& error)
{
    // A std::string must not be built from a null pointer, which is what getopt_long leaves in
    // optarg for an option without a value.
    const std::string v = arg ? arg : "";
    switch (code) {
    case kHelp: o.help = true; return true;
    case kVersion: o.version = true; return true;
    case kServer: o.server = v; return true;
    case kLogin: o.login = v; return true;
    case kDatabase: o.database = v; return true;
    case kPassword:
        // The value is not repeated: it may be the password.
        error = "a password is never given as an argument: use $TESSAROK_PASSWORD or --password-stdin";
        return false;
    case kVendor:
        o.vendor = v;
        if (v != "sybase" && v != "microsoft") {
            error = "--vendor takes sybase or microsoft";
            return false;
        }
        return true;
    case kDump: o.dumpFile = v; return true;
    case kPasswordStdin: o.passwordStdin = true; return true;
    case kData: return SetMode(o, ToolMode::Data, modeSet, error);
    case kSyslogs: return SetMode(o, ToolMode::Syslogs, modeSet, error);
    case kRecover:
        if (!SetMode(o, ToolMode::Recover, modeSet, error))
            return false;
        if (!ParsePair(v, o.recoverPage, o.recoverRow)) {
            error = "--recover takes PAGE,ROW";
            return false;
        }
        return true;
    case kSave:
        if (!SetMode(o, ToolMode::Save, modeSet, error))
            return false;
        // A repeated --save replaces the earlier list instead of adding to it; --users and
        // --tables behave the same way.
        o.saveNames = SplitList(v);
        return true;
    case kPage:
        if (!SetMode(o, ToolMode::Page, modeSet, error))
            return false;
        if (!ParseLong(v, o.pageNumber)) {
            error = "--page takes a page number";
            return false;
        }
        return true;
    case kAll: o.all = true; return true;
    case kUsers: o.users = SplitList(v); return true;
    case kTables: o.tables = SplitList(v); return true;
    // Even an empty value makes the optional hold something, so --start= can be told apart from no
    // --start at all. The report mode relies on that to refuse an empty time.
    case kStart: o.start = v; return true;
    case kEnd: o.end = v; return true;
    case kFiltered: o.filtered = true; return true;
    case kScreen: return SetOutput(o, ToolOutput::Screen, error);
    case kReport: return SetOutput(o, ToolOutput::Report, error);
    case kUndo: return SetOutput(o, ToolOutput::Undo, error);
    case kRedo: return SetOutput(o, ToolOutput::Redo, error);
    case kPrn: return SetOutput(o, ToolOutput::Prn, error);
    case kBcp: return SetOutput(o, ToolOutput::Bcp, error);
    case kOutputFile: o.outputFile = v; return true;
    case kProgress: o.progress = true; return true;
    case kLibraryConversions: o.libraryConversions = true; return true;
    case kJobs: {
        long jobs = 0;
        // The limit also keeps the narrowing to int below exact. 0 is refused here because in the
        // options it means that no number was given.
        if (!ParseLong(v, jobs) || jobs < 1 || jobs > 1024) {
            error = "--jobs takes a number of threads from 1 to 1024";
            return false;
        }
        o.jobs = static_cast<int>(jobs);
        return true;
    }
    case kStats: return SetMode(o, ToolMode::Stats, modeSet, error);
    case kFormat:
        if (v != "text" && v != "json") {
            error = "--format takes text or json";
            return false;
        }
        o.format = v == "json" ? ToolFormat::Json : ToolFormat::Text;
        return true;
    }
    error = "unknown option";
    return false;
}

// getopt's own messages (it is told to keep quiet, so that they come back as text):
// what it returned, the option it was at, and the word it read last.
std::string GetoptError(int returned, int option, const std::string& word)
{
    // getopt_long leaves optopt at 0 for a long option it cannot resolve; otherwise it holds the
    // code or letter of the option concerned.
    const ToolOptionSpec* spec = option ? SpecOf(option) : nullptr;
    const bool longForm = word.rfind("--", 0) == 0;
    if (returned == ':') {
        // An option without a letter is always shown by its long name, so a code of 256 or more
        // never reaches the cast to char below.
        if (spec && spec->name && (longForm || !spec->letter))
            return std::string("option '--") + spec->name + "' requires an argument";
        return std::string("option requires an argument -- '") + static_cast<char>(option) + "'";
    }
    // A known option in long form that was not short of a value was given one it does not take, as
    // in --all=x.
    if (spec && longForm)
        return std::string("option '--") + spec->name + "' doesn't allow an argument";
    if (option)
        return std::string("invalid option -- '") + static_cast<char>(option) + "'";
    // A long option that names none, or more than one, of the options.
    const std::string text = word.substr(2);
    // Only the part before '=' is matched, while the messages show the word as typed. For --re=1
    // the name is "re", which begins recover, report and redo, so the option is reported as
    // ambiguous.
    const std::string name = text.substr(0, text.find('='));
    std::string possibilities;
    int matches = 0;
    for (const ToolOptionSpec& s : ReportToolOptionSpecs())
        if (s.name && std::strncmp(s.name, name.c_str(), name.size()) == 0) {
            possibilities += std::string(" '--") + s.name + "'";
            ++matches;
        }
    if (matches > 1)
        return "option '--" + text + "' is ambiguous; possibilities:" + possibilities;
    return "unrecognized option '--" + text + "'";
}

// Which outputs each mode takes, and which need -o FILE.
bool CheckCombination(const ReportToolOptions& o, std::string& error)
{
    if (o.server.empty() || o.login.empty()) {
        error = "-S SERVER and -U LOGIN are required";
        return false;
    }
    // Default fits every mode, as each mode then picks its own output; the lists name only what
    // may be asked for explicitly.
    auto allowed = [&](std::initializer_list<ToolOutput> outs) {
        for (ToolOutput out : outs)
            if (o.output == out)
                return true;
        return o.output == ToolOutput::Default;
    };
    // The result is read only after the JSON branch, which has its own rule and its own messages.
    bool fits = true;
    // The modes lean on these lists: FormatOf in save mode, for one, turns any output it does not
    // name into delete statements, so a loosened list would yield the wrong kind of file without
    // an error.
    switch (o.mode) {
    case ToolMode::Data:
        fits = allowed({ToolOutput::Screen, ToolOutput::Report, ToolOutput::Undo, ToolOutput::Redo});
        break;
    case ToolMode::Syslogs:
        fits = allowed({ToolOutput::Screen, ToolOutput::Report});
        break;
    case ToolMode::Recover:
        fits = allowed({ToolOutput::Report, ToolOutput::Undo, ToolOutput::Redo});
        break;
    case ToolMode::Save:
        fits = allowed({ToolOutput::Prn, ToolOutput::Bcp, ToolOutput::Undo, ToolOutput::Redo});
        break;
    case ToolMode::Page:
    case ToolMode::Stats:
        fits = allowed({ToolOutput::Screen});
        break;
    }
    if (o.format == ToolFormat::Json) {
        // JSON takes the place of every layout: no layout may be asked for beside it.
        if (o.mode == ToolMode::Save) {
            error = "--format json does not fit --save";
            return false;
        }
        if (o.output != ToolOutput::Default && o.output != ToolOutput::Screen) {
            error = "--format json writes JSON Lines in place of that output";
            return false;
        }
        // Returning here skips the -o check below, so JSON may go to standard output even for
        // --recover.
        return true;
    }
    if (!fits) {
        error = "that output does not fit the mode";
        return false;
    }
    bool fileOutput = o.output != ToolOutput::Default && o.output != ToolOutput::Screen;
    // Both modes produce a file layout even when no output option is given, so --recover 120,7
    // alone is refused, while adding "-o -" satisfies the check.
    if (o.mode == ToolMode::Recover || o.mode == ToolMode::Save)
        fileOutput = true;
    if (fileOutput && o.outputFile.empty()) {
        error = "a file output needs -o FILE";
        return false;
    }
    return true;
}

}  // namespace

// A new option needs a code, a row here and a case in Apply; without the case it parses but ends
// as "unknown option". For a row with a letter the code must equal that letter, since getopt_long
// returns the letter for -h and the code for --help.
const std::vector<ToolOptionSpec>& ReportToolOptionSpecs()
{
    static const std::vector<ToolOptionSpec> specs = {
        {kServer, nullptr, 'S', "SERVER", true},
        {kLogin, nullptr, 'U', "LOGIN", true},
        {kDatabase, nullptr, 'D', "DATABASE", true},
        {kVendor, "vendor", 0, "sybase|microsoft", true},
        {kDump, "dump", 0, "FILE", true},
        {kPasswordStdin, "password-stdin", 0, nullptr, true},
        {kData, "data", 0, nullptr, true},
        {kSyslogs, "syslogs", 0, nullptr, true},
        {kRecover, "recover", 0, "PAGE,ROW", true},
        {kSave, "save", 0, "NAME[,NAME...]", true},
        {kPage, "page", 0, "N", true},
        {kAll, "all", 0, nullptr, true},
        {kUsers, "users", 0, "NAME[,NAME...]", true},
        {kTables, "tables", 0, "NAME[,NAME...]", true},
        {kStart, "start", 0, "TIME", true},
        {kEnd, "end", 0, "TIME", true},
        {kFiltered, "filtered", 0, nullptr, true},
        {kScreen, "screen", 0, nullptr, true},
        {kReport, "report", 0, nullptr, true},
        {kUndo, "undo", 0, nullptr, true},
        {kRedo, "redo", 0, nullptr, true},
        {kPrn, "prn", 0, nullptr, true},
        {kBcp, "bcp", 0, nullptr, true},
        {kOutputFile, nullptr, 'o', "FILE", true},
        {kStats, "stats", 0, nullptr, true},
        {kFormat, "format", 0, "text|json", true},
        {kProgress, "progress", 0, nullptr, true},
        {kJobs, "jobs", 0, "N", true},
        {kLibraryConversions, "library-conversions", 0, nullptr, true},
        {kHelp, "help", 'h', nullptr, true},
        {kVersion, "version", 0, nullptr, true},
        {kPassword, nullptr, 'P', "PASSWORD", false},
    };
    return specs;
}

// Written by hand, not built from the table, so a changed option has to be changed here too.
std::string ReportToolUsage()
{
    return "usage: tessarok-report -S SERVER -U LOGIN [-D DATABASE] [--vendor sybase|microsoft]\n"
           "                       [--dump FILE] [--password-stdin] [MODE] [CRITERIA] [OUTPUT]\n"
           "    mode:      --data (default) | --syslogs | --recover PAGE,ROW | --save NAME[,NAME...] | --page N | --stats\n"
           "    criteria:  --all  --users NAME[,NAME...]  --tables NAME[,NAME...]  --start TIME  --end TIME  --filtered\n"
           "    output:    --screen (default for --data, --syslogs, --page) | --report | --undo | --redo | --prn | --bcp\n"
           "    -o FILE    where the output goes (\"-\" for standard output, where a screen output goes\n"
           "               without -o); a file is written whole or not at all\n"
           "    --stats    statistics of the log and of the transactions the criteria accept\n"
           "    --format text|json  JSON Lines in place of the screen and file layouts (--data, --syslogs,\n"
           "               --recover, --page, --stats; to standard output unless -o FILE)\n"
           "    --progress progress on standard error\n"
           "    --jobs N   threads of a report into a file (default: the machine's cores)\n"
           "    --library-conversions  every column value and log date converted by the client library\n"
           "    -h, --help this text; --version the version\n"
           "  The password comes from $TESSAROK_PASSWORD, or one line of standard input with\n"
           "  --password-stdin; never from an argument.\n"
           "  Exit status: 0 done, 1 failed, 2 usage error, 3 stopped, 4 finished over a damaged log.\n";
}

// Works through getopt's global variables, so two calls must not overlap.
bool ParseReportToolOptions(const std::vector<std::string>& args, ReportToolOptions& o, std::string& error)
{
    std::string shorts = ":";  // ':' first: a missing value comes back as ':'
    std::vector<option> longs;
    for (const ToolOptionSpec& spec : ReportToolOptionSpecs()) {
        if (spec.letter)
            shorts += std::string(1, spec.letter) + (spec.value ? ":" : "");
        if (spec.name)
            longs.push_back({spec.name, spec.value ? required_argument : no_argument, nullptr, spec.code});
    }
    // getopt_long finds the end of the long options by this all-zero entry.
    longs.push_back({nullptr, 0, nullptr, 0});

    // The scan starts at index 1, so a program name has to fill index 0.
    std::vector<std::string> words{"tessarok-report"};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, which must not grow or change while the scan
    // runs. getopt_long may reorder the pointers, but words itself stays in place.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    bool modeSet = false;
    optind = 0;  // a fresh scan (glibc)
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr)) != -1;) {
        if (c == '?' || c == ':') {
            // By the time a long option is reported, optind has moved past it, so the word in
            // question is the one before.
            error = GetoptError(c, optopt, argv[optind - 1]);
            return false;
        }
        if (!Apply(o, c, optarg, modeSet, error))
            return false;
    }
    // GNU getopt moves operands behind the options, so a stray word is found here wherever it
    // stood, as is anything after "--".
    if (optind < argc) {
        error = std::string("unexpected argument '") + argv[optind] + "'";
        return false;
    }
    // Lets --help work without -S and -U. A malformed option anywhere on the line has still failed
    // before this point.
    if (o.help || o.version)
        return true;
    return CheckCombination(o, error);
}
