/*
 * Turns the raw command line into words, copies them after the program's name into the shared
 * argument list, and lets a table of letters decide which fields of CommandLineOptions are set.
 * ProcessCommandLine drives this: it deals with the vendor switch, an empty line and the word
 * limit before it hands the words to ParseOptions. For each letter ParseOptions asks FindEntry for
 * the kind and Target for the field, and stores a value only when the two agree. A false result
 * means that a message box has already been shown.
 */
#include "base/options.h"

#include "base/state_internal.h"
#include "base/ui.h"

#include <cctype>
#include <cstdlib>
#include <variant>

namespace {

constexpr std::size_t kMaxWords = 49;  // after the program's name

// The variable an option letter sets; its type follows the entry's kind.
using OptionTarget = std::variant<std::monostate, int*, std::string*, long*, char*>;

// The pointer leads into o, so it must not outlive it. A new table entry needs a case here with
// the pointer type of its kind: int for Flag, std::string for String, long for Integer, char for
// Character. Without one, ParseOptions ends with its internal error.
OptionTarget Target(char letter, CommandLineOptions& o)
{
    switch (letter) {
    case '-': return &o.help;
    case 'U': return &o.userName;
    case 'P': return &o.password;
    case 'S': return &o.server;
    case 'r': return &o.readTrace;
    case 'b': return &o.checkAllocations;
    case 'c': return &o.checkChains;
    default: return {};
    }
}

const OptionEntry* FindEntry(char letter)
{
    for (const OptionEntry& e : OptionTable()) {
        // The help entry is never matched: "--" is always illegal.
        if (e.letter == letter && e.letter != '-')
            return &e;
    }
    return nullptr;
}

// The sign is taken off first and put back at the end, and strtol picks the base from the prefix:
// "010" gives 8 and "-0x1F" gives -31. Empty text gives 0, and characters after the number are
// ignored.
long ReadInteger(const std::string& text)
{
    std::size_t i = 0;
    // The cast matters because isspace is undefined for negative char values.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Decimal, octal after a leading "0", hexadecimal after "0x" or "0X".
    long value = std::strtol(text.c_str() + i, nullptr, 0);
    return negative ? -value : value;
}

void ShowUsage()
{
    CurrentUi().MessageBox(UsageText(), "", MsgButtons::Ok, MsgIcon::None);
}

}  // namespace

const std::vector<OptionEntry>& OptionTable()
{
    static const std::vector<OptionEntry> table = {
        {'-', OptionKind::Flag},   {'U', OptionKind::String}, {'P', OptionKind::String},
        {'S', OptionKind::String}, {'r', OptionKind::Flag},   {'b', OptionKind::Flag},
        {'c', OptionKind::Flag},
    };
    return table;
}

std::string UsageText()
{
    static const char* const lines[] = {
        "\n\nUSAGE:\n",
        "trenvel -fimage_file -tSybase,10.02,risc [-b] [-c] [--] ",
        "\nostrik analyzes a data base image.",
        "-f specifes the file name.",
        "-t is a three part comma separated string",
        "  1st part: Sybase or Microsoft (database vendor)",
        "  2nd part: version of database generating the dump",
        "     (you only have to input the major version).",
        "  3rd part: whether the database came from an IBM (I386)",
        "   or a risc box",
        "     legal is I386 or risc",
        "  -b means check both allocations and page chains",
        "  -c means just page chains",
        "'--'  OR illegal switch gives help",
    };
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

bool ParseOptions(const std::vector<std::string>& words, CommandLineOptions& options,
                  std::vector<std::string>& kept)
{
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string& word = words[w];
        if (word.empty() || word[0] != '-') {
            kept.push_back(word);
            continue;
        }
        // Flags can share a word, and a value letter may follow them: "-bc" switches two flags,
        // "-bUsa" switches one and then sets userName to "sa". A lone "-" has no letters, so it is
        // passed over and not kept.
        for (std::size_t i = 1; i < word.size(); ++i) {
            const OptionEntry* entry = FindEntry(word[i]);
            // Fields set by earlier letters keep their new values when parsing stops here.
            if (!entry) {
                ShowUsage();
                return false;
            }
            OptionTarget target = Target(entry->letter, options);
            if (entry->kind == OptionKind::Flag && std::holds_alternative<int*>(target)) {
                int& flag = *std::get<int*>(target);
                // A flag is toggled, not set, so giving it twice brings back its starting value.
                flag = !flag;
                continue;
            }
            if (entry->kind == OptionKind::Character && std::holds_alternative<char*>(target)) {
                // The character is consumed by ++i so that it isn't read as another option letter;
                // at the end of the word the field stays as it was.
                if (i + 1 < word.size())
                    *std::get<char*>(target) = word[++i];
                continue;
            }
            bool takesValue = (entry->kind == OptionKind::String && std::holds_alternative<std::string*>(target)) ||
                              (entry->kind == OptionKind::Integer && std::holds_alternative<long*>(target));
            // Reached when the entry's kind and the type from Target disagree, which points to a
            // mistake in the tables, not in the user's input.
            if (!takesValue) {
                CurrentUi().MessageBox("INTERNAL ERROR: BAD ARGUMENT TYPE", "", MsgButtons::Ok,
                                       MsgIcon::None);
                return false;
            }
            // The value is the rest of the word, or the next word when the letter ends it.
            std::string value = word.substr(i + 1);
            // "-Usa" and "-U sa" both give "sa". Stepping w keeps the word taken here from being
            // parsed again, and it is taken even when it begins with '-'. With no word left the
            // value stays empty.
            if (value.empty() && w + 1 < words.size())
                value = words[++w];
            if (entry->kind == OptionKind::String)
                *std::get<std::string*>(target) = value;
            else
                *std::get<long*>(target) = ReadInteger(value);
            // The value used up the rest of this word, so no letters remain in it.
            break;
        }
    }
    return true;
}

CommandLineResult ProcessCommandLine(const std::string& rawLine, const std::string& programName,
                                     CommandLineOptions& options)
{
    CommandLineResult result;
    std::vector<std::string>& arguments = MutableArgumentList();
    arguments.clear();
    // Tested on the unsplit line, so it applies only at the very start. The argument list stays
    // empty and ok stays true.
    if (rawLine.rfind("-v", 0) == 0) {
        result.vendorSwitch = rawLine;
        return result;
    }
    // An empty line leaves even the program's name out of the list, while a line of blanks gets
    // that name alone.
    if (rawLine.empty())
        return result;

    arguments.push_back(programName);
    std::vector<std::string> words;
    std::string word;
    // Empty words are dropped, so a run of blanks separates just like one. Quotes have no special
    // meaning here.
    auto flush = [&] {
        if (!word.empty())
            words.push_back(word);
        word.clear();
    };
    for (char c : rawLine) {
        if (c == ' ' || c == '\t')
            flush();
        else
            word += c;
    }
    // The last word has no blank after it to trigger the flush.
    flush();
    // 49 words pass and 50 are refused, with the program's name taken out of the list again.
    if (words.size() > kMaxWords) {
        CurrentUi().MessageBox("Too many command line args!", "", MsgButtons::Ok, MsgIcon::None);
        arguments.clear();
        result.ok = false;
        return result;
    }
    // Copied before parsing, so the list holds the option words too and stays filled when
    // ParseOptions fails.
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<std::string> kept;
    result.ok = ParseOptions(words, options, kept);
    return result;
}
