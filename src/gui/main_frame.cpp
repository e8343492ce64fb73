/*
 * Builds the main window and turns its menu, toolbar and key commands into dialogs and calls of
 * the CoreCommands functions. One static table gives texts and keys; CreateActions makes an action
 * from each row and Wire binds it to a handler, which RunCommand starts only while nothing else is
 * busy. A typical handler takes a prefill from a pane's selection, runs a dialog, calls the core
 * under a progress window and shows the outcome in pane 0. The pictures live in docks made on
 * first use, which drop their model when the log changes.
 */
#include "gui/main_frame.h"

#include "log/log_listing.h"
#include "log/recover_transaction.h"
#include "pages/dump_file.h"
#include "pages/page.h"
#include "base/document.h"
#include "gui/allocation_map_view.h"
#include "gui/artwork.h"
#include "gui/dialog_parts.h"
#include "gui/file_choice.h"
#include "gui/find_dialog.h"
#include "gui/shell_dialogs.h"
#include "gui/splash_window.h"
#include "gui/statistics_view.h"
#include "gui/text_printing.h"
#include "gui/timeline_view.h"
#include "base/profile.h"
#include "base/progress.h"
#include "base/shared_block.h"
#include "base/status_panes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

// Menu resource: id, item text, prompt, keys.
struct CommandText {
    int id;
    const char* text;
    const char* prompt;
    // The first key is the one that the tool tip shows; an empty list leaves the command without
    // an accelerator.
    QList<QKeySequence> keys;
};

// Built at the first call and kept. CreateActions makes one action per row and OnHelp lists the
// same rows in the same order. An id that is wired but has no row here makes the at() in Wire
// throw.
const std::vector<CommandText>& CommandTexts()
{
    using K = QKeySequence;
    static const std::vector<CommandText> table = {
        {cmd::kSaveToEnd, "Save to &End ...", "Save all pages from here through the end of the page chain", {}},
        {cmd::kSave, "S&ave ...", "Save the active document", {K(Qt::CTRL | Qt::Key_S)}},
        {cmd::kPrint, "&Print...", "Print the current page", {K(Qt::CTRL | Qt::Key_P)}},
        {cmd::kPrintSetup, "P&rint Setup...", "Change the printer and printing options", {}},
        {cmd::kChangeDatabase, "&Change Database ...", "Change the current database", {}},
        {cmd::kReadLog, "Read &Log from File", "Input syslog pages from a file", {}},
        {cmd::kPreferences, "Pre&ferences ...", "Change Program behavior", {}},
        {cmd::kExit, "E&xit", "Quit Tessarok", {}},
        {cmd::kUndo, "&Undo", "Undo the last action", {K(Qt::CTRL | Qt::Key_Z), K(Qt::ALT | Qt::Key_Backspace)}},
        {cmd::kCut, "Cu&t", "Cut the selection and put it on the Clipboard",
         {K(Qt::CTRL | Qt::Key_X), K(Qt::SHIFT | Qt::Key_Delete)}},
        {cmd::kCopy, "&Copy", "Copy the selection and put it on the Clipboard",
         {K(Qt::CTRL | Qt::Key_C), K(Qt::CTRL | Qt::Key_Insert)}},
        {cmd::kPaste, "&Paste", "Insert Clipboard contents", {K(Qt::CTRL | Qt::Key_V), K(Qt::SHIFT | Qt::Key_Insert)}},
        {cmd::kFind, "&Find", "Find the specified text", {K(Qt::CTRL | Qt::Key_F)}},
        {cmd::kObject, "&Object ...", "Find first page of  object by name", {}},
        {cmd::kSpecificPage, "&Specific Page ...", "Go to a page", {}},
        {cmd::kSyslogs, "S&yslogs", "Filtered view of system log", {}},
        {cmd::kFirstPage, "&First page", "Go to the first page", {}},
        {cmd::kNextPage, "&Next page", "Go to the next page", {K(Qt::CTRL | Qt::Key_Period)}},
        {cmd::kPrevPage, "&Prev page", "Go to the previous page", {K(Qt::CTRL | Qt::Key_Comma)}},
        {cmd::kLastPage, "&Last page", "Go to the  last page", {}},
        {cmd::kStatus, "&Status", "Popup a \"status\" window", {}},
        {cmd::kRecover, "&Recover", "Recover current transaction", {}},
        {cmd::kReportData, "&Data", "Generate list of data changes only", {}},
        {cmd::kReportSyslogs, "&Syslogs", "Filtered view of system logs", {}},
        {cmd::kHelpIndex, "&Index ...", "List Help topics", {}},
        {cmd::kUsingHelp, "&Using Help ...", "Display instructions about how to use help", {}},
        {cmd::kAbout, "&About Tessarok...", "Display program information, version number and copyright", {}},
        {cmd::kHexDump, "Hex dump", "hex dump of current page to ./page.bin (append)", {K(Qt::CTRL | Qt::SHIFT | Qt::Key_D)}},
        {cmd::kOpen, "&Open...", "Open an existing document", {K(Qt::CTRL | Qt::Key_O)}},
        {cmd::kAllocationMap, "&Allocation Map", "Picture of the database's extents and the objects that own them", {}},
        {cmd::kTimeline, "Activity &Timeline", "Picture of the transactions over the log's time", {}},
        {cmd::kStatistics, "St&atistics", "Figures of the log: records, outcomes, users, tables and hours", {}},
    };
    return table;
}

