/*
 * Moves report text between the text pane and the document's carry-over text; the overflow flag
 * decides which of the two ScreenAppend feeds and whether ScreenFullCheck has to ask.
 */
#include "log/screen_output.h"

#include "base/document.h"
#include "base/ui.h"

#include <string>

void ScreenAppend(std::string_view text)
{
    COstrikDoc& doc = Document();
    constexpr std::size_t kPiece = kFormatBuffer - 1;
    while (!text.empty()) {
        if (OverflowFlag()) {
            doc.carryOver.append(text);
            return;
        }
        const std::string_view piece = text.substr(0, kPiece);
        text.remove_prefix(piece.size());
        PrintTextRaw(piece);  // keeps what did not fit as the carry-over text
    }
}

Result ScreenFullCheck()
{
    COstrikDoc& doc = Document();
    while (OverflowFlag()) {
        SetOverflowFlag(false);
        ShowText();
        if (CurrentUi().MessageBox(kScreenFullQuestion, "", MsgButtons::OkCancel, MsgIcon::None) ==
            MsgAnswer::Cancel)
            return kStopped;
        ClearText();
        std::string carried;
        // The swap empties the carry-over before the append, which may fill it again. The flag is
        // already cleared, or the whole text would go straight back.
        carried.swap(doc.carryOver);
        ScreenAppend(carried);
    }
    return kDone;
}

void ScreenReset()
{
    Document().carryOver.clear();
    SetOverflowFlag(false);
}
