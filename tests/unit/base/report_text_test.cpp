// Names and values in report lines: what each byte becomes, and that the form reads
// back to the bytes it came from.
#include "base/report_text.h"
#include "base/text_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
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
        const char next = text.at(++i);
        if (next == 'x') {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
        }
    }
    return out;
}

// The form as WriteReportText writes it, into a buffer of just the bound it promises; a
// byte written past the text's end (within the bound) stays out of the result.
std::string Written(const std::string& text)
{
    std::string buffer(ReportTextBound(text.size()), '\0');
    char* const end = WriteReportText(buffer.data(), text);
    EXPECT_LE(end - buffer.data(), static_cast<std::ptrdiff_t>(buffer.size()));
    return std::string(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

TEST(ReportTextTest, LineEndsTabsAndControlBytesBecomeEscapes)
{
    struct Case {
        std::string text;
        std::string shown;
    };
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
        EXPECT_EQ(Written(c.text), c.shown);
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
    EXPECT_EQ(Written(all), shown);
    for (unsigned char c : shown)
        EXPECT_TRUE(c >= 0x20 && c != 0x7f) << int(c);
}

// The escapes of one byte, spelled out here byte by byte.
std::string EscapeOf(unsigned char c)
{
    switch (c) {
    case '\\': return "\\\\";
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\n': return "\\n";
    }
    if (c < 0x20 || c == 0x7f) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        return hex;
    }
    return std::string(1, static_cast<char>(c));
}

// Long values are scanned eight bytes at a time: a byte to escape is found wherever it
// lies in a word, and bytes above 0x7f (which the word test must not take for control
// bytes) pass as they are.
TEST(ReportTextTest, EscapesAreFoundAtEveryPlaceOfLongTexts)
{
    const std::string filler = "ab \x80\xfe~Z9\xc3\xa9\xff";  // plain bytes only
    for (unsigned char special : {'\\', '\t', '\n', '\0', '\x1f', '\x7f'}) {
        for (std::size_t length = 1; length <= 40; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string text;
                for (std::size_t i = 0; i < length; ++i)
                    text += filler[i % filler.size()];
                text[at] = static_cast<char>(special);
                std::string expected;
                for (unsigned char c : text)
                    expected += EscapeOf(c);
                ASSERT_EQ(ReportText(text), expected) << "byte " << int(special) << " at " << at << " of " << length;
                ASSERT_EQ(Written(text), expected) << "byte " << int(special) << " at " << at << " of " << length;
            }
        }
    }
}

// The word scan against a plain search, over random texts with specials now and then.
TEST(ReportTextTest, WordScanFindsWhatAPlainSearchFinds)
{
    const auto special = [](char c) { return c == '"' || c == '\x7f' || static_cast<unsigned char>(c) < 0x20; };
    const auto mayHold = [](std::uint64_t word) {
        using namespace text_scan;
        return BytesBelow(word, 0x20) | BytesEqual(word, 0x7f) | BytesEqual(word, '"');
    };
    std::mt19937 draw(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text(draw() % 50, 'x');
        for (char& c : text)
            c = static_cast<char>(draw() % 16 == 0 ? draw() % 256 : 0x20 + draw() % 0x5f);
        const std::string_view view(text);
        EXPECT_EQ(text_scan::FindSpecial(view, mayHold, special) - view.begin(),
                  std::find_if(view.begin(), view.end(), special) - view.begin())
            << text;
    }
}

}  // namespace
