/*
 * Checks an SQL script in one pass and stops at its first fault. The lexer cuts the text into
 * tokens on demand and rejects unclosed literals and comments as it goes; the checker holds one
 * token of lookahead, follows the batches with a small state machine and descends into the parts
 * of a row statement. Faults from both travel as exceptions up to CheckScript, which turns them
 * into a message. Tokens are views into the script, so its text must stay alive for the whole
 * check.
 */
#include "support/script_check.h"

#include <cctype>
#include <stdexcept>
#include <vector>

namespace {

// Go is a kind of its own because it depends on the place in the line, which the checker cannot
// tell from the text of a word.
enum class Kind { Word, Number, Hex, String, Punct, Go, End };

// The text is a view into the script, with the quotes included for a String. At the end of the
// script the text is empty and the offset equals the script's length.
struct Token {
    Kind kind;
    std::string_view text;
    std::size_t at;
};

// A fault of the script, where it is.
struct Fault : std::runtime_error {
    Fault(std::string what, std::size_t at) : std::runtime_error(std::move(what)), at(at) {}
    std::size_t at;
};

bool IsWordStart(char c)
{
    // The cast matters: isalpha on a negative char is undefined, and bytes from 0x80 up are
    // negative where char is signed.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#';
}
bool IsWordChar(char c)
{
    return IsWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$';
}
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Ignores case, so GO and go both match. Database and table names do not go through here; Target
// compares them exactly.
bool SameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Two pieces of state carry over between calls: the offset of the next unread byte, and whether
// the current line has held no token so far.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    Token Next()
    {
        SkipSpaceAndComments();
        if (at_ >= s_.size())
            return {Kind::End, {}, at_};
        const std::size_t start = at_;
        const char c = s_[at_];
        if (IsWordStart(c)) {
            while (at_ < s_.size() && IsWordChar(s_[at_]))
                ++at_;
            const std::string_view word = s_.substr(start, at_ - start);
            // RestOfLineIsBlank looks on from at_, so at_ must already be past the word. The go in
            // "where go = 1" stays a plain word, and so does a go with a comment after it on its
            // line.
            if (SameWord(word, "go") && lineStart_ && RestOfLineIsBlank())
                return {Kind::Go, word, start};
            lineStart_ = false;
            return {Kind::Word, word, start};
        }
        lineStart_ = false;
        if (c == '0' && at_ + 1 < s_.size() && (s_[at_ + 1] == 'x' || s_[at_ + 1] == 'X')) {
            at_ += 2;
            while (at_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[at_])))
                ++at_;
            EndOfNumber();
            return {Kind::Hex, s_.substr(start, at_ - start), start};
        }
        if (IsDigit(c)) {
            // A leading sign is not part of the token, but the sign of an exponent is: -12 gives a
            // Punct and a Number, 1e+10 a single Number.
            while (at_ < s_.size() && (IsDigit(s_[at_]) || s_[at_] == '.'))
                ++at_;
            if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
                ++at_;
                if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-'))
                    ++at_;
                if (at_ >= s_.size() || !IsDigit(s_[at_]))
                    throw Fault("a number whose exponent has no digits", start);
                while (at_ < s_.size() && IsDigit(s_[at_]))
                    ++at_;
            }
            EndOfNumber();
            return {Kind::Number, s_.substr(start, at_ - start), start};
        }
        if (c == '"') {
            // At a doubled quote the inner step and the loop's own step together pass both
            // characters. In "a""b" the pair at offsets 2 and 3 is skipped and the quote at offset
            // 5 closes the token, 6 bytes long.
            for (++at_;; ++at_) {
                if (at_ >= s_.size())
                    throw Fault("a literal that is not closed", start);
                if (s_[at_] == '\n' || s_[at_] == '\r')
                    throw Fault("a line end inside a literal", at_);
                if (s_[at_] == '"') {
                    if (at_ + 1 < s_.size() && s_[at_ + 1] == '"') {
                        ++at_;
                        continue;
                    }
                    ++at_;
                    return {Kind::String, s_.substr(start, at_ - start), start};
                }
            }
        }
        if (c == '\'')
            throw Fault("a single quote outside a literal", start);
        // Must come before the list of single characters, which holds the minus: there, -- would
        // pass as two signs.
        if (c == '-' && at_ + 1 < s_.size() && s_[at_ + 1] == '-')
            throw Fault("a -- comment", start);
        if (c == '*' && at_ + 1 < s_.size() && s_[at_ + 1] == '/')
            throw Fault("a comment end outside a comment", start);
        if (std::string_view("(),=+-.<>:").find(c) != std::string_view::npos) {
            ++at_;
            return {Kind::Punct, s_.substr(start, 1), start};
        }
        throw Fault("a character that no statement of a script holds", start);
    }