// The menu bar's own keys: Alt pressed and let go alone highlights its first menu (F10
// opens it), on every style (some styles leave the Alt key to the application).
class CMenuKeysStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        // Only this one hint is answered here; every other question goes on to the wrapped style,
        // so the look of the menu bar does not change.
        if (hint == QStyle::SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// A command's tool tip: the item's text without its mnemonic, then its first key.
QString ToolTipOf(const QAction* action)
{
    // "&Print..." with Ctrl+P becomes "Print (Ctrl+P)". The trim comes after the dots are cut,
    // because "S&ave ..." leaves "Save " with a blank at its end.
    QString text = action->text();
    text.remove('&');
    if (text.endsWith("..."))
        text.chop(3);
    text = text.trimmed();
    if (!action->shortcuts().isEmpty())
        text += " (" + action->shortcuts().first().toString(QKeySequence::NativeText) + ")";
    return text;
}

// The prefill of the go-to-page dialog kept by a double-click: a number above 0.
bool KeepsPageNumber(const std::string& text)
{
    // atol reads leading digits and gives 0 when there are none, so "1234,5)" counts as 1234 and
    // is kept, while a word or "(1234" is not.
    return std::atol(text.c_str()) > 0;
}

}  // namespace

CMainFrame::CMainFrame(CoreCommands core, bool showSplash) : core_(std::move(core))
{
    setObjectName("CMainFrame");
    setWindowTitle("KELVORIN Tessarok");
    setWindowIcon(QIcon(ProgramIcon(64)));
    // The order matters: the menus and the toolbar look up actions that must exist by then, and
    // the views must be there before the first resize, because resizeEvent uses the splitter. The
    // handlers wired in CreateActions touch the panes only when they run.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateViews();
    if (showSplash)
        CSplashWindow::ShowSplash();
    UpdateCommandStates();
}

CMainFrame::~CMainFrame()
{
    // Both windows are deleted here, while the frame's own members still exist, and not left to
    // the base class, which deletes remaining children after those members are gone.
    if (statusWindow_) {
        Document().statusWindowOpen = false;
        delete statusWindow_.data();
    }
    delete findDialog_.data();
}

QAction* CMainFrame::Action(int id) const
{
    // Gives null for an unknown id, unlike Wire, which insists that the action exists.
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::Wire(int id, std::function<void()> handler, bool available)
{
    QAction* action = actions_.at(id);
    // An unavailable command gets no handler and does not enter available_, so
    // SetCommandsEnabled(true) cannot switch it on later.
    if (!available) {
        action->setEnabled(false);
        return;
    }
    available_.insert(id);
    handlers_[id] = std::move(handler);
    // The action goes through RunCommand and not straight to the handler, so that menu, toolbar
    // and key all meet the same busy check.
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
}

void CMainFrame::RunCommand(int id)
{
    // One long command at a time: none starts inside another (the events that a long
    // command lets through while it reads pages would run it nested).
    if (BusyBits() != 0)
        return;
    // A command that was never made available has no entry and is passed over. This can happen
    // without a menu click: OnPaneDoubleClick asks for Specific Page whether or not the core
    // offers goToPage.
    auto handler = handlers_.find(id);
    if (handler != handlers_.end())
        handler->second();
}

void CMainFrame::CreateActions()
{
    for (const CommandText& c : CommandTexts()) {
        auto* action = new QAction(QString::fromUtf8(c.text), this);
        action->setObjectName(QStringLiteral("cmd%1").arg(c.id));
        action->setStatusTip(QString::fromUtf8(c.prompt));
        action->setShortcuts(c.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        actions_[c.id] = action;
        addAction(action);  // accelerators work without a menu item too
    }
    Action(cmd::kSave)->setIcon(ToolbarIcon(ToolIcon::Save));
    Action(cmd::kCut)->setIcon(ToolbarIcon(ToolIcon::Cut));
    Action(cmd::kCopy)->setIcon(ToolbarIcon(ToolIcon::Copy));
    Action(cmd::kPaste)->setIcon(ToolbarIcon(ToolIcon::Paste));
    Action(cmd::kPrint)->setIcon(ToolbarIcon(ToolIcon::Print));
    Action(cmd::kFirstPage)->setIcon(ToolbarIcon(ToolIcon::FirstPage));
    Action(cmd::kPrevPage)->setIcon(ToolbarIcon(ToolIcon::PrevPage));
    Action(cmd::kNextPage)->setIcon(ToolbarIcon(ToolIcon::NextPage));
    Action(cmd::kLastPage)->setIcon(ToolbarIcon(ToolIcon::LastPage));
    Action(cmd::kHelpIndex)->setIcon(ToolbarIcon(ToolIcon::HelpIndex));
    // Done after the loop that sets texts and keys, since ToolTipOf reads both from the action.
    for (auto& [id, action] : actions_)
        action->setToolTip(ToolTipOf(action));

    const CoreCommands& c = core_;
    // The returned lambda keeps a reference to the function inside core_, not a copy of it, so
    // core_ must stay in place for as long as the actions can fire.
    auto call = [](const std::function<void()>& f) { return [&f] { f(); }; };
    // Navigation.
    Wire(cmd::kFirstPage, call(c.firstPage), bool(c.firstPage));
    Wire(cmd::kNextPage, call(c.nextPage), bool(c.nextPage));
    Wire(cmd::kPrevPage, call(c.prevPage), bool(c.prevPage));
    Wire(cmd::kLastPage, call(c.lastPage), bool(c.lastPage));
    Wire(cmd::kSyslogs, call(c.syslogsView), bool(c.syslogsView));
    Wire(cmd::kSpecificPage, [this] { OnSpecificPage(); }, bool(c.goToPage));
    // OnObject calls catalog() without testing it, so the command needs both functions. The same
    // holds for the other commands below that ask for the catalog as well.
    Wire(cmd::kObject, [this] { OnObject(); }, c.goToObject && c.catalog);
    Wire(cmd::kHexDump, call(c.hexDump), bool(c.hexDump));
    // Files, databases, reports.
    Wire(cmd::kChangeDatabase, [this] { OnChangeDatabase(); }, c.changeDatabase && c.catalog);
    Wire(cmd::kReadLog, [this] { OnReadLog(); }, c.readLogFromFile && c.readLogFromServer);
    Wire(cmd::kRecover, [this] { OnRecover(); }, bool(c.recoverTransaction));
    // One of the two is enough here: OnSave recovers a transaction on a syslogs page and saves the
    // page elsewhere, and returns quietly when the function for its case is not set.
    Wire(cmd::kSave, [this] { OnSave(); }, c.recoverTransaction || c.saveCurrentPage);
    Wire(cmd::kSaveToEnd, [this] { OnSaveToEnd(); }, c.saveToEnd && c.catalog);
    Wire(cmd::kReportData, [this] { OnReport(ReportMode::Data); }, c.runReport && c.catalog);
    Wire(cmd::kReportSyslogs, [this] { OnReport(ReportMode::Syslogs); }, c.runReport && c.catalog);
    // The pictures.
    Wire(cmd::kAllocationMap, [this] { OnView(cmd::kAllocationMap); }, bool(c.allocationMap));
    Wire(cmd::kTimeline, [this] { OnView(cmd::kTimeline); }, bool(c.timeline));
    Wire(cmd::kStatistics, [this] { OnView(cmd::kStatistics); }, bool(c.statistics));
    // The shell's own.
    Wire(cmd::kPreferences, [this] { OnPreferences(); });
    Wire(cmd::kStatus, [this] { OnStatus(); });
    Wire(cmd::kAbout, [this] { OnAbout(); });
    Wire(cmd::kPrint, [this] { OnPrint(); });
    Wire(cmd::kPrintSetup, [this] { OnPrintSetup(); });
    Wire(cmd::kFind, [this] { OnFind(); });
    Wire(cmd::kOpen, [this] { OnOpen(); });
    Wire(cmd::kHelpIndex, [this] { OnHelp(); });
    Wire(cmd::kUsingHelp, [this] { OnHelp(); });
    Wire(cmd::kExit, [this] { close(); });
    // The panes are read-only: text is selected and copied, never cut, pasted or undone.
    Wire(cmd::kCopy, [this] { OnEdit(cmd::kCopy); });
    // Wired as unavailable, these keep their place in the menu and toolbar but stay grey through
    // every later SetCommandsEnabled.
    for (int id : {cmd::kUndo, cmd::kCut, cmd::kPaste})
        Wire(id, nullptr, false);

    // F6 and Shift+F6 move between the panes.
    for (QKeySequence key : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)}) {
        // With two panes, forward and backward are the same step, so both keys lead to SwitchPane.
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &CMainFrame::SwitchPane);
    }
}

