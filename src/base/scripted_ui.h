// A Ui without windows: records everything the core shows and answers questions from
// a queue (the answer that goes on when the queue is empty). Used by the tests and,
// with messages echoed to standard error, by the report tool.
#pragma once

#include "base/ui.h"

#include <deque>
#include <map>
#include <ostream>

class ScriptedUi : public Ui {
public:
    struct Message {
        std::string text;
        std::string caption;
        MsgButtons buttons;
        MsgIcon icon;
    };

    MsgAnswer MessageBox(const std::string& text, const std::string& caption,
                         MsgButtons buttons, MsgIcon icon) override;
    void ProgressOpened(uint32_t bit, const std::string& caption, const std::string& text) override;
    void ProgressText(uint32_t bit, const std::string& text) override;
    void ProgressClosed(uint32_t bit) override;
    void LoadingOpened(long total) override;
    void LoadingStep(long page, int percent) override;
    void LoadingClosed() override;
    bool PumpMessages() override;
    void SetPaneText(int pane, const std::string& text) override;
    void SetExitEnabled(bool enabled) override { exitEnabled = enabled; }
    void SetWaitCursor(bool on) override { waitCursor = on; }
    void ShowText(const std::string& body, const std::vector<int>& stops) override;
    void ShowHeader(const std::string& header) override { shownHeader = header; }
    void ShowStatus(const std::string& status) override { shownStatus = status; }

    // Answers given to the next questions, in order. With the queue empty a question
    // gets OK or Yes.
    std::deque<MsgAnswer> answers;
    // When not negative: the pump that many calls from now sets the cancel flag
    // (0: the next pump), as a Cancel press in a progress dialog would.
    long cancelAfterPumps = -1;
    // When not negative: the pump that many calls from now reports that the
    // application is quitting.
    long quitAfterPumps = -1;
    // Where messages are echoed as "Caption: text" (null: not echoed).
    std::ostream* echo = nullptr;
    // Whether messages are kept in `messages` (the report tool only echoes them: a
    // damaged log gives a message for every bad record, millions in a large dump).
    bool keepMessages = true;

    std::vector<Message> messages;
    std::map<int, std::string> panes;
    std::vector<std::string> progressTexts;  // every caption and text shown, in order
    std::vector<uint32_t> openProgress;       // bits of the progress dialogs open now
    long pumps = 0;
    long loadingTotal = -1;
    long loadingPage = -1;
    int loadingPercent = -1;
    bool loadingOpen = false;
    bool exitEnabled = true;
    bool waitCursor = false;
    std::string shownText;
    std::vector<int> shownTabStops;
    std::string shownHeader;
    std::string shownStatus;
    int showTextCount = 0;
};
