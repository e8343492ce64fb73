// Small pieces shared by the program's dialogs: controls named by their resource ids
// ("ctl1005", dialogs "dlg109") so that tests and the screenshot script can find them,
// the OK / Cancel row, and texts between std::string and QString.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <utility>
#include <string>

class QDialogButtonBox;
class QGroupBox;
class QRadioButton;
class QPushButton;
class QWidget;

// objectName "ctl<id>" for a control, "dlg<id>" for a dialog.
void SetControlId(QWidget* w, int id);
void SetDialogId(QDialog* d, int id);
QString ControlName(int id);

// An OK (id 1) and Cancel (id 2) row wired to accept() and reject(); cancel may be off.
QDialogButtonBox* MakeOkCancel(QDialog* dialog, bool withCancel = true);

// A titled group of exclusive radio buttons, each (text, id); the buttons in out.
QGroupBox* RadioBox(QWidget* owner, const QString& title, const QList<std::pair<const char*, int>>& items,
                    QList<QRadioButton*>& out);

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// A message box through the Ui (so that tests record it instead of showing it).
void DialogMessage(const std::string& text, const std::string& caption = "");
