/*
 * Appends text to the document's header, body and status strings and pushes them to the current
 * Ui. Each formatted call is first turned into a finished text and then handed to its raw
 * counterpart, which cuts the input, converts line ends and enforces that string's own limit. The
 * limits behave differently: the body keeps the part that fits, the header refuses the whole
 * piece, and the status stops at the last character that fits. Header and body appends change only
 * the strings, so a separate show call has to follow, whereas a status append shows itself.
 */
#include "base/document.h"

#include "base/shared_block.h"
#include "base/ui.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

namespace {

std::string WithCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + std::count(text.begin(), text.end(), '\n'));
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// A document's own limit is taken as it stands; only the preference is raised to the minimum.
std::size_t BodyLimit()
{
    if (Document().bodyLimit != 0)
        return Document().bodyLimit;
    return static_cast<std::size_t>(std::max(Preferences().textLimit, kMinimumTextLimit));
}

// With an empty body and a limit of 5, "ab\ncd" needs 6 characters: the body becomes "ab\r\nc",
// the overflow flag is set and "d" is carried over. If the body is already at or past the limit,
// the whole text is carried over.
void PrintTextRaw(std::string_view text)
{
    text = text.substr(0, std::min(text.size(), kFormatBuffer - 1));
    COstrikDoc& doc = Document();
    try {
        std::string& body = doc.body;
        std::size_t newlines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        std::size_t target = body.size() + text.size() + newlines;
        const std::size_t limit = BodyLimit();
        if (target > limit) {
            SetOverflowFlag(true);
            target = limit;
        }
        std::size_t copied = 0;
        for (; copied < text.size() && body.size() < target; ++copied) {
            char c = text[copied];
            if (c == '\n') {
                if (body.size() + 2 > target)
                    break;  // "\r\n" would not fit both: dropped with the rest
                body += '\r';
            }
            body += c;
        }
        // The rest still has bare '\n' line ends, so it can be appended again without doubling the
        // '\r'. While the flag stays set, each later append replaces the carry-over, so read it
        // before appending more.
        if (OverflowFlag())
            doc.carryOver.assign(text.substr(copied));
    } catch (const std::bad_alloc&) {
        SetOverflowFlag(true);
    }
}

// The cut to 8191 characters comes before the conversion, so a piece full of newlines can add up
// to twice that. When memory runs out the header is emptied to give its storage back.
void PrintHeaderRaw(std::string_view text)
{
    COstrikDoc& doc = Document();
    try {
        std::string converted = WithCrLf(text.substr(0, std::min(text.size(), kFormatBuffer - 1)));
        if (doc.header.size() + converted.size() > kHeaderLimit) {
            SetOverflowFlag(true);
            return;
        }
        doc.header += converted;
    } catch (const std::bad_alloc&) {
        doc.header.clear();
        doc.header.shrink_to_fit();
    }
}

void PrintStatusRaw(std::string_view text)
{
    COstrikDoc& doc = Document();
    try {
        for (char c : text.substr(0, std::min(text.size(), kFormatBuffer - 1))) {
            // A newline counts as two, so the pair is written whole or not at all.
            std::size_t need = c == '\n' ? 2 : 1;
            if (doc.status.size() + need > kStatusLimit) {
                SetOverflowFlag(true);
                break;
            }
            if (c == '\n')
                doc.status += '\r';
            doc.status += c;
        }
    } catch (const std::bad_alloc&) {
        doc.status.clear();
        doc.status.shrink_to_fit();
    }
    ShowStatus();
}

// A macro because va_start must run in the variadic function itself and name its last fixed
// parameter, format.
#define TK_FORMAT_AND(call)                          \
    do {                                             \
        va_list args;                                \
        va_start(args, format);                      \
        std::string text = FormatTextV(format, args);     \
        va_end(args);                                \
        call(text);                                  \
    } while (0)

void PrintText(const char* format, ...) { TK_FORMAT_AND(PrintTextRaw); }
void PrintHeader(const char* format, ...) { TK_FORMAT_AND(PrintHeaderRaw); }
void PrintStatus(const char* format, ...) { TK_FORMAT_AND(PrintStatusRaw); }

#undef TK_FORMAT_AND

void ShowHeader()
{
    CurrentUi().ShowHeader(Document().header);
}

void ShowText()
{
    CurrentUi().ShowText(Document().body, ComputeTabStops(Document().body));
}

void ClearText()
{
    Document().body.clear();
    ShowText();
}

void ClearStatus()
{
    Document().status.clear();
    ShowStatus();
}

void ShowStatus()
{
    if (Document().statusWindowOpen)
        CurrentUi().ShowStatus(Document().status);
}

// For "ab\tc\r\nabcd\te" the widths are 4 and 1, giving stops at 5 x 6 = 30 and 5 x 9 = 45.
std::vector<int> ComputeTabStops(std::string_view body)
{
    std::vector<std::size_t> widths;
    std::size_t field = 0, width = 0;
    auto endField = [&] {
        if (widths.size() <= field)
            widths.resize(field + 1, 0);
        widths[field] = std::max(widths[field], width);
        width = 0;
    };
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        bool escaped = i > 0 && body[i - 1] == '\\';
        if (c == '\t' && !escaped) {
            endField();
            ++field;
        } else if (c == '\r' && !escaped) {
            endField();
            field = 0;
            if (i + 1 < body.size() && body[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            endField();
            field = 0;
        } else {
            ++width;
        }
    }
    // The last line may lack a line end, so its open field is closed here.
    if (width > 0 || field > 0)
        endField();

    std::vector<int> stops;
    int sum = 0;
    for (std::size_t w : widths) {
        sum += static_cast<int>(w) + 2;
        stops.push_back(5 * sum);
    }
    return stops;
}

std::string SelectionText(std::string_view selected)
{
    return std::string(selected.substr(0, selected.find('\r')));
}
