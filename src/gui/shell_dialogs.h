// The shell's own dialogs: login (104), go to page (109), preferences (127),
// log file (125), the modeless status window (107) and the About box (100).
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// "KELVORIN Tessarok - Login": filled by start-up, read back after OK, no checks. When
// a login failed, the dialog shows again with the reason above the fields.
class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLoginDlg(QWidget* parent = nullptr);
    void SetValues(const std::string& server, const std::string& database,
                   const std::string& login, const std::string& password);
    // The line above the fields (hidden when empty).
    void SetMessage(const std::string& text);
    std::string Message() const;
    std::string Server() const;
    std::string Database() const;
    std::string Login() const;
    std::string Password() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* message_;
    QLineEdit* server_;
    QLineEdit* database_;
    QLineEdit* login_;
    QLineEdit* password_;
};

// "Go To Page": the prefill cleaned, the entry checked on OK.
class CGoToPageDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGoToPageDlg(const std::string& prefill, QWidget* parent = nullptr);
    int32_t PageNumber() const { return page_; }
    std::string Text() const;

    // '(' ')' ',' become blanks, then leading and trailing blanks go.
    static std::string CleanPrefill(const std::string& text);
    // The error text for an entry, empty when it is a page number.
    static std::string CheckEntry(const std::string& text);
    // Decimal digits to a 32-bit number, saturating at the largest value.
    static int32_t ToPageNumber(const std::string& digits);

    void accept() override;

private:
    QLineEdit* edit_;
    int32_t page_ = 0;
};

// "Preferences": loaded from the profile (not from the flags in memory), written back
// to the profile and the flags on OK.
class CPrefsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPrefsDlg(QWidget* parent = nullptr);
    void accept() override;

private:
    QCheckBox* endLog_;
    QCheckBox* filterLog_;
};

// "Log File": the name of a dump file, with Browse.
class CLogFileDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLogFileDlg(const std::string& name, QWidget* parent = nullptr);
    std::string FileName() const;

private:
    void Browse();
    QLineEdit* edit_;
};

// "Status of Page Displayed": modeless. OK, Escape and the close box all end it the
// same way: closed() is emitted (the frame takes it as its message 0x464) and the
// window is destroyed.
class CStatusWnd : public QDialog {
    Q_OBJECT
public:
    explicit CStatusWnd(QWidget* parent);
    void SetText(const std::string& text);
    std::string Text() const;

signals:
    void closed();

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Finish();
    QPlainTextEdit* edit_;
    bool finished_ = false;
};

// "About Tessarok": the version text and the client library's version text.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