private:
    void SkipSpaceAndComments()
    {
        while (at_ < s_.size()) {
            const char c = s_[at_];
            if (c == '\n') {
                // A line end inside a comment does not get here, so a go that follows a token and
                // then a comment of several lines is still a plain word.
                lineStart_ = true;
                ++at_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++at_;
            } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '*') {
                const std::size_t start = at_;
                for (at_ += 2;; ++at_) {
                    if (at_ + 1 >= s_.size())
                        throw Fault("a comment that is not closed", start);
                    if (s_[at_] == '/' && s_[at_ + 1] == '*')
                        throw Fault("a comment that opens another inside it", at_);
                    if (s_[at_] == '*' && s_[at_ + 1] == '/') {
                        at_ += 2;
                        break;
                    }
                }
            } else {
                return;
            }
        }
    }
    bool RestOfLineIsBlank() const
    {
        // The end of the script counts as a line end, so a final go needs no newline after it.
        for (std::size_t i = at_; i < s_.size() && s_[i] != '\n'; ++i)
            if (s_[i] != ' ' && s_[i] != '\t' && s_[i] != '\r')
                return false;
        return true;
    }
    // Rejects texts such as 12abc or 0x1fg, which would otherwise split silently into a number and
    // a word.
    void EndOfNumber() const
    {
        if (at_ < s_.size() && IsWordChar(s_[at_]))
            throw Fault("a number that runs into a word", at_);
    }

    std::string_view s_;
    std::size_t at_ = 0;
    bool lineStart_ = true;
};

// A recursive descent parser. token_ is the next token not yet consumed: the Is methods only look
// at it, while the Expect methods and Name consume it or throw.
class Checker {
public:
    // Loads the first token, which can already throw a Fault, so the construction belongs inside
    // the try block of CheckScript.
    Checker(std::string_view script, const ScriptRules& rules) : lexer_(script), rules_(rules) { Advance(); }

    void Run()
    {
        // Outside is the start of a batch. InTransaction takes row statements until commit or
        // rollback leads to Ended; AfterRow follows a row statement that stood without a
        // transaction. From Ended and AfterRow only a go line leads on, back to Outside, so two
        // deletes without a transaction need a go between them.
        enum class State { Outside, InTransaction, Ended, AfterRow } state = State::Outside;
        while (token_.kind != Kind::End) {
            const Token start = token_;
            if (start.kind == Kind::Go) {
                if (state == State::InTransaction)
                    throw Fault("a go line inside a transaction", start.at);
                state = State::Outside;
                Advance();
                continue;
            }
            if (IsWord("begin")) {
                if (state != State::Outside)
                    throw Fault("a transaction begun inside another batch", start.at);
                Advance();
                ExpectWord("transaction");
                Name("a transaction name");
                state = State::InTransaction;
            } else if (IsWord("commit") || IsWord("rollback")) {
                if (state != State::InTransaction)
                    throw Fault("a transaction end without its begin", start.at);
                Advance();
                ExpectWord("transaction");
                state = State::Ended;
            } else if (IsWord("delete") || IsWord("insert")) {
                if (state == State::Ended || state == State::AfterRow)
                    throw Fault("a statement after the end of its batch", start.at);
                RowStatement();
                // Counted over the whole script, not per batch. With a limit of 2 the third
                // statement is the fault, and it is reported at its first word through start,
                // since token_ has moved past it.
                if (++rows_ > rules_.maxRowStatements)
                    throw Fault("more row statements than the input held row changes", start.at);
                if (state == State::Outside)
                    state = State::AfterRow;
            } else {
                throw Fault("a statement that no script of the program holds: " + std::string(start.text), start.at);
            }
        }
        // An empty script is still Outside here and passes, as does one of go lines alone.
        if (state == State::InTransaction)
            throw Fault("a transaction that does not end", token_.at);
        if (state != State::Outside)
            throw Fault("a batch without its go line", token_.at);
    }

private:
    void Advance() { token_ = lexer_.Next(); }
    bool IsWord(std::string_view word) const { return token_.kind == Kind::Word && SameWord(token_.text, word); }
    bool IsPunct(char c) const { return token_.kind == Kind::Punct && token_.text.front() == c; }
    void ExpectWord(std::string_view word)
    {
        if (!IsWord(word))
            throw Fault("\"" + std::string(word) + "\" expected", token_.at);
        Advance();
    }
    void ExpectPunct(char c)
    {
        if (!IsPunct(c))
            throw Fault(std::string("\"") + c + "\" expected", token_.at);
        Advance();
    }
    // Any word will do, a keyword included; the argument serves only the message.
    std::string Name(const char* what)
    {
        if (token_.kind != Kind::Word)
            throw Fault(std::string(what) + " expected", token_.at);
        std::string name(token_.text);
        Advance();
        return name;
    }

