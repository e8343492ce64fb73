#include "base/text_sink.h"

#include "base/document.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The document's texts, as sinks. They hold no state of their own.
template <void (*AppendTo)(std::string_view)>
class cDocumentSink final : public cTextSink {
public:
    void Append(std::string_view text) override { AppendTo(text); }
};

}  // namespace

void cTextSink::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);  // up to its first zero byte, as PrintText takes it
    va_end(args);
    Append(text);
}

cTextSink& DocumentBody()
{
    static cDocumentSink<PrintTextRaw> sink;
    return sink;
}

cTextSink& DocumentHeader()
{
    static cDocumentSink<PrintHeaderRaw> sink;
    return sink;
}

cTextSink& DocumentStatus()
{
    static cDocumentSink<PrintStatusRaw> sink;
    return sink;
}
