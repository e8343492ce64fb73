/*
 * Appends JSON text straight to a caller's string, keeping no tree of what was written. The free
 * functions write single values and know nothing of commas; the writer class puts one flag in
 * front of them to decide whether a comma is due. Server bytes pass through a UTF-8 check, and its
 * result decides whether a string field gets a second, hexadecimal member.
 */
#include "base/json_writer.h"

#include <charconv>
#include <cmath>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence of two or more bytes at text[i], or 0 when the
// bytes there are not one (a lone continuation byte, an overlong form, a surrogate, a
// code point above U+10FFFF, a sequence cut short).
std::size_t SequenceLength(std::string_view text, std::size_t i)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const std::size_t left = text.size() - i;
    const unsigned char c = at(0);
    // The lead bytes 0xC0 and 0xC1 are left out because they could only begin overlong forms of
    // ASCII characters.
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && IsContinuation(at(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // The length is tested first, so no byte past the end of the text is read.
        if (left < 3 || !IsContinuation(at(1)) || !IsContinuation(at(2)))
            return 0;
        // After 0xE0 a second byte below 0xA0 would be overlong, and after 0xED one above 0x9F
        // would encode a surrogate: ED A0 80 is U+D800.
        if ((c == 0xE0 && at(1) < 0xA0) || (c == 0xED && at(1) > 0x9F))
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !IsContinuation(at(1)) || !IsContinuation(at(2)) || !IsContinuation(at(3)))
            return 0;
        // The same kind of bounds: F0 80 would be overlong, and F4 90 would begin at U+110000.
        if ((c == 0xF0 && at(1) < 0x90) || (c == 0xF4 && at(1) > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

void AppendEscapedByte(std::string& out, unsigned char c)
{
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: break;
    }
    const char u[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 15]};
    out.append(u, sizeof u);
}

bool IsPlain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

}  // namespace

bool AppendJsonString(std::string& out, std::string_view bytes)
{
    bool valid = true;
    out += '"';
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = i;
        while (run < bytes.size() && IsPlain(static_cast<unsigned char>(bytes[run])))
            ++run;
        out.append(bytes.data() + i, run - i);
        i = run;
        if (i == bytes.size())
            break;
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            AppendEscapedByte(out, c);
            ++i;
            continue;
        }
        if (const std::size_t n = SequenceLength(bytes, i)) {
            out.append(bytes.data() + i, n);
            i += n;
            continue;
        }
        valid = false;
        AppendEscapedByte(out, c);
        ++i;
    }
    out += '"';
    return valid;
}

void AppendJsonHex(std::string& out, std::string_view bytes)
{
    out += "\"0x";
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 15];
    }
    out += '"';
}

void AppendJsonDouble(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "\"NaN\"";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "\"-Infinity\"" : "\"Infinity\"";
        return;
    }
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, value);
    // std::to_chars writes no terminating zero, so r.ptr marks the end. The shortest form of a
    // double takes at most 24 characters.
    out.append(text, r.ptr);
}

void AppendJsonInt(std::string& out, int64_t value)
{
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, value);
    out.append(text, r.ptr);
}

// The key is written without escaping, so it must not hold quotes, backslashes or control bytes.
// Clearing the flag keeps a comma from landing between the colon and the value.
cJsonWriter& cJsonWriter::Key(std::string_view key)
{
    Separate();
    out_ += '"';
    out_ += key;
    out_ += "\":";
    comma_ = false;
    return *this;
}

cJsonWriter& cJsonWriter::StringField(std::string_view key, std::string_view bytes)
{
    Key(key);
    Separate();
    if (!AppendJsonString(out_, bytes)) {
        out_ += ",\"";
        out_ += key;
        out_ += "_hex\":";
        AppendJsonHex(out_, bytes);
    }
    return *this;
}