void CMainFrame::CreateMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu("&File");
    file->setObjectName("menuFile");
    for (int id : {cmd::kSaveToEnd, cmd::kSave, cmd::kPrint, cmd::kPrintSetup})
        file->addAction(Action(id));
    file->addSeparator();
    for (int id : {cmd::kChangeDatabase, cmd::kReadLog, cmd::kPreferences})
        file->addAction(Action(id));
    file->addSeparator();
    file->addAction(Action(cmd::kExit));
    // Save to End and the text of Read Log depend on the current page and the log's source, so
    // they are brought up to date each time the menu is about to open.
    connect(file, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

    QMenu* edit = bar->addMenu("&Edit");
    for (int id : {cmd::kUndo, cmd::kCut, cmd::kCopy, cmd::kPaste, cmd::kFind})
        edit->addAction(Action(id));
    // Separators go in front of an action that is already in this menu, so these lines must follow
    // the loop that adds the items.
    edit->insertSeparator(Action(cmd::kCut));
    edit->insertSeparator(Action(cmd::kFind));

    QMenu* view = bar->addMenu("&View");
    view->setObjectName("menuView");
    for (int id : {cmd::kObject, cmd::kSpecificPage, cmd::kSyslogs})
        view->addAction(Action(id));
    view->addSeparator();
    for (int id : {cmd::kFirstPage, cmd::kNextPage, cmd::kPrevPage, cmd::kLastPage})
        view->addAction(Action(id));
    view->addSeparator();
    view->addAction(Action(cmd::kAllocationMap));

    bar->addAction(Action(cmd::kStatus));
    bar->addAction(Action(cmd::kRecover));

    // "Re&port": Alt+R is the Recover item's.
    QMenu* report = bar->addMenu("Re&port");
    report->setObjectName("menuReport");
    report->addAction(Action(cmd::kReportData));
    report->addAction(Action(cmd::kReportSyslogs));
    report->addSeparator();
    report->addAction(Action(cmd::kTimeline));
    report->addAction(Action(cmd::kStatistics));

    QMenu* help = bar->addMenu("&Help");
    help->addAction(Action(cmd::kHelpIndex));
    help->addAction(Action(cmd::kUsingHelp));
    help->addSeparator();
    help->addAction(Action(cmd::kAbout));
    CreateMenuKeys();
}

void CMainFrame::CreateMenuKeys()
{
    QMenuBar* bar = menuBar();
    auto* style = new CMenuKeysStyle;
    // QWidget::setStyle does not take ownership; with the menu bar as its parent the style is
    // deleted together with it.
    style->setParent(bar);
    bar->setStyle(style);
    // F10 opens the menu bar on its first menu.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [bar] {
        if (!bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().first());
    });
}

