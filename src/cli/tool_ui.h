// The report tool's Ui: message boxes go to standard error as "Caption: text",
// questions take the answer that goes on, progress goes to standard error with
// --progress, and a signal to stop (SIGINT, SIGTERM, SIGHUP) works as the Cancel
// button: the next page read stops the work.
#pragma once

#include "log/output_file.h"
#include "base/scripted_ui.h"

#include <string>

class ToolUi : public ScriptedUi {
public:
    explicit ToolUi(bool progress);

    MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void ProgressOpened(uint32_t bit, const std::string& caption, const std::string& text) override;
    void ProgressText(uint32_t bit, const std::string& text) override;
    void LoadingStep(long page, int percent) override;
    bool PumpMessages() override;
    void ShowText(const std::string& body, const std::vector<int>& stops) override;
    bool ShowsStatusPanes() const override { return false; }  // a console has no status bar

    // Where the screen text of a report goes.
    void SetScreenOutput(cOutputFile* output) { screen_ = output; }
    // Writes a text of the panes to the screen output with "\n" line ends.
    void WritePaneText(const std::string& text);
    // The screen output of a report: every body that filled the pane (written when the
    // report asked to clear it) and, at the end, what the pane holds.
    void FinishScreenOutput(const std::string& body);

    // SIGINT, SIGTERM and SIGHUP stop the work; SIGXFSZ is ignored, so that a write past
    // the file size limit fails (EFBIG) as a write to a full disk does.
    static void InstallSignalHandlers();
    // The signal that stopped the work, 0 for none.
    static int StopSignal();

private:
    bool progress_;
    cOutputFile* screen_ = nullptr;
    std::string lastShown_;
};
