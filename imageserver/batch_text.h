// Batch texts as tokens, so that a batch matches a known form whatever white space it
// holds: words (names, keywords, numbers; "." belongs to the word, so master..sysdatabases
// is one word), quoted strings ("..." or '...', a doubled quote stands for one), the
// operators =* *= <= >= <> != and single symbols.
//
// A form is written like the batch it stands for, with the client's printf pieces as its
// parameters: "%s" (a quoted string) and %ld (an integer, optionally negative).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imageserver {

struct Token {
    enum class Kind { Word, String, Symbol, StringParameter, IntegerParameter };
    Kind kind;
    std::string text;  // a String's content without its quotes

    bool operator==(const Token&) const = default;
};

// Tokens of a batch; nothing when a quoted string is not closed.
std::optional<std::vector<Token>> TokenizeBatch(std::string_view batch);

// Tokens of a form: as TokenizeBatch, with "%s" and %ld read as parameters.
std::vector<Token> TokenizeForm(std::string_view form);

struct BatchParameters {
    std::vector<std::string> strings;
    std::vector<int64_t> integers;
};

// The parameters when the batch has the form: words compare without regard to case,
// strings and symbols exactly.
std::optional<BatchParameters> MatchForm(const std::vector<Token>& batch, const std::vector<Token>& form);

}  // namespace imageserver
