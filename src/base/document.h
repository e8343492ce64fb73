// COstrikDoc: the three texts the program shows (header pane, text pane, status
// window) and the operations that append to them and push them into their panes.
// Texts hold "\r\n" line ends, as the panes' edit controls do.
#pragma once

#include "base/errors.h"
#include "base/format_text.h"

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kHeaderLimit = 64u << 20;  // the header only grows
inline constexpr std::size_t kStatusLimit = 64u << 10;

class COstrikDoc {
public:
    std::vector<std::string> selectedObjectNames;  // filled by the Object command
    std::string objectNameText;                     // the name text of the Object command
    std::string header;                             // the header pane's text
    std::string body;                               // the text pane's text
    std::string status;                             // the status window's text
    std::string carryOver;                          // what the last body append could not hold
    std::size_t bodyLimit = 0;  // when not 0, the limit in place of the preference (the report tool's page display)
    bool statusWindowOpen = false;
};

COstrikDoc& Document();

// The characters the body holds: bodyLimit when set, else the "Display"/"TextLimit"
// preference (PreferenceFlags).
std::size_t BodyLimit();

// Set when a body append had to be cut; the reports test and clear it.
bool OverflowFlag();
void SetOverflowFlag(bool on);

// 0 while the text pane shows a page, other values while it shows a report.
int TextPaneMode();
void SetTextPaneMode(int mode);

// Appends, each formatting like printf into the 8192-byte buffer; '\n' becomes "\r\n".
// The body never grows past BodyLimit(): what does not fit sets the overflow flag and
// is kept as the carry-over text.
void PrintText(const char* format, ...) TK_PRINTF(1, 2);
void PrintHeader(const char* format, ...) TK_PRINTF(1, 2);
void PrintStatus(const char* format, ...) TK_PRINTF(1, 2);
// The same for a finished text (the form without a format).
void PrintTextRaw(std::string_view text);
void PrintHeaderRaw(std::string_view text);
void PrintStatusRaw(std::string_view text);

// Pushes and clears.
void ShowHeader();
void ShowText();
void ClearText();
void ClearStatus();
void ShowStatus();

// The text pane's tab stops for a body (dialog units): field k's width is the longest
// field k of any line; stop i = 5 x the sum over fields 0..i of (width + 2). A tab or
// carriage return right after a backslash separates nothing.
std::vector<int> ComputeTabStops(std::string_view body);

// The pane's selection text: the selected characters, cut at the first carriage return.
std::string SelectionText(std::string_view selected);
