/*
 * Provides the small dialogs around the main window, each built in code from a layout and a few
 * controls. Callers mostly run a dialog, then read its fields through accessors that convert the
 * control's text; where input is checked or stored, that happens in accept() before the base class
 * closes the dialog. The status window differs: it is modeless, deletes itself, and tells its
 * listener through a signal that must go out exactly once.
 */
#include "gui/shell_dialogs.h"

#include "gui/artwork.h"
#include "gui/dialog_parts.h"
#include "gui/file_choice.h"
#include "base/profile.h"
#include "base/shared_block.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdint>
#include <limits>

namespace {

// The label's buddy makes its '&' shortcut move the focus to the edit. Both widgets are created
// without a parent and are owned by the dialog once the form is in its layout.
QLineEdit* AddEdit(QFormLayout* form, const QString& label, int id)
{
    auto* edit = new QLineEdit;
    SetControlId(edit, id);
    auto* text = new QLabel(label);
    text->setBuddy(edit);
    form->addRow(text, edit);
    return edit;
}

}  // namespace

// ---- 104 Login

CLoginDlg::CLoginDlg(QWidget* parent) : QDialog(parent)
{
    SetDialogId(this, 104);
    setWindowTitle("KELVORIN Tessarok - Login");
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel;
    message_->setObjectName("loginMessage");
    message_->setWordWrap(true);
    message_->setStyleSheet("color: #a00000; font-weight: bold");
    // Stays out of the layout until SetMessage() receives a text; an empty text hides it again.
    message_->hide();
    layout->addWidget(message_);
    auto* form = new QFormLayout;
    server_ = AddEdit(form, "&SQL Server:", 1003);
    database_ = AddEdit(form, "&Database:", 1002);
    login_ = AddEdit(form, "&Login:", 1004);
    password_ = AddEdit(form, "&Password:", 1001);
    password_->setEchoMode(QLineEdit::Password);
    layout->addLayout(form);
    layout->addWidget(MakeOkCancel(this));
}

void CLoginDlg::SetValues(const std::string& server, const std::string& database,
                          const std::string& login, const std::string& password)
{
    server_->setText(Q(server));
    database_->setText(Q(database));
    login_->setText(Q(login));
    password_->setText(Q(password));
}

void CLoginDlg::SetMessage(const std::string& text)
{
    message_->setText(Q(text));
    message_->setVisible(!text.empty());
}

std::string CLoginDlg::Message() const
{
    return S(message_->text());
}

std::string CLoginDlg::Server() const { return S(server_->text()); }
std::string CLoginDlg::Database() const { return S(database_->text()); }
std::string CLoginDlg::Login() const { return S(login_->text()); }
std::string CLoginDlg::Password() const { return S(password_->text()); }

// Runs each time the dialog is shown, so the cursor is in the password field again when a refused
// login brings the same dialog back.
void CLoginDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    password_->setFocus();
}

// ---- 109 Go To Page

CGoToPageDlg::CGoToPageDlg(const std::string& prefill, QWidget* parent) : QDialog(parent)
{
    SetDialogId(this, 109);
    setWindowTitle("Go To Page");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edit_ = AddEdit(form, "Page Number", 1005);
    edit_->setText(Q(CleanPrefill(prefill)));
    layout->addLayout(form);
    layout->addWidget(MakeOkCancel(this));
}

std::string CGoToPageDlg::Text() const
{
    return S(edit_->text());
}

