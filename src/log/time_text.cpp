/*
 * Checks that a date text names the same instant as the datetime the client library made of it.
 * IsReportTime has the library convert the text and passes the result to TimeTextAgrees, which
 * cuts the text into tokens, matches them from left to right against three date layouts and an
 * optional time, and compares both instants in milliseconds. The value helps the reading only by
 * supplying the century of a short year. A token left over at the end refuses the whole text.
 */
#include "log/time_text.h"

#include "log/run_report.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// The text is kept beside the number because the count of digits matters later: for a short year,
// a four-digit year and the leading zeros of a fraction.
struct Token {
    enum Kind { Number, Word, Mark } kind;
    std::string text;
    long value = 0;
};

// A run of digits or of letters is one token, any other character a mark of its own, and white
// space only separates. So "9AM" and "9 AM" give the same two tokens.
std::vector<Token> Tokens(const std::string& text)
{
    std::vector<Token> out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        Token t{Token::Mark, std::string(1, static_cast<char>(c))};
        if (std::isdigit(c)) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            t.kind = Token::Number;
            t.text = text.substr(i, j - i);
            // At most nine digits reach stol, so it cannot overflow. A longer number becomes -1,
            // which the range checks on date and time refuse.
            t.value = t.text.size() > 9 ? -1 : std::stol(t.text);
        } else if (std::isalpha(c)) {
            while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j])))
                ++j;
            t.kind = Token::Word;
            t.text = text.substr(i, j - i);
        }
        out.push_back(t);
        i = j;
    }
    return out;
}

// An index past the end is simply no match, so callers may look ahead without checking the length.
bool Is(const std::vector<Token>& t, std::size_t i, Token::Kind kind, const char* mark = nullptr)
{
    return i < t.size() && t[i].kind == kind && (!mark || t[i].text == mark);
}

// 0 to 11 for a month's name or its first three letters, in any case; else -1.
int MonthOf(const std::string& word)
{
    static const char* const months[] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december"};
    for (int m = 0; m < 12; ++m)
        if ((word.size() == 3 && strncasecmp(word.c_str(), months[m], 3) == 0) ||
            strcasecmp(word.c_str(), months[m]) == 0)
            return m;
    return -1;
}

}  // namespace

bool TimeTextAgrees(const std::string& text, const dblib::DateTime& value)
{
    using K = Token::Kind;
    using namespace std::chrono;
    const std::vector<Token> t = Tokens(text);
    // The value's own year, for a year written with two digits.
    const year_month_day valueDay{sys_days{1900y / January / 1} + days{value.days}};
    // With a value in 1998, "98" gives 1998, since 1998 % 100 is 98; "97" gives -1 and is refused
    // below.
    auto yearOf = [&](const Token& token) -> long {
        if (token.text.size() > 2)
            return token.value;
        const long y = static_cast<int>(valueDay.year());
        return token.value == y % 100 ? y : -1;
    };
    long y, m, d;
    std::size_t i;
    if (Is(t, 0, K::Number) && Is(t, 1, K::Mark, "/") && Is(t, 2, K::Number) && Is(t, 3, K::Mark, "/") &&
        Is(t, 4, K::Number)) {
        m = t[0].value, d = t[2].value, y = yearOf(t[4]), i = 5;
    } else if (Is(t, 0, K::Number) && t[0].text.size() == 4 && Is(t, 1, K::Mark, "-") && Is(t, 2, K::Number) &&
               Is(t, 3, K::Mark, "-") && Is(t, 4, K::Number)) {
        // The year needs four digits here, so "98-3-16" matches no form.
        y = t[0].value, m = t[2].value, d = t[4].value, i = 5;
    } else if (Is(t, 0, K::Word) && MonthOf(t[0].text) >= 0 && Is(t, 1, K::Number) && Is(t, 2, K::Number)) {
        // A comma would be a mark token, so "Mar 16 1998" matches and "Mar 16, 1998" does not.
        m = MonthOf(t[0].text) + 1, d = t[1].value, y = yearOf(t[2]), i = 3;
    } else {
        return false;  // a form this reading does not know: nothing says what the library made of it
    }
    if (y < 0 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    const year_month_day named{year{static_cast<int>(y)}, month{static_cast<unsigned>(m)},
                               day{static_cast<unsigned>(d)}};
    // Refuses days that the month lacks, which the range check lets through, such as 2/30 or
    // 2/29/1998.
    if (!named.ok())
        return false;

    // A text with a date alone names midnight.
    long hour = 0, minute = 0, second = 0, ms = 0;
    if (i < t.size()) {
        // H:MM..., or an hour alone before AM or PM ("9AM"); a bare hour ("9") names
        // no time of its own, and libraries read it as midnight.
        if (!Is(t, i, K::Number))
            return false;
        hour = t[i].value;
        std::size_t j = i + 1;
        const bool minutes = Is(t, j, K::Mark, ":") && Is(t, j + 1, K::Number);
        if (minutes) {
            minute = t[j + 1].value;
            j += 2;
        } else if (!Is(t, j, K::Word)) {
            return false;
        }
        if (minutes && Is(t, j, K::Mark, ":") && Is(t, j + 1, K::Number)) {
            second = t[j + 1].value;
            j += 2;
            if ((Is(t, j, K::Mark, ":") || Is(t, j, K::Mark, ".")) && Is(t, j + 1, K::Number)) {
                // The digits are a decimal fraction, padded or cut to three: "5" gives 500 ms,
                // "05" gives 50 and "1234" gives 123.
                const std::string digits = (t[j + 1].text + "000").substr(0, 3);
                ms = std::stol(digits);
                j += 2;
            }
        }
        if (Is(t, j, K::Word)) {
            const bool pm = strcasecmp(t[j].text.c_str(), "PM") == 0;
            const bool am = strcasecmp(t[j].text.c_str(), "AM") == 0;
            if ((!pm && !am) || hour < 1 || hour > 12)
                return false;
            // 12 PM stays 12 and 12 AM becomes 0; the hours 1 to 11 move only for PM.
            if (pm && hour < 12)
                hour += 12;
            if (am && hour == 12)
                hour = 0;
            ++j;
        }
        if (j != t.size())
            return false;  // more than a time: the library may have read only a part
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
            return false;
    }
    // The instant the text names against the one the library made of it, within one
    // 1/300 s (libraries round milliseconds or cut them).
    const long long namedDays = (sys_days{named} - sys_days{1900y / January / 1}).count();
    // Days and time go into one number so that rounding across midnight still agrees: 23:59:59.999
    // is 1 ms from tick 0 of the next day.
    const double namedMs = static_cast<double>(namedDays) * 86400000.0 +
                           static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + ms);
    const double valueMs = static_cast<double>(value.days) * 86400000.0 + value.ticks * 10.0 / 3.0;
    constexpr double kTick = 10.0 / 3.0;
    // For .998 s, ticks 299 (996.67 ms) and 300 (1000 ms) both agree, while 298 (993.33 ms) is too
    // far off.
    return namedMs - valueMs < kTick && valueMs - namedMs < kTick;
}

// The order of the tests matters: the value is compared only after the conversion has succeeded
// and filled it.
bool IsReportTime(const std::string& text)
{
    dblib::DateTime value{};
    return !text.empty() && IsDateText(text.c_str()) && ConvertDateText(text, value) && TimeTextAgrees(text, value);
}
