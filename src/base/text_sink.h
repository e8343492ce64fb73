// Where a decoder or describer writes its text: a sink passed in, so that the decoders
// depend on nothing above them. The document's three texts are sinks (with their limits
// and "\r\n" line ends); a string collects a text whole (the report tool, tests).
#pragma once

#include "base/errors.h"

#include <string>
#include <string_view>

class cTextSink {
public:
    virtual ~cTextSink() = default;
    // Appends the text ("\n" line ends).
    virtual void Append(std::string_view text) = 0;
    // Formats like printf into an 8192-byte buffer (at most 8191 characters) and appends.
    void Print(const char* format, ...) TK_PRINTF(2, 3);
};

// Collects everything appended.
class cStringSink final : public cTextSink {
public:
    void Append(std::string_view text) override { text_.append(text); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The document's body (PrintTextRaw: the text pane's limit and its overflow flag), header
// and status texts.
cTextSink& DocumentBody();
cTextSink& DocumentHeader();
cTextSink& DocumentStatus();
