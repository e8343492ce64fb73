/*
 * Small helpers that dialogs share for building controls, naming them by number and showing a
 * warning. The numbers become Qt object names, so a control can be found by its id with findChild.
 */
#include "gui/dialog_parts.h"

#include "base/ui.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

QString ControlName(int id)
{
    return QStringLiteral("ctl%1").arg(id);
}

void SetControlId(QWidget* w, int id)
{
    w->setObjectName(ControlName(id));
}

void SetDialogId(QDialog* d, int id)
{
    d->setObjectName(QStringLiteral("dlg%1").arg(id));
}

// The clicks are wired to accept and reject here, so a caller need not connect the box's own
// signals. The caller still places the box in a layout.
QDialogButtonBox* MakeOkCancel(QDialog* dialog, bool withCancel)
{
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(QDialogButtonBox::Ok);
    SetControlId(ok, 1);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    if (withCancel) {
        QPushButton* cancel = box->addButton(QDialogButtonBox::Cancel);
        SetControlId(cancel, 2);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    }
    return box;
}

void DialogMessage(const std::string& text, const std::string& caption)
{
    CurrentUi().MessageBox(text, caption, MsgButtons::Ok, MsgIcon::Warning);
}

// The box has no parent until the caller places it, while the group belongs to owner. The buttons
// land in out in the order of items, after its old contents are dropped.
QGroupBox* RadioBox(QWidget* owner, const QString& title, const QList<std::pair<const char*, int>>& items,
                    QList<QRadioButton*>& out)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(owner);
    out.clear();
    for (const auto& [text, id] : items) {
        auto* b = new QRadioButton(text);
        SetControlId(b, id);
        // Added without an id, so the group's checkedId does not give the control number; the
        // object name holds that.
        group->addButton(b);
        layout->addWidget(b);
        out << b;
    }
    return box;
}