void CMainFrame::CreateToolBar()
{
    toolbar_ = addToolBar("Toolbar");
    toolbar_->setObjectName("toolbar");
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(20, 20));
    // The 14 slots: 0 marks a separator.
    for (int id : {cmd::kSave, 0, cmd::kCut, cmd::kCopy, cmd::kPaste, 0, cmd::kPrint, 0, cmd::kFirstPage,
                   cmd::kPrevPage, cmd::kNextPage, cmd::kLastPage, 0, cmd::kHelpIndex}) {
        if (id == 0)
            toolbar_->addSeparator();
        else
            toolbar_->addAction(Action(id));
    }
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    // Besides being the first texts shown, the strings for panes 1 to 5 serve as samples of width:
    // each label's minimum is measured from its own string below.
    const char* initial[6] = {"Ready", "SERVERXXXXXXXXX", "DBNAMEXXXXXXXXX", "0000000", "0000000", "0000000"};
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(initial[i]);
        label->setObjectName(QStringLiteral("pane%1").arg(i));
        if (i == 0) {
            // Pane 0 takes all the spare width with its stretch of 1; the other five are permanent
            // widgets, which sit at the right.
            bar->addWidget(label, 1);
        } else {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setAlignment(Qt::AlignCenter);
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(initial[i]) + 12);
            bar->addPermanentWidget(label);
        }
        panes_[i] = label;
    }
}

void CMainFrame::CreateViews()
{
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("splitter");
    header_ = new CHdrVw(splitter_);
    text_ = new CTxtVw(splitter_);
    splitter_->addWidget(header_);
    splitter_->addWidget(text_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 2);
    setCentralWidget(splitter_);
    // One handler serves both panes; its first argument tells whether the click came from the text
    // pane.
    connect(header_, &CPaneView::wordDoubleClicked, this, [this](const QString& w) { OnPaneDoubleClick(false, w); });
    connect(text_, &CPaneView::wordDoubleClicked, this, [this](const QString& w) { OnPaneDoubleClick(true, w); });
    text_->setFocus();
    lastPane_ = text_;
    // From the first time the user drags the handle, resizeEvent leaves the split alone. Its own
    // setSizes calls do not emit this signal.
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { splitterMoved_ = true; });
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (splitterMoved_)
        return;
    // The handle's width is taken off first, then the header pane gets a third and the text pane
    // the rest. For 301 pixels that is 100 and 201, so rounding loses nothing.
    int h = splitter_->height() - splitter_->handleWidth();
    splitter_->setSizes({h / 3, h - h / 3});
}

void CMainFrame::SetPane(int pane, const std::string& text)
{
    // A number outside 0 to 5 is ignored, which keeps the index into panes_ within its six labels.
    if (pane < 0 || pane >= 6)
        return;
    // The message is kept apart from the label, because a menu prompt may cover it for a while;
    // event() puts it back from pane0_.
    if (pane == 0)
        pane0_ = text;
    panes_[pane]->setText(QString::fromStdString(text));
    // Panes 1, 2 and 4 also feed the window title with server, database and page; the others
    // change their label only.
    std::string* title = pane == 1 ? &titleServer_ : pane == 2 ? &titleDatabase_ : pane == 4 ? &titlePage_ : nullptr;
    if (title) {
        *title = text;
        UpdateTitle();
    }
}

void CMainFrame::UpdateTitle()
{
    auto trimmed = [](const std::string& s) { return QString::fromStdString(s).trimmed(); };
    // Until both server and database have been set, the title is the program's name alone.
    if (titleServer_.empty() || titleDatabase_.empty()) {
        setWindowTitle(kApplicationName);
        return;
    }
    // For server "S", database "D" and page "24" the title starts "S: D, page 24", or "dump S: D,
    // page 24" when the log comes from a file. A blank page text drops the page part.
    QString where = LogFileMode() ? "dump " + trimmed(titleServer_) : trimmed(titleServer_);
    where += ": " + trimmed(titleDatabase_);
    if (!trimmed(titlePage_).isEmpty())
        where += ", page " + trimmed(titlePage_);
    setWindowTitle(where + " - " + kApplicationName);
}

void CMainFrame::SetCommandsEnabled(bool enabled)
{
    commandsEnabled_ = enabled;
    // Enabling restores only commands that Wire found available; disabling greys all of them.
    for (auto& [id, action] : actions_)
        action->setEnabled(enabled && available_.count(id));
    // The loop has just switched on Save to End and Status by availability alone, so their finer
    // conditions must be applied after it.
    if (enabled)
        UpdateCommandStates();
}

void CMainFrame::ShowStatusText(const std::string& status)
{
    // Without a window the text is dropped here; OnStatus takes the document's current status when
    // it opens one.
    if (statusWindow_)
        statusWindow_->SetText(status);
}

void CMainFrame::UpdateCommandStates()
{
    // The test matches the one in CreateActions, so a command wired as unavailable is not enabled
    // here. Pages of the syslogs object cannot be saved to the end, and OnSaveToEnd checks this
    // once more.
    if (core_.saveToEnd && core_.catalog)
        Action(cmd::kSaveToEnd)->setEnabled(commandsEnabled_ && CurrentPage().objid() != kSyslogsObjectId);
    Action(cmd::kStatus)->setEnabled(commandsEnabled_ && !statusWindow_);
    Action(cmd::kReadLog)->setText(LogFileMode() ? "Read &Log from Server" : "Read &Log from File");
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        // A menu item's prompt while it is highlighted, else the message of pane 0.
        QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // Qt sends an empty tip when the highlight goes away, and that brings the kept message
        // back.
        panes_[0]->setText(tip.isEmpty() ? QString::fromStdString(pane0_) : tip);
        // The event stops here: QMainWindow would show the tip as a temporary status bar message
        // and hide pane 0 behind it.
        return true;
    }
    if (event->type() == QEvent::Type(QEvent::User + kStatusClosedMessage)) {
        // Reached by way of the event that OnStatus posts when the status window reports that it
        // has closed.
        OnStatusClosed();
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The frame must outlive a running command, whose handler still uses it after the events it
    // lets through. The user has to close again once the command has ended.
    if (BusyBits() != 0) {
        event->ignore();
        return;
    }
    event->accept();
}