    // DB..TABLE
    void Target()
    {
        // Kept before parsing, so that a wrong database or table is reported where DB..TABLE
        // starts.
        const std::size_t at = token_.at;
        const std::string database = Name("a database name");
        ExpectPunct('.');
        ExpectPunct('.');
        const std::string table = Name("a table name");
        if (!rules_.database.empty() && database != rules_.database)
            throw Fault("a statement on another database: " + database, at);
        if (!rules_.tables.empty() && !rules_.tables.count(table))
            throw Fault("a statement on a table the input does not change: " + table, at);
    }

    void RowStatement()
    {
        // Must be read before Advance, while the verb is still the current token. Run calls this
        // only on delete or insert, so not insert means delete.
        const bool insert = IsWord("insert");
        Advance();
        Target();
        if (!insert) {
            ExpectWord("where");
            // The comma expression consumes AND only when it is there, then repeats. A trailing
            // AND therefore fails for want of a column name.
            do {
                Name("a column name");
                ExpectPunct('=');
                Value();
            } while (IsWord("AND") && (Advance(), true));
            return;
        }
        ExpectPunct('(');
        std::size_t names = 0;
        do {
            Name("a column name");
            ++names;
        } while (IsPunct(',') && (Advance(), true));
        ExpectPunct(')');
        ExpectWord("values");
        // Remembers the opening parenthesis of the values, because the counts can be compared only
        // once the whole list has been consumed.
        const std::size_t at = token_.at;
        ExpectPunct('(');
        std::size_t values = 0;
        do {
            Value();
            ++values;
        } while (IsPunct(',') && (Advance(), true));
        ExpectPunct(')');
        if (values != names)
            throw Fault("an insert with " + std::to_string(values) + " values for " + std::to_string(names) +
                            " columns",
                        at);
    }

    // Consumes exactly one value and leaves token_ on whatever follows it, which the callers test
    // for AND, a comma or a closing parenthesis.
    void Value()
    {
        if (IsWord("NULL") || token_.kind == Kind::Hex) {
            Advance();
            return;
        }
        if (IsPunct('<')) {
            Advance();
            ExpectWord("NUM");
            ExpectPunct('>');
            return;
        }
        // After a sign only a Number may follow, so a signed hexadecimal value or a signed NULL is
        // a fault.
        if (IsPunct('-') || IsPunct('+')) {
            Advance();
            if (token_.kind != Kind::Number)
                throw Fault("a number expected after a sign", token_.at);
        }
        if (token_.kind == Kind::Number) {
            Advance();
            if (IsPunct(':')) {  // a text or image pointer
                Advance();
                if (!IsWord("text") && !IsWord("image"))
                    throw Fault("a pointer text expected", token_.at);
                Advance();
                ExpectWord("ptr");
            }
            return;
        }
        if (token_.kind != Kind::String)
            throw Fault("a value expected", token_.at);
        Advance();
        // Each round takes + char(N) + and one more literal, so a joined string begins and ends
        // with a literal. For "ab" + char(10) + "cd" the loop runs once.
        while (IsPunct('+')) {
            Advance();
            ExpectWord("char");
            ExpectPunct('(');
            if (token_.kind != Kind::Number)
                throw Fault("a character code expected", token_.at);
            Advance();
            ExpectPunct(')');
            ExpectPunct('+');
            if (token_.kind != Kind::String)
                throw Fault("a literal expected after char(N) +", token_.at);
            Advance();
        }
    }

    Lexer lexer_;
    // Held by reference, so the rules must outlive the checker.
    const ScriptRules& rules_;
    Token token_{Kind::End, {}, 0};
    std::size_t rows_ = 0;
};

// Shows up to 40 bytes before the fault and 40 from it on: offset 100 gives bytes 60 to 139,
// offset 10 gives bytes 0 to 49, cut at the script's end. Line ends and unprintable bytes are
// replaced to keep the message on one line. The offset must not exceed the script's length, or
// substr throws.
std::string Around(std::string_view script, std::size_t at)
{
    const std::size_t from = at > 40 ? at - 40 : 0;
    std::string shown;
    for (char c : script.substr(from, at - from + 40)) {
        if (c == '\n')
            shown += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            shown += '?';
        else
            shown += c;
    }
    return shown;
}

}  // namespace

// Only a Fault becomes a message; other exceptions, such as a failed allocation, pass through to
// the caller.
std::optional<std::string> CheckScript(std::string_view script, const ScriptRules& rules)
{
    try {
        Checker(script, rules).Run();
        return std::nullopt;
    } catch (const Fault& fault) {
        return std::string(fault.what()) + " at byte " + std::to_string(fault.at) + ": ..." +
               Around(script, fault.at) + "...";
    }
}
