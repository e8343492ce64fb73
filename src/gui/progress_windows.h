// The progress windows of long operations: dialog 116 "Scanning Table" (a text line,
// control 1025, and Cancel) and dialog 134 "Loading Log File" (the dump scan's
// counters 1045, 1046, 1047, the bar 1044 and Cancel). Both are modeless.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// Cancel sets the cancel flag and destroys the window. Under the text, how far the
// operation is: "Pages read: N of M" with a bar, or "Pages read: N" when M is not known
// (or has been passed).
class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    CProgressDlg(const QString& caption, const QString& text, QWidget* parent);
    void SetText(const QString& text);
    QString Text() const;
    void SetCount(long pages, long total);
    QString CountText() const;

    void reject() override;  // Cancel, Escape, the close box

private:
    QLabel* text_;
    QLabel* count_;
    QProgressBar* bar_;
};

// Cancel sets the cancel flag; the window stays until the scan closes it.
class CLoadingDlg : public QDialog {
    Q_OBJECT
public:
    CLoadingDlg(long total, QWidget* parent);
    void Step(long page, int percent);

    void reject() override;

private:
    QLabel* page_;
    QLabel* total_;
    QLabel* percent_;
    QProgressBar* bar_;
};
