#include "gui/main_frame.h"

#include "log/recover_transaction.h"
#include "pages/dump_file.h"
#include "pages/page.h"
#include "base/document.h"
#include "gui/artwork.h"
#include "gui/dialog_parts.h"
#include "gui/file_choice.h"
#include "gui/find_dialog.h"
#include "gui/shell_dialogs.h"
#include "gui/splash_window.h"
#include "gui/text_printing.h"
#include "base/profile.h"
#include "base/progress.h"
#include "base/shared_block.h"
#include "base/status_panes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include <cstdlib>

namespace {

// Menu resource: id, item text, prompt, keys.
struct CommandText {
    int id;
    const char* text;
    const char* prompt;
    QList<QKeySequence> keys;
};

const std::vector<CommandText>& CommandTexts()
{
    using K = QKeySequence;
    static const std::vector<CommandText> table = {
        {cmd::kSaveToEnd, "Save to &End ...", "Save all pages from here through the end of the page chain", {}},
        {cmd::kSave, "S&ave ...", "Save the active document", {K(Qt::CTRL | Qt::Key_S)}},
        {cmd::kPrint, "&Print...\tCtrl+P", "Print the current page", {K(Qt::CTRL | Qt::Key_P)}},
        {cmd::kPrintSetup, "P&rint Setup...", "Change the printer and printing options", {}},
        {cmd::kChangeDatabase, "&Change Database ...", "Change the current database", {}},
        {cmd::kReadLog, "Read &Log from File", "Input syslog pages from a file", {}},
        {cmd::kPreferences, "Pre&ferences ...", "Change Program behavior", {}},
        {cmd::kExit, "E&xit", "Quit Tessarok", {}},
        {cmd::kUndo, "&Undo\tCtrl+Z", "Undo the last action", {K(Qt::CTRL | Qt::Key_Z), K(Qt::ALT | Qt::Key_Backspace)}},
        {cmd::kCut, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard",
         {K(Qt::CTRL | Qt::Key_X), K(Qt::SHIFT | Qt::Key_Delete)}},
        {cmd::kCopy, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard",
         {K(Qt::CTRL | Qt::Key_C), K(Qt::CTRL | Qt::Key_Insert)}},
        {cmd::kPaste, "&Paste\tCtrl+V", "Insert Clipboard contents", {K(Qt::CTRL | Qt::Key_V), K(Qt::SHIFT | Qt::Key_Insert)}},
        {cmd::kFind, "&Find\tCtrl+F", "Find the specified text", {K(Qt::CTRL | Qt::Key_F)}},
        {cmd::kObject, "&Object ...", "Find first page of  object by name", {}},
        {cmd::kSpecificPage, "&Specific Page ...", "Go to a page", {}},
        {cmd::kSyslogs, "S&yslogs", "Filtered view of system log", {}},
        {cmd::kFirstPage, "&First page", "Go to the first page", {}},
        {cmd::kNextPage, "&Next page ctrl+>", "Go to the next page", {K(Qt::CTRL | Qt::Key_Period)}},
        {cmd::kPrevPage, "&Prev page ctrl+<", "Go to the previous page", {K(Qt::CTRL | Qt::Key_Comma)}},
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
    };
    return table;
}

// Long commands and the busy bit that keeps each from starting twice.
const std::map<int, uint32_t>& CommandBusyBits()
{
    static const std::map<int, uint32_t> bits = {
        {cmd::kRecover, kBusyRecover},       {cmd::kReportData, kBusyReportData},
        {cmd::kReportSyslogs, kBusyReportSyslogs}, {cmd::kSaveToEnd, kBusySaveToEnd},
        {cmd::kFirstPage, kBusyFirstPage},   {cmd::kLastPage, kBusyLastPage},
        {cmd::kChangeDatabase, kBusyChangeDatabase},
    };
    return bits;
}

// The prefill of the go-to-page dialog kept by a double-click: a number above 0.
bool KeepsPageNumber(const std::string& text)
{
    return std::atol(text.c_str()) > 0;
}

}  // namespace

