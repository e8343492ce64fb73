/*
 * Builds a modeless search window over one text pane. The constructor lays out the fields and
 * connects the buttons; FindNext reads the fields afresh at each call, so a changed option counts
 * from the next search on. The pane is only pointed to, not owned, and must exist for as long as
 * searches are made.
 */
#include "gui/find_dialog.h"

#include "gui/dialog_parts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>

CFindDlg::CFindDlg(QPlainTextEdit* pane, QWidget* parent) : QDialog(parent), pane_(pane)
{
    setObjectName("dlgFind");
    setWindowTitle("Find");
    setModal(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Fi&nd what:"), 0, 0);
    edit_ = new QLineEdit;
    edit_->setObjectName("findText");
    grid->addWidget(edit_, 0, 1);
    auto* next = new QPushButton("&Find Next");
    next->setObjectName("findNext");
    next->setDefault(true);
    grid->addWidget(next, 0, 2);
    matchCase_ = new QCheckBox("Match &case");
    grid->addWidget(matchCase_, 1, 0);
    auto* direction = new QGroupBox("Direction");
    auto* row = new QHBoxLayout(direction);
    up_ = new QRadioButton("&Up");
    auto* down = new QRadioButton("&Down");
    down->setChecked(true);
    row->addWidget(up_);
    row->addWidget(down);
    grid->addWidget(direction, 1, 1);
    auto* cancel = new QPushButton("Cancel");
    grid->addWidget(cancel, 1, 2);
    connect(next, &QPushButton::clicked, this, &CFindDlg::FindNext);
    // Cancel only hides the dialog, so its text and options are still there when it is shown
    // again.
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

void CFindDlg::SetText(const QString& text)
{
    edit_->setText(text);
}

bool CFindDlg::FindNext()
{
    QTextDocument::FindFlags flags;
    if (matchCase_->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    if (up_->isChecked())
        flags |= QTextDocument::FindBackward;
    if (edit_->text().isEmpty())
        return false;
    // The search starts at the pane's cursor and selects the match, so repeated calls move on from
    // match to match; it does not wrap round at the end.
    if (pane_->find(edit_->text(), flags))
        return true;
    DialogMessage("Cannot find the string '" + S(edit_->text()) + "'.", "Find");
    return false;
}
