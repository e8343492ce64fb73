// CMainFrame: the program's only top-level window. Menu, accelerators, toolbar and the
// six-pane status bar; the splitter with the header pane (one third) and the text pane;
// the modeless status window; the pictures of the database and its log as dock windows.
// Each command id maps to a slot that shows the command's dialog and calls the core
// (CoreCommands). While a long command runs (any busy bit set) every command is
// disabled and none starts, and the window refuses to close. The title names the
// server (or the dump file), the database and the page, as the status bar does.
#pragma once

#include "gui/core_commands.h"
#include "gui/picture_views.h"
#include "gui/shell_dialogs.h"
#include "gui/text_views.h"

#include <QMainWindow>
#include <QPointer>
#include <QPrinter>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>


class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;

// Command ids of the menu, the toolbar and the accelerators.
namespace cmd {
inline constexpr int kSaveToEnd = 32782, kSave = 57603, kPrint = 57607, kPrintSetup = 57606,
                     kChangeDatabase = 32787, kReadLog = 32792, kPreferences = 32794, kExit = 57665,
                     kUndo = 57643, kCut = 57635, kCopy = 57634, kPaste = 57637, kFind = 57636,
                     kObject = 32771, kSpecificPage = 32781, kSyslogs = 32793, kFirstPage = 32777,
                     kNextPage = 32778, kPrevPage = 32779, kLastPage = 32780, kStatus = 32774,
                     kRecover = 32775, kReportData = 32773, kReportSyslogs = 32796, kHelpIndex = 57666,
                     kUsingHelp = 57668, kAbout = 57664, kHexDump = 32783, kOpen = 57601,
                     kAllocationMap = 32797, kTimeline = 32798, kStatistics = 32799;
}

// Private message of the status window when it closes (WM_USER + 100).
inline constexpr int kStatusClosedMessage = 0x464;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CoreCommands core, bool showSplash = true);
    ~CMainFrame() override;

    CHdrVw* HeaderView() const { return header_; }
    CTxtVw* TextView() const { return text_; }
    QSplitter* Splitter() const { return splitter_; }
    QAction* Action(int id) const;
    QLabel* Pane(int pane) const { return panes_.at(pane); }
    CStatusWnd* StatusWindow() const { return statusWindow_; }
    QPrinter& Printer() { return printer_; }

    void SetPane(int pane, const std::string& text);
    // Off while a long command runs: every command is greyed (Exit among them), so that
    // none runs inside another; on again when the last one ends.
    void SetCommandsEnabled(bool enabled);
    void ShowStatusText(const std::string& status);
    // Menu items whose state follows the program: Save to End, Read Log's text, the
    // Status item while the status window is open.
    void UpdateCommandStates();
    // Runs a command as the menu would (busy bits checked).
    void RunCommand(int id);
    // Prints the text pane on a printer that is set up already (the Print command
    // after its dialog). Returns the number of sheets.
    int PrintTextPane(QPrinter& printer);

    // The dock of a picture's command (kAllocationMap, kTimeline, kStatistics), null
    // until it was first shown.
    CViewDock* Dock(int id) const;
    // A bar of the timeline chosen: its begin page shown and its xactid selected in the
    // text pane, where the Recover dialog takes it from.
    void ChooseTransaction(int32_t page, int32_t row);
    // A cell of the allocation map chosen: that page shown.
    void ChoosePage(int32_t page);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct CommandInfo;
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateViews();
    void Wire(int id, std::function<void()> handler, bool available = true);

    // Handlers.
    void OnSpecificPage();
    void OnObject();
    void OnChangeDatabase();
    void OnReadLog();
    void OnPreferences();
    void OnStatus();
    void OnStatusClosed();
    void OnAbout();
    void OnPrint();
    void OnPrintSetup();
    void OnFind();
    void OnOpen();
    void OnHelp();
    void OnEdit(int id);
    void OnRecover();
    void OnSave();
    void OnSaveToEnd();
    void OnReport(ReportMode mode);
    // A picture's command: its dock shown (made by its helper the first time).
    void OnView(int id);
    CViewDock* MakeAllocationMapDock();
    CViewDock* MakeTimelineDock();
    CViewDock* MakeStatisticsDock();
    // The pictures' sources changed (another database, the log from a file or the
    // server): each forgets its model, and the ones on screen fetch a new one.
    void ViewsFollowTheLog();
    void ShowOutcome(const CommandOutcome& outcome);
    void UpdateTitle();
    void CreateMenuKeys();
    void OnPaneDoubleClick(bool textPane, const QString& word);
    void SwitchPane();
    CPaneView* ActivePane() const;

    CoreCommands core_;
    QSplitter* splitter_ = nullptr;
    CHdrVw* header_ = nullptr;
    CTxtVw* text_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    std::array<QLabel*, 6> panes_{};
    std::string pane0_ = "Ready";
    std::map<int, QAction*> actions_;
    std::map<int, std::function<void()>> handlers_;
    std::set<int> available_;      // commands whose operation this build has
    bool commandsEnabled_ = true;
    std::map<int, QPointer<CViewDock>> docks_;
    std::map<ReportMode, ReportChoice> lastReports_;  // each Report dialog's last choice
    std::string titleServer_, titleDatabase_, titlePage_;
    QPointer<CStatusWnd> statusWindow_;
    QPointer<CPaneView> lastPane_;
    QPointer<QWidget> findDialog_;
    QPrinter printer_;
    bool splitterMoved_ = false;  // the header keeps one third until the user moves the bar
    // Texts kept by double-clicks for the Specific Page command.
    std::string headerClick_;
    bool headerClickWaiting_ = false;
    std::string textClick_;
    bool textClickWaiting_ = false;
};
