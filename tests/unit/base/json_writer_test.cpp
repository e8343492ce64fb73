// The JSON writer: strings of server bytes (valid UTF-8 kept, every other byte as
// \u00XX), escapes, numbers that read back exactly, and commas between members.
#include "base/json_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Takes each byte as a code point from 0 to 255 and encodes it as UTF-8. From 0x80 up this needs
// two bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
std::string Latin1(const std::string& bytes)
{
    std::string utf8;
    for (const unsigned char b : bytes) {
        if (b < 0x80) {
            utf8 += static_cast<char>(b);
        } else {
            utf8 += static_cast<char>(0xC0 | b >> 6);
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return utf8;
}

TEST(JsonStringTest, EscapesAndBytesThatAreNotUtf8)
{
    struct Case {
        std::string bytes;
        std::string json;
        bool valid;
    };
    // The text that starts with a NUL is built with its length, because a plain literal would end
    // at that first byte.
    const std::vector<Case> cases = {
        {"plain text", "\"plain text\"", true},
        {"a\"b\\c/d", "\"a\\\"b\\\\c/d\"", true},
        {"\n\t\r\b\f", "\"\\n\\t\\r\\b\\f\"", true},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\"", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"", true},
        {"caf\xe9", "\"caf\\u00e9\"", false},                     // Latin-1
        {"\x80x", "\"\\u0080x\"", false},                          // a lone continuation byte
        {"\xc0\x80", "\"\\u00c0\\u0080\"", false},                 // overlong NUL
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\"", false},      // a surrogate
        {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\"", false},  // above U+10FFFF
        {"\xe2\x82", "\"\\u00e2\\u0082\"", false},                 // cut short
        {"\xff\xfe", "\"\\u00ff\\u00fe\"", false},
    };
    for (const Case& c : cases) {
        std::string out;
        // The result only tells whether the bytes were valid UTF-8; the string is written in both
        // cases.
        EXPECT_EQ(AppendJsonString(out, c.bytes), c.valid) << c.json;
        EXPECT_EQ(out, c.json);
        // What a reader gets back: the text itself, or (these invalid cases hold no valid
        // sequence) each byte as the code point of its value.
        EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), c.valid ? c.bytes : Latin1(c.bytes)) << c.json;
    }
}

TEST(JsonStringTest, StringFieldKeepsTheBytesOfATextThatIsNotUtf8)
{
    std::string out;
    cJsonWriter j(out);
    j.BeginObject().StringField("name", "ok").StringField("user", "j\xf6rg").EndObject();
    EXPECT_EQ(out, "{\"name\":\"ok\",\"user\":\"j\\u00f6rg\",\"user_hex\":\"0x6af67267\"}");
}

TEST(JsonNumberTest, DoublesReadBackToTheSameDouble)
{
    // These need care with digits: 0.1f widened to double is no longer 0.1 but about
    // 0.10000000149, and 5e-324 is the smallest double above zero.
    const std::vector<double> values = {0.0, -0.0, 0.1, 1.0 / 3.0, -2.0 / 3.0, 1e300, 5e-324, 1234.5678e10,
                                        static_cast<double>(0.1f), std::numeric_limits<double>::max(),
                                        -32500000.0, 123456789012345678.0};
    for (const double v : values) {
        std::string out;
        AppendJsonDouble(out, v);
        EXPECT_EQ(std::strtod(out.c_str(), nullptr), v) << out;
        EXPECT_TRUE(nlohmann::json::parse(out).is_number()) << out;
    }
    // JSON has no number for these, so they are written as strings. They stand side by side
    // without a comma because separating values is the work of cJsonWriter, not of
    // AppendJsonDouble.
    std::string out;
    AppendJsonDouble(out, std::nan(""));
    AppendJsonDouble(out, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(out, "\"NaN\"\"-Infinity\"");
}

TEST(JsonWriterTest, MembersAndElementsAreSeparatedByCommas)
{
    std::string out;
    cJsonWriter j(out);
    // The lowest 64-bit value is written as a subtraction because 9223372036854775808 without its
    // sign does not fit a long long.
    j.BeginObject().Key("a").Int(-9223372036854775807LL - 1).Key("b").BeginArray().Int(1).Null().Bool(true);
    // An empty object or array must still count as an element, or the comma after it would be
    // lost.
    j.BeginObject().EndObject().BeginArray().EndArray().String("x").EndArray();
    // Raw text goes in unquoted, as a value already in JSON form.
    j.Key("c").Hex(std::string("\x00\xff", 2)).Key("d").Raw("[1,2]").EndObject();
    EXPECT_EQ(out, "{\"a\":-9223372036854775808,\"b\":[1,null,true,{},[],\"x\"],\"c\":\"0x00ff\",\"d\":[1,2]}");
    EXPECT_NO_THROW((void)nlohmann::json::parse(out));
}

}  // namespace
