// JSON text for the machine-readable outputs (JSON Lines): a small writer that appends
// to a string, without a document tree, so a report pass writes a transaction of a
// million rows at the speed of its text layouts.
//
// Strings hold the bytes of a server, which need not be UTF-8. Valid UTF-8 sequences
// are written as they are; every byte that is not part of one is written as \u00XX of
// the byte (so nothing is lost, though such a \u00XX reads like the Latin-1 character
// of that byte). Where the exact bytes matter (names and values), StringField adds a
// member KEY_hex (or the caller a "hex" member) with the bytes in hexadecimal whenever
// the text was not valid UTF-8. Quotes, backslashes and control bytes are escaped as
// JSON wants them (\" \\ \n \t \r \b \f, else \u00XX).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the bytes as a JSON string (with its quotes). True when the bytes were valid
// UTF-8 (no byte needed the \u00XX form for that reason).
bool AppendJsonString(std::string& out, std::string_view bytes);
// "0x" and two lower-case hexadecimal digits a byte, as a JSON string.
void AppendJsonHex(std::string& out, std::string_view bytes);
// A double as the shortest text that reads back to the same double (std::to_chars);
// NaN and the infinities, which JSON has no numbers for, as the strings "NaN",
// "Infinity" and "-Infinity".
void AppendJsonDouble(std::string& out, double value);
void AppendJsonInt(std::string& out, int64_t value);

// Objects and arrays with their commas. Keys are the program's own ASCII names.
//   cJsonWriter j(line);
//   j.BeginObject().Key("xact").BeginArray().Int(12).Int(3).EndArray().EndObject();
class cJsonWriter {
public:
    explicit cJsonWriter(std::string& out) : out_(out) {}

    cJsonWriter& BeginObject() { Separate(); out_ += '{'; comma_ = false; return *this; }
    cJsonWriter& EndObject() { out_ += '}'; comma_ = true; return *this; }
    cJsonWriter& BeginArray() { Separate(); out_ += '['; comma_ = false; return *this; }
    cJsonWriter& EndArray() { out_ += ']'; comma_ = true; return *this; }
    cJsonWriter& Key(std::string_view key);

    cJsonWriter& String(std::string_view bytes) { Separate(); AppendJsonString(out_, bytes); return *this; }
    // The same; true when the bytes were valid UTF-8.
    bool CheckedString(std::string_view bytes) { Separate(); return AppendJsonString(out_, bytes); }
    cJsonWriter& Hex(std::string_view bytes) { Separate(); AppendJsonHex(out_, bytes); return *this; }
    cJsonWriter& Int(int64_t value) { Separate(); AppendJsonInt(out_, value); return *this; }
    cJsonWriter& Double(double value) { Separate(); AppendJsonDouble(out_, value); return *this; }
    cJsonWriter& Bool(bool value) { Separate(); out_ += value ? "true" : "false"; return *this; }
    cJsonWriter& Null() { Separate(); out_ += "null"; return *this; }
    // Members were written before (by someone else): the next member needs a comma.
    cJsonWriter& AfterMembers() { comma_ = true; return *this; }
    // A value that is JSON text already.
    cJsonWriter& Raw(std::string_view json) { Separate(); out_ += json; return *this; }

    // "key": the bytes as a string, and "key_hex": their hexadecimal form when they are
    // not valid UTF-8.
    cJsonWriter& StringField(std::string_view key, std::string_view bytes);

    std::string& Text() { return out_; }

private:
    void Separate()
    {
        if (comma_)
            out_ += ',';
        comma_ = true;
    }

    std::string& out_;
    bool comma_ = false;  // a value came before: the next one needs a comma
};
