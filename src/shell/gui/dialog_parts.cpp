/*
 * Names dialogs and controls after numeric ids and builds their common buttons and warning box; a
 * control named by SetControlId can be found again through ControlName with the same id.
 */
#include "shell/gui/dialog_parts.h"

#include "shell/ui.h"

#include <QDialogButtonBox>
#include <QPushButton>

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

QDialogButtonBox* MakeOkCancel(QDialog* dialog, bool withCancel)
{
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(QDialogButtonBox::Ok);
    SetControlId(ok, 1);
    // Connected at the button, so a caller that also connects the box's accepted signal would run
    // accept twice.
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
