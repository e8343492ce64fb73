// The report tool's Ui: message boxes go to standard error as "Caption: text",
// questions take the answer that goes on, progress goes to standard error with
// --progress, and an interrupt (Ctrl+C) works as the Cancel button.
#pragma once

#include "base/scripted_ui.h"

#include <iosfwd>
#include <string>

class ToolUi : public ScriptedUi {
public:
    ToolUi(bool progress, std::ostream& out);

    MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void ProgressOpened(uint32_t bit, const std::string& caption, const std::string& text) override;
    void ProgressText(uint32_t bit, const std::string& text) override;
    void LoadingStep(long page, int percent) override;
    bool PumpMessages() override;
    void ShowText(const std::string& body, const std::vector<int>& stops) override;

    // Writes a text of the panes to the output with "\n" line ends.
    void WritePaneText(const std::string& text);
    // The screen output of a report: every body that filled the pane (written when the
    // report asked to clear it) and, at the end, what the pane holds.
    void FinishScreenOutput(const std::string& body);

    // Ctrl+C sets this; the next page read then stops the work.
    static void InstallInterruptHandler();

private:
    bool progress_;
    std::ostream& out_;
    std::string lastShown_;
};
