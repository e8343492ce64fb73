// Tokens of batch texts and matching against known forms.
#include "batch_text.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace imageserver {

namespace {

// Splits a batch into words, quoted strings and symbols and compares it token by token with a
// form, a pattern text whose placeholders pick out parameters. Batch and form go through the same
// Tokenize, so spacing and the choice of quote character make no difference to a match.
// TokenizeForm turns on the placeholders, and MatchForm then walks both token lists in step and
// collects the strings and integers found at them.
bool IsWordChar(char c) {
    // The cast matters: a negative char passed to isalnum is undefined behaviour. The dot keeps a
    // name such as testdb..orders in one word.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' || c == '$' || c == '.';
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// An unclosed quote is the one input that gives nullopt; any other character finds a branch, and
// empty text gives an empty list.
std::optional<std::vector<Token>> Tokenize(std::string_view text, bool form) {
    static const std::string_view kOperators[] = {"=*", "*=", "<=", ">=", "<>", "!="};
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (IsSpace(c)) {
            ++i;
        } else if (c == '"' || c == '\'') {
            std::string content;
            size_t j = i + 1;
            for (;;) {
                if (j >= text.size()) return std::nullopt;
                if (text[j] == c) {
                    // A doubled quote stands for one: 'it''s' reads as it's. The other quote
                    // character is ordinary content.
                    if (j + 1 < text.size() && text[j + 1] == c) {
                        content.push_back(c);
                        j += 2;
                        continue;
                    }
                    break;
                }
                content.push_back(text[j++]);
            }
            // Only a string that is exactly %s is a placeholder; 'a%s' stays a literal. This is
            // tested before content is moved away on the next line.
            bool parameter = form && content == "%s";
            tokens.push_back({parameter ? Token::Kind::StringParameter : Token::Kind::String, std::move(content)});
            i = j + 1;
        } else if (form && text.substr(i, 3) == "%ld") {
            // Tested ahead of the symbol branch, which would split it into the symbol % and the
            // word ld. In a batch that is just what happens.
            tokens.push_back({Token::Kind::IntegerParameter, "%ld"});
            i += 3;
        } else if (IsWordChar(c)) {
            size_t j = i;
            while (j < text.size() && IsWordChar(text[j])) ++j;
            tokens.push_back({Token::Kind::Word, std::string(text.substr(i, j - i))});
            i = j;
        } else {
            // An operator listed above stays one token, so x<=5 gives x, <= and 5. Anything else
            // is a single character, which makes -5 the symbol - and the word 5.
            size_t length = 1;
            for (std::string_view op : kOperators)
                if (text.substr(i, 2) == op) length = 2;
            tokens.push_back({Token::Kind::Symbol, std::string(text.substr(i, length))});
            i += length;
        }
    }
    return tokens;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::optional<int64_t> ReadInteger(std::string_view digits, bool negative) {
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Catches digits too large for 64 unsigned bits; the checks below narrow the range to int64_t.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (negative) {
        // The negative side reaches one further: 9223372036854775808 is accepted here and refused
        // without the sign. Subtracting while unsigned avoids the overflow that negating it as
        // int64_t would cause.
        if (magnitude > uint64_t(INT64_MAX) + 1) return std::nullopt;
        return static_cast<int64_t>(0 - magnitude);
    }
    if (magnitude > uint64_t(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

}  // namespace

std::optional<std::vector<Token>> TokenizeBatch(std::string_view batch) { return Tokenize(batch, false); }

std::vector<Token> TokenizeForm(std::string_view form) {
    std::optional<std::vector<Token>> tokens = Tokenize(form, true);
    // A form that does not read would match nothing but an empty batch.
    if (!tokens || tokens->empty()) throw std::logic_error("malformed batch form: " + std::string(form));
    return *tokens;
}

// Strings and integers are collected in separate lists, each in the order of the form's
// placeholders, so the order between the two kinds is not kept.
std::optional<BatchParameters> MatchForm(const std::vector<Token>& batch, const std::vector<Token>& form) {
    BatchParameters parameters;
    size_t b = 0;
    for (const Token& expected : form) {
        if (b >= batch.size()) return std::nullopt;
        const Token& got = batch[b];
        switch (expected.kind) {
            case Token::Kind::Word:
                // Words match regardless of letter case, so SELECT matches select.
                if (got.kind != Token::Kind::Word || !SameWord(got.text, expected.text)) return std::nullopt;
                break;
            case Token::Kind::String:
            case Token::Kind::Symbol:
                if (got != expected) return std::nullopt;
                break;
            case Token::Kind::StringParameter:
                if (got.kind != Token::Kind::String) return std::nullopt;
                parameters.strings.push_back(got.text);
                break;
            case Token::Kind::IntegerParameter: {
                bool negative = got.kind == Token::Kind::Symbol && got.text == "-";
                // A minus takes up two batch tokens for one form token: step to the number here,
                // and the increment at the end of the loop passes it. A batch ending in the minus
                // is no match.
                if (negative && ++b >= batch.size()) return std::nullopt;
                const Token& number = batch[b];
                if (number.kind != Token::Kind::Word) return std::nullopt;
                std::optional<int64_t> value = ReadInteger(number.text, negative);
                if (!value) return std::nullopt;
                parameters.integers.push_back(*value);
                break;
            }
        }
        ++b;
    }
    // Leftover batch tokens refuse the match, so a form never accepts a batch that merely begins
    // like it.
    if (b != batch.size()) return std::nullopt;
    return parameters;
}

}  // namespace imageserver
