#include "cli/report_options.h"

#include <cerrno>
#include <cstdlib>

namespace {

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

bool ParseLong(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == 0;
}

bool ParsePair(const std::string& text, long& a, long& b)
{
    std::size_t comma = text.find(',');
    return comma != std::string::npos && ParseLong(text.substr(0, comma), a) &&
           ParseLong(text.substr(comma + 1), b);
}

bool SetOutput(ReportToolOptions& o, ToolOutput out, std::string& error)
{
    if (o.output != ToolOutput::Default && o.output != out) {
        error = "only one output may be given";
        return false;
    }
    o.output = out;
    return true;
}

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

}  // namespace

std::string ReportToolUsage()
{
    return "usage: tessarok-report -S SERVER -U LOGIN [-D DATABASE] [--vendor sybase|microsoft]\n"
           "                       [--dump FILE] [--password-stdin]\n"
           "    mode:      --data (default) | --syslogs | --recover PAGE,ROW | --save NAME[,NAME...] | --page N\n"
           "    criteria:  --all  --users NAME[,NAME...]  --tables NAME[,NAME...]  --start TIME  --end TIME  --filtered\n"
           "    output:    --screen (default for --data, --syslogs) | --report | --undo | --redo | --prn | --bcp\n"
           "    -o FILE    target file of a file output (\"-\" for standard output)\n"
           "    --progress progress on standard error\n"
           "    --library-conversions  every column value converted by the client library\n"
           "    --jobs N   threads of a report into a file (default: the machine's cores)\n"
           "    --stats    statistics of the log and of the transactions the criteria accept\n"
           "    --format text|json  JSON Lines in place of the screen and file layouts (--data, --syslogs,\n"
           "               --recover, --page, --stats; to standard output unless -o FILE)\n"
           "  The password comes from $TESSAROK_PASSWORD, or one line of standard input with\n"
           "  --password-stdin; never from an argument.\n";
}

bool ParseReportToolOptions(const std::vector<std::string>& args, ReportToolOptions& o,
                            std::string& error)
{
    bool modeSet = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-S") {
            if (!value(o.server)) return false;
        } else if (a == "-U") {
            if (!value(o.login)) return false;
        } else if (a == "-D") {
            if (!value(o.database)) return false;
        } else if (a == "-P") {
            error = "a password is never given as an argument: use $TESSAROK_PASSWORD or --password-stdin";
            return false;
        } else if (a == "--vendor") {
            if (!value(o.vendor)) return false;
            if (o.vendor != "sybase" && o.vendor != "microsoft") {
                error = "--vendor takes sybase or microsoft";
                return false;
            }
        } else if (a == "--dump") {
            if (!value(o.dumpFile)) return false;
        } else if (a == "--password-stdin") {
            o.passwordStdin = true;
        } else if (a == "--data") {
            if (!SetMode(o, ToolMode::Data, modeSet, error)) return false;
        } else if (a == "--syslogs") {
            if (!SetMode(o, ToolMode::Syslogs, modeSet, error)) return false;
        } else if (a == "--recover") {
            if (!SetMode(o, ToolMode::Recover, modeSet, error) || !value(v)) return false;
            if (!ParsePair(v, o.recoverPage, o.recoverRow)) {
                error = "--recover takes PAGE,ROW";
                return false;
            }
        } else if (a == "--save") {
            if (!SetMode(o, ToolMode::Save, modeSet, error) || !value(v)) return false;
            o.saveNames = SplitList(v);
        } else if (a == "--page") {
            if (!SetMode(o, ToolMode::Page, modeSet, error) || !value(v)) return false;
            if (!ParseLong(v, o.pageNumber)) {
                error = "--page takes a page number";
                return false;
            }
        } else if (a == "--all") {
            o.all = true;
        } else if (a == "--users") {
            if (!value(v)) return false;
            o.users = SplitList(v);
        } else if (a == "--tables") {
            if (!value(v)) return false;
            o.tables = SplitList(v);
        } else if (a == "--start") {
            if (!value(v)) return false;
            o.start = v;
        } else if (a == "--end") {
            if (!value(v)) return false;
            o.end = v;
        } else if (a == "--filtered") {
            o.filtered = true;
        } else if (a == "--screen") {
            if (!SetOutput(o, ToolOutput::Screen, error)) return false;
        } else if (a == "--report") {
            if (!SetOutput(o, ToolOutput::Report, error)) return false;
        } else if (a == "--undo") {
            if (!SetOutput(o, ToolOutput::Undo, error)) return false;
        } else if (a == "--redo") {
            if (!SetOutput(o, ToolOutput::Redo, error)) return false;
        } else if (a == "--prn") {
            if (!SetOutput(o, ToolOutput::Prn, error)) return false;
        } else if (a == "--bcp") {
            if (!SetOutput(o, ToolOutput::Bcp, error)) return false;
        } else if (a == "-o") {
            if (!value(o.outputFile)) return false;
        } else if (a == "--progress") {
            o.progress = true;
        } else if (a == "--library-conversions") {
            o.libraryConversions = true;
        } else if (a == "--jobs") {
            if (!value(v)) return false;
            char* end = nullptr;
            const long jobs = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != 0 || jobs < 1 || jobs > 1024) {
                error = "--jobs takes a number of threads from 1 to 1024";
                return false;
            }
            o.jobs = static_cast<int>(jobs);
        } else if (a == "--stats") {
            if (!SetMode(o, ToolMode::Stats, modeSet, error)) return false;
        } else if (a == "--format") {
            if (!value(v)) return false;
            if (v != "text" && v != "json") {
                error = "--format takes text or json";
                return false;
            }
            o.format = v == "json" ? ToolFormat::Json : ToolFormat::Text;
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    if (o.server.empty() || o.login.empty()) {
        error = "-S SERVER and -U LOGIN are required";
        return false;
    }
    // Which outputs each mode takes.
    auto allowed = [&](std::initializer_list<ToolOutput> outs) {
        for (ToolOutput out : outs)
            if (o.output == out)
                return true;
        return o.output == ToolOutput::Default;
    };
    bool fits = true;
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
        return true;
    }
    if (!fits) {
        error = "that output does not fit the mode";
        return false;
    }
    bool fileOutput = o.output != ToolOutput::Default && o.output != ToolOutput::Screen;
    if (o.mode == ToolMode::Recover || o.mode == ToolMode::Save)
        fileOutput = true;
    if (fileOutput && o.outputFile.empty()) {
        error = "a file output needs -o FILE";
        return false;
    }
    return true;
}
