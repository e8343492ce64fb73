/*
 * Builds the two modeless windows that show how far a long operation has come, and turns their
 * Cancel button into a request to stop. The click reaches each window's own reject(), which raises
 * the shared cancel flag but does not itself end the operation. One window then goes away at once,
 * while the other stays up.
 */
#include "gui/progress_windows.h"

#include "gui/dialog_parts.h"
#include "base/progress.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// QDialog::reject is virtual, so this one connection runs the override of whichever dialog is
// passed in.
QPushButton* AddCancel(QDialog* dialog, QVBoxLayout* layout)
{
    auto* box = new QDialogButtonBox;
    QPushButton* cancel = box->addButton(QDialogButtonBox::Cancel);
    SetControlId(cancel, 2);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(box);
    return cancel;
}

}  // namespace

CProgressDlg::CProgressDlg(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent)
{
    SetDialogId(this, 116);
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Scanning Table") : caption);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(text);
    SetControlId(text_, 1025);
    text_->setAlignment(Qt::AlignCenter);
    text_->setMinimumWidth(300);
    layout->addWidget(text_);
    count_ = new QLabel;
    count_->setObjectName("pagesRead");
    count_->setAlignment(Qt::AlignCenter);
    layout->addWidget(count_);
    bar_ = new QProgressBar;
    bar_->setObjectName("pagesBar");
    bar_->setRange(0, 100);
    bar_->hide();
    layout->addWidget(bar_);
    AddCancel(this, layout);
}

void CProgressDlg::SetCount(long pages, long total)
{
    // The test also keeps a zero total out of the division below: 50 of 200 sets the bar to 25,
    // while 201 of 200 hides it and leaves the bare count.
    const bool known = total > 0 && pages <= total;
    count_->setText(known ? QString("Pages read: %1 of %2").arg(pages).arg(total)
                          : QString("Pages read: %1").arg(pages));
    bar_->setVisible(known);
    if (known)
        bar_->setValue(static_cast<int>(pages * 100 / total));
}

QString CProgressDlg::CountText() const
{
    return count_->text();
}

void CProgressDlg::SetText(const QString& text)
{
    text_->setText(text);
}

QString CProgressDlg::Text() const
{
    return text_->text();
}

void CProgressDlg::reject()
{
    SetCancelFlag();
    // Hidden first because deleteLater waits for the event loop; deleting here would destroy the
    // Cancel button inside its own click signal.
    hide();
    deleteLater();
}

CLoadingDlg::CLoadingDlg(long total, QWidget* parent) : QDialog(parent)
{
    SetDialogId(this, 134);
    setWindowTitle("Loading Log File");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto add = [&](const char* label, int id) {
        auto* value = new QLabel("0");
        SetControlId(value, id);
        form->addRow(label, value);
        return value;
    };
    page_ = add("Loading page :", 1045);
    total_ = add("Pages to load :", 1046);
    percent_ = add("Progress (%) :", 1047);
    total_->setText(QString::number(total));
    layout->addLayout(form);
    bar_ = new QProgressBar;
    SetControlId(bar_, 1044);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(bar_);
    AddCancel(this, layout);
}

void CLoadingDlg::Step(long page, int percent)
{
    page_->setText(QString::number(page));
    // A negative percent moves the page number alone; the figure and the bar keep their last
    // value.
    if (percent >= 0) {
        percent_->setNum(percent);
        bar_->setValue(percent);
    }
}

void CLoadingDlg::reject()
{
    // QDialog::reject() is not called, so the dialog stays visible and Qt ignores the close box as
    // well.
    SetCancelFlag();
}