CMainFrame::CMainFrame(CoreCommands core, bool showSplash) : core_(std::move(core))
{
    setObjectName("CMainFrame");
    setWindowTitle("KELVORIN Tessarok");
    setWindowIcon(QIcon(ProgramIcon(64)));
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
    if (statusWindow_) {
        Document().statusWindowOpen = false;
        delete statusWindow_.data();
    }
    delete findDialog_.data();
}

QAction* CMainFrame::Action(int id) const
{
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::Wire(int id, std::function<void()> handler, bool available)
{
    QAction* action = actions_.at(id);
    if (!available) {
        action->setEnabled(false);
        return;
    }
    handlers_[id] = std::move(handler);
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
}

void CMainFrame::RunCommand(int id)
{
    auto bit = CommandBusyBits().find(id);
    if (bit != CommandBusyBits().end() && IsBusy(bit->second))
        return;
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

    const CoreCommands& c = core_;
    auto call = [](const std::function<void()>& f) { return [&f] { f(); }; };
    // Navigation.
    Wire(cmd::kFirstPage, call(c.firstPage), bool(c.firstPage));
    Wire(cmd::kNextPage, call(c.nextPage), bool(c.nextPage));
    Wire(cmd::kPrevPage, call(c.prevPage), bool(c.prevPage));
    Wire(cmd::kLastPage, call(c.lastPage), bool(c.lastPage));
    Wire(cmd::kSyslogs, call(c.syslogsView), bool(c.syslogsView));
    Wire(cmd::kSpecificPage, [this] { OnSpecificPage(); }, bool(c.goToPage));
    Wire(cmd::kObject, [this] { OnObject(); }, c.goToObject && c.catalog);
    Wire(cmd::kHexDump, call(c.hexDump), bool(c.hexDump));
    // Files, databases, reports.
    Wire(cmd::kChangeDatabase, [this] { OnChangeDatabase(); }, c.changeDatabase && c.catalog);
    Wire(cmd::kReadLog, [this] { OnReadLog(); }, c.readLogFromFile && c.readLogFromServer);
    Wire(cmd::kRecover, [this] { OnRecover(); }, bool(c.recoverTransaction));
    Wire(cmd::kSave, [this] { OnSave(); }, c.recoverTransaction || c.saveCurrentPage);
    Wire(cmd::kSaveToEnd, [this] { OnSaveToEnd(); }, c.saveToEnd && c.catalog);
    Wire(cmd::kReportData, [this] { OnReport(ReportMode::Data); }, c.runReport && c.catalog);
    Wire(cmd::kReportSyslogs, [this] { OnReport(ReportMode::Syslogs); }, c.runReport && c.catalog);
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
    for (int id : {cmd::kUndo, cmd::kCut, cmd::kCopy, cmd::kPaste})
        Wire(id, [this, id] { OnEdit(id); });

    // F6 and Shift+F6 move between the panes.
    for (QKeySequence key : {QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)}) {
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
    connect(file, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

    QMenu* edit = bar->addMenu("&Edit");
    for (int id : {cmd::kUndo, cmd::kCut, cmd::kCopy, cmd::kPaste, cmd::kFind})
        edit->addAction(Action(id));
    edit->insertSeparator(Action(cmd::kCut));
    edit->insertSeparator(Action(cmd::kFind));

    QMenu* view = bar->addMenu("&View");
    for (int id : {cmd::kObject, cmd::kSpecificPage, cmd::kSyslogs})
        view->addAction(Action(id));
    view->addSeparator();
    for (int id : {cmd::kFirstPage, cmd::kNextPage, cmd::kPrevPage, cmd::kLastPage})
        view->addAction(Action(id));

    bar->addAction(Action(cmd::kStatus));
    bar->addAction(Action(cmd::kRecover));

    QMenu* report = bar->addMenu("&Report");
    report->addAction(Action(cmd::kReportData));
    report->addAction(Action(cmd::kReportSyslogs));

    QMenu* help = bar->addMenu("&Help");
    help->addAction(Action(cmd::kHelpIndex));
    help->addAction(Action(cmd::kUsingHelp));
    help->addSeparator();
    help->addAction(Action(cmd::kAbout));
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
    const char* initial[6] = {"Ready", "SERVERXXXXXXXXX", "DBNAMEXXXXXXXXX", "0000000", "0000000", "0000000"};
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(initial[i]);
        label->setObjectName(QStringLiteral("pane%1").arg(i));
        if (i == 0) {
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
    connect(header_, &CPaneView::wordDoubleClicked, this, [this](const QString& w) { OnPaneDoubleClick(false, w); });
    connect(text_, &CPaneView::wordDoubleClicked, this, [this](const QString& w) { OnPaneDoubleClick(true, w); });
    text_->setFocus();
    lastPane_ = text_;
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { splitterMoved_ = true; });
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (splitterMoved_)
        return;
    int h = splitter_->height() - splitter_->handleWidth();
    splitter_->setSizes({h / 3, h - h / 3});
}

void CMainFrame::SetPane(int pane, const std::string& text)
{
    if (pane < 0 || pane >= 6)
        return;
    if (pane == 0)
        pane0_ = text;
    panes_[pane]->setText(QString::fromStdString(text));
}

void CMainFrame::SetExitEnabled(bool enabled)
{
    Action(cmd::kExit)->setEnabled(enabled);
}

void CMainFrame::ShowStatusText(const std::string& status)
{
    if (statusWindow_)
        statusWindow_->SetText(status);
}

void CMainFrame::UpdateCommandStates()
{
    if (core_.saveToEnd && core_.catalog)
        Action(cmd::kSaveToEnd)->setEnabled(CurrentPage().objid() != kSyslogsObjectId);
    Action(cmd::kReadLog)->setText(LogFileMode() ? "Read &Log from Server" : "Read &Log from File");
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        // A menu item's prompt while it is highlighted, else the message of pane 0.
        QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        panes_[0]->setText(tip.isEmpty() ? QString::fromStdString(pane0_) : tip);
        return true;
    }
    if (event->type() == QEvent::Type(QEvent::User + kStatusClosedMessage)) {
        OnStatusClosed();
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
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
    return lastPane_ ? lastPane_.data() : text_;
}

void CMainFrame::SwitchPane()
{
    CPaneView* next = ActivePane() == text_ ? static_cast<CPaneView*>(header_) : text_;
    next->setFocus();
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
    lastPane_ = textPane ? static_cast<CPaneView*>(text_) : header_;
    (textPane ? static_cast<CPaneView*>(header_) : text_)->ClearSelection();
    std::string kept = word.toStdString();
    if (textPane) {
        std::size_t open = kept.find('(');
        if (open != std::string::npos)
            kept = kept.substr(open + 1);
    }
    if (!KeepsPageNumber(kept))
        return;
    if (textPane) {
        textClick_ = kept;
        textClickWaiting_ = true;
    } else {
        headerClick_ = kept;
        headerClickWaiting_ = true;
    }
    QTimer::singleShot(0, this, [this] { RunCommand(cmd::kSpecificPage); });
}

void CMainFrame::OnSpecificPage()
{
    SetTextPaneMode(0);
    std::string prefill;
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
    textClickWaiting_ = headerClickWaiting_ = false;
    CGoToPageDlg dialog(prefill, this);
    if (dialog.exec() == QDialog::Accepted)
        core_.goToPage(dialog.PageNumber());
}

// ---- View > Object

void CMainFrame::OnObject()
{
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
    Document().selectedObjectNames = dialog.chosenNames;
    Document().objectNameText = dialog.nameText;
    core_.goToObject();
}

// ---- File menu

void CMainFrame::OnChangeDatabase()
{
    CatalogView catalog = core_.catalog();
    CDbDlg dialog(catalog.databases, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    {
        cProgressDialog progress(kBusyChangeDatabase, "", "");
        core_.changeDatabase(dialog.Database().substr(0, 30));
    }
    if (SharedBlockExists())
        ShowDatabasePane(SharedBlock().database.str());
    if (core_.displayPage)
        core_.displayPage(1);
}

void CMainFrame::OnReadLog()
{
    if (LogFileMode()) {
        core_.readLogFromServer();
    } else {
        CLogFileDlg dialog(CurrentProfile().GetString(profile_key::kDump, profile_key::kLog, ""), this);
        if (dialog.exec() == QDialog::Accepted)
            core_.readLogFromFile(dialog.FileName());
    }
    UpdateCommandStates();
}

void CMainFrame::OnPreferences()
{
    CPrefsDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (TextPaneMode() == 0 && CurrentPage().objid() == kSyslogsObjectId && core_.displayPage)
        core_.displayPage(1);
}

void CMainFrame::OnRecover()
{
    const cTransactionSelection selected = ParseTransactionSelection(text_->SelectionText());
    text_->ClearSelection();
    CRecoverDlg dialog(selected.page, selected.row, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    cProgressDialog progress(kBusyRecover, "", "Recover Transaction");
    core_.recoverTransaction(dialog.Choice());
}

void CMainFrame::OnSave()
{
    if (CurrentPage().objid() == kSyslogsObjectId) {
        if (core_.recoverTransaction && !IsBusy(kBusyRecover))
            OnRecover();
        return;
    }
    if (!core_.saveCurrentPage || !core_.catalog)
        return;
    CatalogView catalog = core_.catalog();
    CFileSaveTypeDlg dialog(SaveMode::Save, catalog.objects, this);
    if (dialog.exec() == QDialog::Accepted)
        core_.saveCurrentPage(dialog.Choice());
}

void CMainFrame::OnSaveToEnd()
{
    if (CurrentPage().objid() == kSyslogsObjectId)
        return;
    CatalogView catalog = core_.catalog();
    CFileSaveTypeDlg dialog(SaveMode::SaveToEnd, catalog.objects, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    cProgressDialog progress(kBusySaveToEnd, "", "Saving data to end");
    core_.saveToEnd(dialog.Choice());
}

void CMainFrame::OnReport(ReportMode mode)
{
    CatalogView catalog = core_.catalog();
    CReportDlg dialog(mode, catalog, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    bool data = mode == ReportMode::Data;
    if (dialog.Choice().output == ReportOutput::Screen)
        SetTextPaneMode(data ? 1 : 2);  // the text pane shows a report, not a page
    cProgressDialog progress(data ? kBusyReportData : kBusyReportSyslogs,
                             data ? "Reporting on User Tables:" : "Reporting on System Tables:",
                             dialog.ProgressText());
    core_.runReport(mode, dialog.Choice());
}

// ---- Status window, About, help

void CMainFrame::OnStatus()
{
    if (statusWindow_)
        return;
    statusWindow_ = new CStatusWnd(this);
    connect(statusWindow_, &CStatusWnd::closed, this, [this] {
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(QEvent::User + kStatusClosedMessage)));
    });
    Document().statusWindowOpen = true;
    statusWindow_->SetText(Document().status);
    statusWindow_->show();
    Action(cmd::kStatus)->setEnabled(false);
}

void CMainFrame::OnStatusClosed()
{
    Document().statusWindowOpen = false;
    statusWindow_ = nullptr;
    Action(cmd::kStatus)->setEnabled(true);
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
    return PrintLines(printer, text_->font(), lines, text_->PrintTabStops());
}

void CMainFrame::OnPrint()
{
    QPrintDialog dialog(&printer_, this);
    dialog.setMinMax(1, 1);
    dialog.setFromTo(1, 1);
    if (dialog.exec() != QDialog::Accepted)
        return;
    cWaitScope wait;
    PrintTextPane(printer_);
}

void CMainFrame::OnPrintSetup()
{
    cWaitScope wait;
    QPageSetupDialog dialog(&printer_, this);
    dialog.exec();
}
