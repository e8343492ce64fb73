/*
 * Decides whether a name or value may stand in an SQL statement, and gives values, comment texts
 * and message texts their written form. A value is first judged by its datatype's group (quoted,
 * binary or plain) and then written by the same grouping, so the check and the writer must agree
 * on it. Refusals are reported by key through the set in ReportPassState, or handed to the
 * thread's recorder when it has one.
 */
#include "log/sql_text.h"

#include "log/report_state.h"
#include "server/column.h"
#include "base/errors.h"
#include "base/message_recorder.h"
#include "base/sql_literal.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7e; }

// The characters of a binary's text, as a table (the check runs over every value).
template <typename Holds>
constexpr std::array<bool, 256> CharacterTable(Holds holds)
{
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = holds(static_cast<unsigned char>(c));
    return table;
}
constexpr std::array<bool, 256> kHexCharacters = CharacterTable(IsHexDigit);

void AppendHexByte(std::string& out, unsigned char c)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", c);
    out += text;
}

// Values of these types pass IsSqlValue whatever they hold, because AppendQuoted gives them their
// literal form.
bool IsQuotedType(uint8_t type)
{
    return type == dbtype::kChar || type == dbtype::kVarChar || type == dbtype::kDateTime ||
           type == dbtype::kSmallDateTime;
}

bool IsBinaryType(uint8_t type) { return type == dbtype::kBinary || type == dbtype::kVarBinary; }

// The texts of numbers, of a number the library cannot convert, and of text and image
// pointers (a number and the pointer's suffix).
bool IsPlainValue(std::string_view text)
{
    if (text == "<NUM>")
        return true;
    // The suffix is cut from the local view only, so "12 :text ptr" is judged by "12" but written
    // whole. At most one suffix goes; a second one stays and fails the number check.
    for (std::string_view suffix : {std::string_view(" :text ptr"), std::string_view(" :image ptr")}) {
        if (text.ends_with(suffix)) {
            text.remove_suffix(suffix.size());
            break;
        }
    }
    return sql_literal::IsNumber(text);
}

}  // namespace

bool IsSqlIdentifier(std::string_view name)
{
    if (name.empty() || name.size() > 30)
        return false;
    const auto first = static_cast<unsigned char>(name.front());
    if (!IsLetter(first) && first != '_' && first != '@' && first != '#')
        return false;
    for (unsigned char c : name)
        if (!IsLetter(c) && !IsDigit(c) && c != '_' && c != '@' && c != '#' && c != '$')
            return false;
    return true;
}

bool IsSqlValue(uint8_t type, std::string_view text)
{
    if (IsQuotedType(type))
        return true;
    if (IsBinaryType(type)) {
        // An empty text passes too and would be written as a bare "0x".
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return kHexCharacters[static_cast<unsigned char>(c)]; });
    }
    return IsPlainValue(text);
}

bool AppendSqlValue(std::string& out, uint8_t type, std::string_view text)
{
    // The check comes before the first append, so a refused value leaves out untouched.
    if (!IsSqlValue(type, text))
        return false;
    AppendCheckedSqlValue(out, type, text);
    return true;
}

void AppendCheckedSqlValue(std::string& out, uint8_t type, std::string_view text)
{
    if (IsQuotedType(type)) {
        sql_literal::AppendQuoted(out, text);
    } else {
        if (IsBinaryType(type))
            out += "0x";
        out += text;
    }
}

std::string CommentText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool slashByStar =
            c == '/' && ((i > 0 && text[i - 1] == '*') || (i + 1 < text.size() && text[i + 1] == '*'));
        if (!IsPrintable(c) || slashByStar)
            AppendHexByte(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string ShownText(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        // The backslash is escaped as well, as \x5c, so a \x0a in a message can only mean a line
        // end byte, not four typed characters.
        if (IsPrintable(c) && c != '\\')
            out += static_cast<char>(c);
        else
            AppendHexByte(out, c);
    }
    return out;
}

void ReportRefusedSql(const std::string& key, const std::string& message)
{
    // On a thread of a report pass split by transaction, whose messages are recorded:
    // it is shown in the order of the log, where its record is written.
    if (cMessageRecorder* recorder = ThreadMessageRecorder()) {
        // The key goes along with the message, and refusedNames is left alone on this path.
        recorder->RecordKeyed(key, message);
        return;
    }
    // insert yields false in second for a key already in the set, which keeps repeats silent until
    // ForgetRefusedSql.
    if (ReportPassState().refusedNames.insert(key).second)
        ReportErrorText(message);
}

void ForgetRefusedSql()
{
    ReportPassState().refusedNames.clear();
}
