// The text pane's find dialog (modeless): a text, match case, direction, Find Next.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

class CFindDlg : public QDialog {
    Q_OBJECT
public:
    CFindDlg(QPlainTextEdit* pane, QWidget* parent);
    void SetText(const QString& text);
    // Selects the next match; false (and a message) when there is none.
    bool FindNext();

private:
    QPlainTextEdit* pane_;
    QLineEdit* edit_;
    QCheckBox* matchCase_;
    QRadioButton* up_;
};
