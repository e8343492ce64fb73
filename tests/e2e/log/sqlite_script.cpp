/*
 * Rewrites the T-SQL of a script so that SQLite can run it, in two passes. A scan by character
 * converts strings, binary literals and the concatenation sign and copies comments untouched;
 * regular expressions then change the batch lines and table names in the result.
 */
#include "e2e/log/sqlite_script.h"

#include <cctype>
#include <regex>

namespace report_e2e {

std::string SqliteScript(const std::string& tsql, const std::string& database)
{
    std::string out;
    for (std::size_t i = 0; i < tsql.size(); ++i) {
        const char c = tsql[i];
        // "it's ""x""" becomes 'it''s "x"': doubled double quotes turn single, single quotes are
        // doubled.
        if (c == '"') {
            out += '\'';
            const std::size_t start = out.size();
            for (++i; i < tsql.size(); ++i) {
                if (tsql[i] == '"' && i + 1 < tsql.size() && tsql[i + 1] == '"') {
                    out += '"';
                    ++i;
                } else if (tsql[i] == '"') {
                    break;
                } else {
                    out += tsql[i] == '\'' ? "''" : std::string(1, tsql[i]);
                }
            }
            // The servers read an empty literal as one blank, in a concatenation too.
            if (out.size() == start)
                out += ' ';
            out += '\'';
        } else if (c == '/' && i + 1 < tsql.size() && tsql[i + 1] == '*') {
            const std::size_t end = tsql.find("*/", i + 2);
            out += tsql.substr(i, end == std::string::npos ? std::string::npos : end + 2 - i);
            // Leaves `i` on the closing slash, which the loop steps over; a comment without an end
            // runs to the end of the text.
            i = end == std::string::npos ? tsql.size() : end + 1;
        } else if (c == '+') {
            out += "||";
        } else if (c == '0' && i + 1 < tsql.size() && tsql[i + 1] == 'x' &&
                   (i == 0 || !std::isalnum(static_cast<unsigned char>(tsql[i - 1])))) {
            // 0x1F becomes X'1F'; the test of the character before leaves a name such as a0x1
            // alone.
            std::size_t j = i + 2;
            while (j < tsql.size() && std::isxdigit(static_cast<unsigned char>(tsql[j])))
                ++j;
            out += "X'" + tsql.substr(i + 2, j - i - 2) + "'";
            i = j - 1;
        } else {
            out += c;
        }
    }
    // The name goes into the pattern unescaped, so it must hold no regex characters.
    out = std::regex_replace(out, std::regex(database + "\\.\\."), "");
    out = std::regex_replace(out, std::regex("begin transaction \\w+\\n"), "BEGIN;\n");
    // The added semicolon ends the statement before, as the script's own lines need none.
    out = std::regex_replace(out, std::regex("(^|\\n)insert (\\w+)\\n"), "$1;insert into $2\n");
    out = std::regex_replace(out, std::regex("(^|\\n)delete (\\w+)\\n"), "$1;delete from $2\n");
    out = std::regex_replace(out, std::regex("\\ncommit transaction\\n"), "\n;COMMIT;\n");
    out = std::regex_replace(out, std::regex("\\nrollback transaction\\n"), "\n;ROLLBACK;\n");
    out = std::regex_replace(out, std::regex("(^|\\n)go\\n"), "$1;\n");
    return out;
}

}  // namespace report_e2e