CPaneView* CMainFrame::ActivePane() const
{
    if (header_->hasFocus())
        return header_;
    if (text_->hasFocus())
        return text_;
    // Neither pane has the focus while, for instance, a dock has it; then the pane used last
    // counts, and the text pane if there is none.
    return lastPane_ ? lastPane_.data() : text_;
}

void CMainFrame::SwitchPane()
{
    CPaneView* next = ActivePane() == text_ ? static_cast<CPaneView*>(header_) : text_;
    next->setFocus();
    // Remembered so that ActivePane still answers with this pane after the focus has left both.
    lastPane_ = next;
}

void CMainFrame::OnEdit(int id)
{
    CPaneView* pane = ActivePane();
    switch (id) {
    case cmd::kUndo: pane->undo(); break;
    case cmd::kCut: pane->cut(); break;
    case cmd::kCopy: pane->copy(); break;
    case cmd::kPaste: pane->paste(); break;
    default: break;
    }
}

// ---- double-clicks and the Specific Page command

void CMainFrame::OnPaneDoubleClick(bool textPane, const QString& word)
{
    // The pane clicked becomes the active one, and the selection in the other is cleared so that
    // only one pane has a candidate for the page number.
    lastPane_ = textPane ? static_cast<CPaneView*>(text_) : header_;
    (textPane ? static_cast<CPaneView*>(header_) : text_)->ClearSelection();
    std::string kept = word.toStdString();
    // In the text pane a word may hold the number behind a bracket: "(1234,5)" is kept as
    // "1234,5)", which the test below reads as 1234. The header pane's word is taken as it is.
    if (textPane) {
        std::size_t open = kept.find('(');
        if (open != std::string::npos)
            kept = kept.substr(open + 1);
    }
    // A double-click on an ordinary word ends here and merely selects it.
    if (!KeepsPageNumber(kept))
        return;
    if (textPane) {
        textClick_ = kept;
        textClickWaiting_ = true;
    } else {
        headerClick_ = kept;
        headerClickWaiting_ = true;
    }
    // Started from the event loop, so that the double-click is fully handled before a modal dialog
    // opens.
    QTimer::singleShot(0, this, [this] { RunCommand(cmd::kSpecificPage); });
}

void CMainFrame::OnSpecificPage()
{
    // Set before the dialog runs, so the mode is 0, the one for pages, even after Cancel.
    SetTextPaneMode(0);
    std::string prefill;
    // The first source that has something wins: a waiting click in the text pane, its selection, a
    // waiting click in the header pane, its selection. Only the pane that supplied the prefill has
    // its selection cleared.
    if (textClickWaiting_) {
        prefill = textClick_;
        text_->ClearSelection();
    } else if (std::string s = text_->SelectionText(); !s.empty()) {
        prefill = s;
        text_->ClearSelection();
    } else if (headerClickWaiting_) {
        prefill = headerClick_;
        header_->ClearSelection();
    } else if (std::string h = header_->SelectionText(); !h.empty()) {
        prefill = h;
        header_->ClearSelection();
    }
    // Both flags are dropped whichever source was used, so that an old click cannot prefill a
    // later call.
    textClickWaiting_ = headerClickWaiting_ = false;
    CGoToPageDlg dialog(prefill, this);
    if (dialog.exec() == QDialog::Accepted)
        core_.goToPage(dialog.PageNumber());
}

// ---- View > Object

void CMainFrame::OnObject()
{
    // The text pane's selection goes before the header's; with neither, the dialog starts with an
    // empty name.
    std::string prefill = text_->SelectionText();
    CPaneView* from = text_;
    if (prefill.empty()) {
        prefill = header_->SelectionText();
        from = header_;
    }
    from->ClearSelection();
    CatalogView catalog = core_.catalog();
    CObjNameDlg dialog(catalog.objects, this);
    dialog.singleSelection = true;
    dialog.nameText = prefill;
    if (dialog.exec() != QDialog::Accepted)
        return;
    // goToObject takes no arguments, so the choice is put into the document before the call.
    Document().selectedObjectNames = dialog.chosenNames;
    Document().objectNameText = dialog.nameText;
    core_.goToObject();
}

// ---- File menu

void CMainFrame::OnChangeDatabase()
{
    CatalogView catalog = core_.catalog();
    CDbDlg dialog(catalog.databases, this, catalog.database);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // At most the first 30 bytes of the name are used, in the call as well as in the comparison
    // and message after it.
    const std::string chosen = dialog.Database().substr(0, 30);
    int changed;
    {
        // The braces end the progress window before any message box comes up.
        cProgressDialog progress(kBusyChangeDatabase, "", "");
        changed = core_.changeDatabase(chosen);
    }
    // A result of 0 means that nothing changed. That is reported only for a different database;
    // choosing the open one again passes in silence. The catalog was fetched before the call, so
    // it still names the old database.
    if (changed == 0 && chosen != catalog.database)
        DialogMessage("The database " + chosen + " cannot be used by this login.\nThe database " + catalog.database +
                      " stays open.");
    if (SharedBlockExists())
        ShowDatabasePane(SharedBlock().database.str());
    // Page 1 is shown after a refusal too, while the pictures are refreshed only after a real
    // change.
    if (core_.displayPage)
        core_.displayPage(1);
    if (changed != 0)
        ViewsFollowTheLog();
}

