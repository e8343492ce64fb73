// The one way the core reaches the user. The windowed program implements it with Qt;
// the report tool and the tests implement it without windows (ScriptedUi).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgAnswer { Ok, Cancel, Yes, No };

class Ui {
public:
    virtual ~Ui() = default;

    // A modal message box; returns the button pressed. An empty caption means the
    // framework's default caption (the program's title).
    virtual MsgAnswer MessageBox(const std::string& text, const std::string& caption,
                                 MsgButtons buttons, MsgIcon icon) = 0;

    // Progress dialog 116 ("Scanning Table"), one per busy bit. The caption is the
    // dialog title (empty: the dialog's own), the text goes into control 1025.
    virtual void ProgressOpened(uint32_t bit, const std::string& caption, const std::string& text) = 0;
    virtual void ProgressText(uint32_t bit, const std::string& text) = 0;
    virtual void ProgressClosed(uint32_t bit) = 0;
    // How far the operation of a progress dialog is: pages read so far, of total pages
    // to read (0: not known). Nothing to show by default.
    virtual void ProgressCount(uint32_t /*bit*/, long /*pages*/, long /*total*/) {}

    // Dialog 134 "Loading Log File". percent is -1 when it did not change.
    virtual void LoadingOpened(long total) = 0;
    virtual void LoadingStep(long page, int percent) = 0;
    virtual void LoadingClosed() = 0;

    // Dispatches every waiting event; false when the application is quitting.
    virtual bool PumpMessages() = 0;

    // Status-bar panes 0 .. 5 of the main frame and the File menu's Exit item.
    virtual void SetPaneText(int pane, const std::string& text) = 0;
    // False for a Ui that shows no status bar: the page panes' texts are then not made.
    virtual bool ShowsStatusPanes() const { return true; }
    virtual void SetExitEnabled(bool enabled) = 0;
    virtual void SetWaitCursor(bool on) = 0;

    // The document's texts pushed into the panes. Texts hold "\r\n" line ends.
    virtual void ShowText(const std::string& body, const std::vector<int>& tabStops) = 0;
    virtual void ShowHeader(const std::string& header) = 0;
    virtual void ShowStatus(const std::string& status) = 0;
};

// The user interface in use; a ScriptedUi until the windowed program, the report tool or
// a test installs its own (not owned; null puts the ScriptedUi back).
Ui& CurrentUi();
void SetUi(Ui* ui);