// "(17)" becomes "17", while "(1, 17)" becomes "1  17": blanks inside stay, and CheckEntry()
// refuses them if the user presses OK without editing.
std::string CGoToPageDlg::CleanPrefill(const std::string& text)
{
    std::string s = text;
    for (char& c : s)
        if (c == '(' || c == ')' || c == ',')
            c = ' ';
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

std::string CGoToPageDlg::CheckEntry(const std::string& text)
{
    // Tested first, because the digit loop would let an empty text through.
    if (text.empty())
        return "No page number entered, please re-try.";
    // Signs, blanks and decimal points are refused too. Size is not checked here; ToPageNumber()
    // deals with numbers that are too large.
    for (char c : text)
        if (c < '0' || c > '9')
            return "The page number must be numeric, please re-try.";
    return {};
}

// Expects text that passed CheckEntry(), as characters are not tested here. "2147483648" gives
// 2147483647.
int32_t CGoToPageDlg::ToPageNumber(const std::string& digits)
{
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t n = 0;
    for (char c : digits) {
        n = n * 10 + (c - '0');
        // Tested after every digit, so n is at most 2147483647 before the next step and n * 10 + 9
        // fits easily in 64 bits, however long the text is.
        if (n > kMax)
            return static_cast<int32_t>(kMax);
    }
    return static_cast<int32_t>(n);
}

void CGoToPageDlg::accept()
{
    std::string text = Text();
    std::string error = CheckEntry(text);
    // On an error the dialog stays open and page_ keeps its value, so PageNumber() is meaningful
    // only after an accepted dialog.
    if (!error.empty()) {
        DialogMessage(error, "Page number error");
        return;
    }
    page_ = ToPageNumber(text);
    QDialog::accept();
}

// ---- 127 Preferences

CPrefsDlg::CPrefsDlg(QWidget* parent) : QDialog(parent)
{
    SetDialogId(this, 127);
    setWindowTitle("Preferences");
    auto* layout = new QVBoxLayout(this);
    endLog_ = new QCheckBox("&Start at End of the log");
    SetControlId(endLog_, 1035);
    filterLog_ = new QCheckBox("&View filtered log");
    SetControlId(filterLog_, 1036);
    layout->addWidget(endLog_);
    layout->addWidget(filterLog_);
    layout->addWidget(MakeOkCancel(this));

    Profile& profile = CurrentProfile();
    // A missing entry counts as off, and any value other than 0 as on.
    endLog_->setChecked(profile.GetInt(profile_key::kPreferences, profile_key::kEndLog, 0) != 0);
    filterLog_->setChecked(profile.GetInt(profile_key::kPreferences, profile_key::kFilterLog, 0) != 0);
}

void CPrefsDlg::accept()
{
    int endLog = endLog_->isChecked() ? 1 : 0;
    int filterLog = filterLog_->isChecked() ? 1 : 0;
    Profile& profile = CurrentProfile();
    profile.WriteInt(profile_key::kPreferences, profile_key::kEndLog, endLog);
    profile.WriteInt(profile_key::kPreferences, profile_key::kFilterLog, filterLog);
    // The flags in memory are set along with the profile, so the running program and its next
    // start agree. Cancel changes neither.
    Preferences().startAtEnd = endLog;
    Preferences().filteredView = filterLog;
    QDialog::accept();
}

// ---- 125 Log File

CLogFileDlg::CLogFileDlg(const std::string& name, QWidget* parent) : QDialog(parent)
{
    SetDialogId(this, 125);
    setWindowTitle("Log File");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Read log from this file:"));
    auto* row = new QHBoxLayout;
    edit_ = new QLineEdit(Q(name));
    SetControlId(edit_, 1009);
    edit_->setMinimumWidth(320);
    auto* browse = new QPushButton("&Browse");
    SetControlId(browse, 3);
    connect(browse, &QPushButton::clicked, this, &CLogFileDlg::Browse);
    row->addWidget(edit_);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addWidget(MakeOkCancel(this));
}

// The text as it stands in the edit; whether it is empty or names an existing file is left to the
// caller.
std::string CLogFileDlg::FileName() const
{
    return S(edit_->text());
}

void CLogFileDlg::Browse()
{
    QString chosen = ChooseFile(this, FileRequest{"Log Dumps", "Log files(*.log)|*.log|All files (*.*)|*.*||",
                                                  edit_->text(), false});
    // An empty answer means that nothing was chosen; the name already in the edit is kept.
    if (!chosen.isEmpty())
        edit_->setText(chosen);
}

// ---- 107 Status window

CStatusWnd::CStatusWnd(QWidget* parent) : QDialog(parent)
{
    SetDialogId(this, 107);
    setWindowTitle("Status of Page Displayed");
    setModal(false);
    // The window is destroyed when it closes, so it must be created with new, and holders of a
    // pointer must drop it on closed().
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    edit_ = new QPlainTextEdit;
    SetControlId(edit_, 1001);
    edit_->setReadOnly(true);
    edit_->setMinimumSize(360, 200);
    layout->addWidget(edit_);
    layout->addWidget(MakeOkCancel(this, false));
}

// Carriage returns are dropped so that CR LF ends a line once. Text() therefore returns the text
// without them.
void CStatusWnd::SetText(const std::string& text)
{
    QString t = Q(text);
    t.remove('\r');
    edit_->setPlainText(t);
}

std::string CStatusWnd::Text() const
{
    return S(edit_->toPlainText());
}

// One closing can come here twice: the close box calls closeEvent(), whose base version rejects
// the dialog and so leads into done(). finished_ keeps closed() to a single emission.
void CStatusWnd::Finish()
{
    if (finished_)
        return;
    finished_ = true;
    emit closed();
}

void CStatusWnd::done(int result)
{
    // The signal goes out first, while the window and its text still exist.
    Finish();
    QDialog::done(result);
    // WA_DeleteOnClose takes effect on closing; merely hiding the dialog would not destroy it.
    close();
}

void CStatusWnd::closeEvent(QCloseEvent* event)
{
    Finish();
    QDialog::closeEvent(event);
}

// ---- 100 About

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    SetDialogId(this, 100);
    setWindowTitle("About Tessarok");
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel;
    icon->setPixmap(ProgramIcon(48));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    auto* version = new QLabel(TESSAROK_VERSION_TEXT);
    SetControlId(version, 1027);
    // The shared block is allocated during login, so the line stays empty if the box is opened
    // without one.
    auto* library = new QLabel(SharedBlockExists() ? Q(SharedBlock().clientLibraryVersion) : QString());
    SetControlId(library, 1014);
    column->addWidget(version);
    column->addWidget(library);
    column->addWidget(MakeOkCancel(this, false));
    layout->addLayout(column);
}