void CMainFrame::OnReadLog()
{
    // The mode is noted first because the command works as a switch: from a log file it goes back
    // to the server, and from the server it asks for a file.
    const bool before = LogFileMode();
    if (LogFileMode()) {
        core_.readLogFromServer();
    } else {
        CLogFileDlg dialog(CurrentProfile().GetString(profile_key::kDump, profile_key::kLog, ""), this);
        if (dialog.exec() == QDialog::Accepted)
            core_.readLogFromFile(dialog.FileName());
    }
    UpdateCommandStates();
    UpdateTitle();
    // After Cancel the mode is the same as before, so the pictures keep what they show.
    if (LogFileMode() != before)
        ViewsFollowTheLog();
}

void CMainFrame::OnPreferences()
{
    CPrefsDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only a syslogs page in the text pane is drawn again; a report there (mode 1 or 2) is left as
    // it is.
    if (TextPaneMode() == 0 && CurrentPage().objid() == kSyslogsObjectId && core_.displayPage)
        core_.displayPage(1);
}

void CMainFrame::ShowOutcome(const CommandOutcome& outcome)
{
    // After the progress window has gone (it leaves "Ready"): what was written where.
    if (!outcome.statusLine.empty())
        SetPane(kPaneMessage, outcome.statusLine);
}

void CMainFrame::OnRecover()
{
    // The selection must be parsed before the next line clears it. ChooseTransaction leaves a
    // selected transaction in this pane, which is how a click in the timeline reaches this dialog.
    const cTransactionSelection selected = ParseTransactionSelection(text_->SelectionText());
    text_->ClearSelection();
    CRecoverDlg dialog(selected.page, selected.row, this);
    dialog.checkTransaction = core_.checkTransaction;
    if (dialog.exec() != QDialog::Accepted)
        return;
    CommandOutcome outcome;
    {
        // The scope closes the progress window before ShowOutcome writes to pane 0; the other way
        // round its closing "Ready" would replace the outcome.
        cProgressDialog progress(kBusyRecover, "", "Recover Transaction");
        outcome = core_.recoverTransaction(dialog.Choice());
    }
    ShowOutcome(outcome);
}

void CMainFrame::OnSave()
{
    // On a syslogs page, saving means recovering a transaction, with the same dialog as the
    // Recover command.
    if (CurrentPage().objid() == kSyslogsObjectId) {
        if (core_.recoverTransaction)
            OnRecover();
        return;
    }
    if (!core_.saveCurrentPage || !core_.catalog)
        return;
    // The check is optional: without pageHasContent the page is taken to have content, and with it
    // an empty page ends the command before any dialog.
    if (core_.pageHasContent && !core_.pageHasContent())
        return;
    CatalogView catalog = core_.catalog();
    CFileSaveTypeDlg dialog(SaveMode::Save, catalog.objects, this, catalog.pageObject, catalog.pageNumber);
    if (dialog.exec() == QDialog::Accepted)
        ShowOutcome(core_.saveCurrentPage(dialog.Choice()));
}

void CMainFrame::OnSaveToEnd()
{
    if (CurrentPage().objid() == kSyslogsObjectId)
        return;
    CatalogView catalog = core_.catalog();
    CFileSaveTypeDlg dialog(SaveMode::SaveToEnd, catalog.objects, this, catalog.pageObject, catalog.pageNumber);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Counted before the progress window opens, and 0 when the core offers no count.
    const long pages = core_.pagesToSaveToEnd ? core_.pagesToSaveToEnd() : 0;
    CommandOutcome outcome;
    {
        cProgressDialog progress(kBusySaveToEnd, "", "Saving data to end");
        progress.SetTotal(pages);
        outcome = core_.saveToEnd(dialog.Choice());
    }
    ShowOutcome(outcome);
}

void CMainFrame::OnReport(ReportMode mode)
{
    CatalogView catalog = core_.catalog();
    const bool data = mode == ReportMode::Data;
    while (true) {
        // Each round makes a new dialog. Restore fills it from the last accepted choice of the
        // same mode, so Data and Syslogs each remember their own criteria.
        CReportDlg dialog(mode, catalog, this);
        if (auto earlier = lastReports_.find(mode); earlier != lastReports_.end())
            dialog.Restore(earlier->second);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Stored before the report runs, so that the round after a failed output file finds the
        // criteria just entered.
        lastReports_[mode] = dialog.Choice();
        if (dialog.Choice().output == ReportOutput::Screen)
            SetTextPaneMode(data ? 1 : 2);  // the text pane shows a report, not a page
        // Asked anew in each round, since the user may have changed the criteria.
        const long pages = core_.logPagesToRead ? core_.logPagesToRead() : 0;
        CommandOutcome outcome;
        {
            cProgressDialog progress(data ? kBusyReportData : kBusyReportSyslogs,
                                     data ? "Reporting on User Tables:" : "Reporting on System Tables:",
                                     dialog.ProgressText());
            progress.SetTotal(pages);
            outcome = core_.runReport(mode, dialog.Choice());
        }
        ShowOutcome(outcome);
        if (outcome.outputNotOpened)
            continue;  // the dialog again, with its criteria, for another file
        // A data report can bring a new timeline with it; a visible timeline dock gets that model
        // directly, without another reading of the log. A hidden dock is left alone.
        if (data && core_.currentTimeline)
            if (CViewDock* dock = Dock(cmd::kTimeline); dock && dock->isVisible())
                if (auto timeline = core_.currentTimeline())
                    static_cast<CTimelineView*>(dock->View())->Show(timeline);
        return;
    }
}

