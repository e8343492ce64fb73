// The messages of work that runs on another thread than the program's user interface:
// while a cThreadUiScope is in place, the calling thread's messages go to a recorder
// instead of the program's Ui, and the thread that owns the Ui shows them later, in the
// order the work was done (a report pass that decodes on several threads shows its
// messages as one thread would).
#pragma once

#include "base/ui.h"

#include <string>
#include <vector>

class cMessageRecorder : public Ui {
public:
    // pumps: the Ui whose PumpMessages (the Cancel button, an interrupt) and progress
    // dialogs this thread still reaches; null for none.
    explicit cMessageRecorder(Ui* pumps = nullptr) : pumps_(pumps) {}

    // Records the message; a question gets the answer that goes on (OK, Yes), as the
    // report tool answers it.
    MsgAnswer MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                         MsgIcon icon) override;
    void ProgressOpened(uint32_t bit, const std::string& caption, const std::string& text) override;
    void ProgressText(uint32_t bit, const std::string& text) override;
    void ProgressCount(uint32_t bit, long pages, long total) override;
    void ProgressClosed(uint32_t bit) override;
    void LoadingOpened(long total) override;
    void LoadingStep(long page, int percent) override;
    void LoadingClosed() override;
    bool PumpMessages() override;
    void SetPaneText(int, const std::string&) override {}
    bool ShowsStatusPanes() const override { return false; }
    void SetExitEnabled(bool) override {}
    void SetWaitCursor(bool) override {}
    void ShowText(const std::string&, const std::vector<int>&) override {}
    void ShowHeader(const std::string&) override {}
    void ShowStatus(const std::string&) override {}

    // A message shown once per key and pass (the key decides, when it is shown, whether
    // it was shown already): replayed through the function given to Replay.
    void RecordKeyed(const std::string& key, const std::string& text);

    bool empty() const { return entries_.empty(); }
    // Appends the messages to the other recorder's and forgets them here.
    void MoveTo(cMessageRecorder& other);
    // Shows the messages in order through the calling thread's Ui (keyed ones through
    // showKeyed) and forgets them.
    void Replay(void (*showKeyed)(const std::string& key, const std::string& text));

private:
    struct Entry {
        bool keyed = false;
        std::string key;
        std::string text;
        std::string caption;
        MsgButtons buttons = MsgButtons::Ok;
        MsgIcon icon = MsgIcon::None;
    };
    Ui* pumps_;
    std::vector<Entry> entries_;
};

// For its lifetime the calling thread's messages go to the recorder (CurrentUi is the
// recorder on this thread); the thread's earlier Ui comes back afterwards.
class cThreadUiScope {
public:
    explicit cThreadUiScope(cMessageRecorder& recorder);
    ~cThreadUiScope();
    cThreadUiScope(const cThreadUiScope&) = delete;
    cThreadUiScope& operator=(const cThreadUiScope&) = delete;

private:
    Ui* previousUi_;
    cMessageRecorder* previousRecorder_;
};

// The recorder of the calling thread, or null when its messages go to the program's Ui.
cMessageRecorder* ThreadMessageRecorder();
// The same as the thread's Ui (CurrentUi takes it first).
Ui* ThreadUi();
