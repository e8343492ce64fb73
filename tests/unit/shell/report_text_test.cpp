// Names and values in report lines: what each byte becomes, and that the form reads
// back to the bytes it came from.
#include "shell/report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text of ReportText read back: the inverse of its escapes.
std::string ReadBack(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // at() throws when the backslash is the last character, so a cut-off escape fails the test
        // instead of being read as a NUL.
        const char next = text.at(++i);
        if (next == 'x') {
            // Exactly two digits belong to the escape, so in \x00l the l stays ordinary text; i
            // then steps over both digits.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        }
    }
    return out;
}

TEST(ReportTextTest, LineEndsTabsAndControlBytesBecomeEscapes)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    // A typed backslash and n must stay distinct from a real line feed: the first comes out with
    // two backslashes, the second with one. Bytes from 0x80 up pass unchanged.
    const Case cases[] = {
        {"plain name_1", "plain name_1"},
        {"say \"hi\"; it's", "say \"hi\"; it's"},
        {"a\ngo\nb", "a\\ngo\\nb"},
        {"x\r\nuser: sa", "x\\r\\nuser: sa"},
        {"tab\there", "tab\\there"},
        {"back\\slash", "back\\\\slash"},
        {"\\n", "\\\\n"},
        {std::string("n\0l", 3), "n\\x00l"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {std::string(30, '\xff'), std::string(30, '\xff')},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string shown = ReportText(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shown.find_first_of("\t\r\n"), std::string::npos);
        EXPECT_EQ(ReadBack(shown), c.text);
    }
}

TEST(ReportTextTest, EveryByteReadsBack)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string shown = ReportText(all);
    EXPECT_EQ(ReadBack(shown), all);
    // The loop variable is unsigned because, where char is signed, bytes from 0x80 up would be
    // negative and fail the comparison with 0x20.
    for (unsigned char c : shown)
        EXPECT_TRUE(c >= 0x20 && c != 0x7f) << int(c);
}

}  // namespace