// ---- The pictures

CViewDock* CMainFrame::Dock(int id) const
{
    // Gives null both when the picture was never opened and when its dock has since been deleted.
    auto it = docks_.find(id);
    return it == docks_.end() ? nullptr : it->second.data();
}

CViewDock* CMainFrame::MakeAllocationMapDock()
{
    // The view gets a function and not a finished model, so it can fetch again whenever it needs
    // to. The call is not tested here, because the command is wired only when core_.allocationMap
    // is set.
    auto* view = new CAllocationMapView([this](bool reread) { return core_.allocationMap(reread); });
    auto* dock = new CViewDock("Allocation Map", "dockAllocationMap", view, this);
    connect(view, &CAllocationMapView::pageChosen, this, &CMainFrame::ChoosePage);
    return dock;
}

CViewDock* CMainFrame::MakeTimelineDock()
{
    auto* view = new CTimelineView([this](bool ownPass) { return core_.timeline(ownPass); });
    auto* dock = new CViewDock("Activity Timeline", "dockTimeline", view, this);
    auto* lanes = new QComboBox;
    lanes->setObjectName("lanes");
    lanes->addItems({"by login", "by table"});
    // Connected after the items are added: adding the first one already sets the index to 0 and
    // would call the view too early. Index 1 means lanes by table, anything else by login.
    connect(lanes, &QComboBox::currentIndexChanged, view,
            [view](int i) { view->SetLaneKind(i == 1 ? LaneKind::Table : LaneKind::User); });
    auto* lanesLabel = new QLabel("&Lanes:");  // Alt+L: no menu takes L
    lanesLabel->setBuddy(lanes);
    dock->AddTool(lanesLabel);
    dock->AddTool(lanes);
    // The factors are inverse, so one Zoom In followed by one Zoom Out gives the old scale again:
    // 1.5 times 1 / 1.5 is 1.
    for (auto [text, name, factor] :
         {std::tuple{"Zoom In", "zoomIn", 1.5}, std::tuple{"Zoom Out", "zoomOut", 1 / 1.5}}) {
        auto* button = new QPushButton(text);
        button->setObjectName(name);
        // Half the view's width, read at the click, makes the middle of the picture the fixed
        // point.
        connect(button, &QPushButton::clicked, view, [view, f = factor] { view->Zoom(f, view->width() / 2); });
        dock->AddTool(button);
    }
    auto* fit = new QPushButton("Fit");
    fit->setObjectName("fit");
    connect(fit, &QPushButton::clicked, view, &CTimelineView::Fit);
    dock->AddTool(fit);
    connect(view, &CTimelineView::transactionChosen, this, &CMainFrame::ChooseTransaction);
    return dock;
}

CViewDock* CMainFrame::MakeStatisticsDock()
{
    auto* view = new CStatisticsView([this](bool ownPass) { return core_.statistics(ownPass); });
    return new CViewDock("Statistics", "dockStatistics", view, this);
}

void CMainFrame::OnView(int id)
{
    // Each picture is made once; later calls only bring the existing dock to the front.
    if (CViewDock* dock = Dock(id)) {
        dock->show();
        dock->raise();
        return;
    }
    // The pictures: the helper that makes each dock with its view, tools and signals,
    // where it docks, and the way it takes room at first (the map's width, the
    // timeline's lanes, the statistics' widest table).
    struct Picture {
        int id;
        // A pointer to the member function that builds the dock; a further picture needs a row
        // here, its make function and a Wire call.
        CViewDock* (CMainFrame::*make)();
        Qt::DockWidgetArea area;
        Qt::Orientation grows;
    };
    static const Picture pictures[] = {
        {cmd::kAllocationMap, &CMainFrame::MakeAllocationMapDock, Qt::RightDockWidgetArea, Qt::Horizontal},
        {cmd::kTimeline, &CMainFrame::MakeTimelineDock, Qt::BottomDockWidgetArea, Qt::Vertical},
        {cmd::kStatistics, &CMainFrame::MakeStatisticsDock, Qt::RightDockWidgetArea, Qt::Horizontal},
    };
    const auto picture =
        std::find_if(std::begin(pictures), std::end(pictures), [id](const Picture& p) { return p.id == id; });
    if (picture == std::end(pictures))
        return;
    CViewDock* dock = (this->*picture->make)();
    addDockWidget(picture->area, dock);
    // A picture already docked there keeps its room: the new one lies on a tab beside it.
    for (const auto& [other, shown] : docks_)
        if (shown && shown->isVisible() && !shown->isFloating() && dockWidgetArea(shown) == picture->area) {
            tabifyDockWidget(shown, dock);
            break;
        }
    // Entered only after the loop, which therefore cannot find the new dock as its own neighbour.
    // It must also precede show(), so that Dock() already knows the dock while its view fetches.
    docks_[id] = dock;
    dock->show();  // the dock shown has its view fetch the model
    dock->raise();
    const QSize wanted = dock->View()->sizeHint() + QSize(40, 110);
    // The wish is capped to leave room for the panes: at most 800 of a window 1200 wide, or 360 of
    // one 900 high.
    if (picture->grows == Qt::Horizontal)
        resizeDocks({dock}, {std::min(wanted.width(), width() * 2 / 3)}, Qt::Horizontal);
    else
        resizeDocks({dock}, {std::min(wanted.height(), height() * 2 / 5)}, Qt::Vertical);
}

void CMainFrame::ViewsFollowTheLog()
{
    for (auto& [id, dock] : docks_) {
        if (!dock)
            continue;
        // Each view forgets, the hidden ones too; those fetch the new model when they are next
        // shown, and only visible ones pay for it now.
        dock->View()->Forget();
        if (dock->isVisible())
            dock->View()->Refresh(false);
    }
}

void CMainFrame::ChoosePage(int32_t page)
{
    // This comes from a view's signal and not through RunCommand, so it needs its own busy check.
    if (BusyBits() != 0 || !core_.goToPage)
        return;
    core_.goToPage(page);
}

void CMainFrame::ChooseTransaction(int32_t page, int32_t row)
{
    if (BusyBits() != 0 || !core_.goToPage)
        return;
    // The page must be displayed first, because the record's line is then searched for in the text
    // pane.
    core_.goToPage(page);
    // The begin record's line starts with its slot and its own xactid, which is chosen.
    const QString line = Q(RecordLineStart(row, page, row));
    // Marks the part from the first '(' through the last ')', leaving out the slot in front of it.
    const qsizetype idFrom = line.indexOf('('), idTo = line.lastIndexOf(')') + 1;
    const QString text = text_->toPlainText();
    qsizetype at = -1;
    // A hit counts only at the start of a line, since the same characters may also stand inside
    // another record's text. The search goes on one character after each rejected hit.
    for (qsizetype from = 0; (at = text.indexOf(line, from)) >= 0; from = at + 1)
        if (at == 0 || text[at - 1] == '\n')
            break;
    // If no line begins this way, the page stays displayed with nothing selected and no message.
    if (at < 0)
        return;
    QTextCursor cursor(text_->document());
    cursor.setPosition(static_cast<int>(at + idFrom));
    // Moving the position while the anchor stays selects the xactid, and OnRecover reads it from
    // there as its prefill.
    cursor.setPosition(static_cast<int>(at + idTo), QTextCursor::KeepAnchor);
    text_->setTextCursor(cursor);
    text_->centerCursor();
    lastPane_ = text_;
    SetPane(kPaneMessage, "Transaction " + std::to_string(page) + ", " + std::to_string(row) +
                              " is selected: Recover writes it");
}

// ---- Status window, About, help

void CMainFrame::OnStatus()
{
    if (statusWindow_)
        return;
    statusWindow_ = new CStatusWnd(this);
    connect(statusWindow_, &CStatusWnd::closed, this, [this] {
        // Posted and not called directly, so OnStatusClosed runs from the event loop after the
        // window has finished its closing.
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(QEvent::User + kStatusClosedMessage)));
    });
    Document().statusWindowOpen = true;
    statusWindow_->SetText(Document().status);
    statusWindow_->show();
    // Only one status window exists at a time; OnStatusClosed gives the item back.
    Action(cmd::kStatus)->setEnabled(false);
}

void CMainFrame::OnStatusClosed()
{
    Document().statusWindowOpen = false;
    // Cleared so that OnStatus makes a new window next time and ShowStatusText stops writing to
    // the old one.
    statusWindow_ = nullptr;
    // Closed in the middle of a command, the window leaves the item grey until
    // SetCommandsEnabled(true).
    Action(cmd::kStatus)->setEnabled(commandsEnabled_);
}

void CMainFrame::OnAbout()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

void CMainFrame::OnHelp()
{
    QString text = "<b>KELVORIN Tessarok</b><br>Commands:<table>";
    for (const CommandText& c : CommandTexts()) {
        // Cuts a tab and whatever follows it, then the mnemonic marks; the escaping below keeps
        // special characters from being read as markup.
        QString item = QString::fromUtf8(c.text).section('\t', 0, 0).remove('&');
        text += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(item.toHtmlEscaped(),
                                                                  QString::fromUtf8(c.prompt).toHtmlEscaped());
    }
    text += "</table>";
    QMessageBox box(QMessageBox::Information, "Tessarok Help", text, QMessageBox::Ok, this);
    box.exec();
}

void CMainFrame::OnOpen()
{
    // The document keeps nothing in files: opening one reads nothing from it.
    ChooseFile(this, FileRequest{"Open", "All Files(*.*)|*.*||", QString(), false});
}

void CMainFrame::OnFind()
{
    // Made at the first use and then reused, so the last search text and options come back with
    // it.
    if (!findDialog_)
        findDialog_ = new CFindDlg(text_, this);
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
}

// ---- Printing

int CMainFrame::PrintTextPane(QPrinter& printer)
{
    QStringList lines = text_->toPlainText().split('\n');
    // The page range comes from the printer, where the accepted print dialog has left it.
    return PrintLines(printer, text_->font(), lines, text_->PrintTabStops(), printer.fromPage(), printer.toPage());
}

void CMainFrame::OnPrint()
{
    const QStringList lines = text_->toPlainText().split('\n');
    // The sheets are counted beforehand to give the dialog its range. At least 1 is used, because
    // a range from 1 to 0 would make no sense for an empty pane.
    const int sheets = std::max(1, CountSheets(printer_, text_->font(), lines, text_->PrintTabStops()));
    QPrintDialog dialog(&printer_, this);
    dialog.setMinMax(1, sheets);
    dialog.setFromTo(1, sheets);
    if (dialog.exec() != QDialog::Accepted)
        return;
    cWaitScope wait;
    PrintTextPane(printer_);
}

void CMainFrame::OnPrintSetup()
{
    cWaitScope wait;
    // Print and Print Setup share printer_, so the paper and margins chosen here apply to the
    // sheet count and output of later prints.
    QPageSetupDialog dialog(&printer_, this);
    dialog.exec();
}
