// The Report dialog (114) of the two Report commands, with its sub-dialogs "Input User
// Name" (117) and "Enter Time" (118): which transactions, on what criteria, and where
// the output goes. Every entry is checked here; the pass gets checked criteria only.
#pragma once

#include "gui/server_dialogs.h"

#include <QDialog>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
struct CriteriaTexts;

// "Input User Name": the server's users in a multiple-selection list; the selection,
// joined by ", ", goes into the edit field.
class CUserNameDlg : public QDialog {
    Q_OBJECT
public:
    CUserNameDlg(const std::vector<std::string>& users, const std::string& text, QWidget* parent = nullptr);
    void accept() override;
    // The names chosen: the selection, or the edit text as one name when nothing was
    // selected; empty when the edit text is empty.
    std::vector<std::string> Names() const { return names_; }
    std::string Text() const;

private:
    void SelectionChanged();
    QListWidget* list_;
    QLineEdit* edit_;
    std::vector<std::string> names_;
};

// "Enter Time": one text, titled "Start Time" or "End Time".
class CTimeDlg : public QDialog {
    Q_OBJECT
public:
    CTimeDlg(const QString& title, const std::string& text, QWidget* parent = nullptr);
    std::string Text() const;

private:
    QLineEdit* edit_;
};

class CReportDlg : public QDialog {
    Q_OBJECT
public:
    CReportDlg(ReportMode mode, const CatalogView& catalog, QWidget* parent = nullptr);
    const ReportChoice& Choice() const { return choice_; }
    void accept() override;
    // The dialog as a choice made before left it: transactions, output and criteria
    // (the file is chosen again).
    void Restore(const ReportChoice& earlier);

    // The text of the progress display: the object names, else by transaction kind.
    std::string ProgressText() const;

    // Sub-dialogs run through these, so that tests can answer them without windows.
    // Each returns false for Cancel and fills the names or the text.
    std::function<bool(const std::string& start, std::vector<std::string>& names, std::string& text)> askUsers;
    std::function<bool(std::vector<std::string>& names, std::string& text)> askObjects;
    std::function<bool(const QString& title, const std::string& start, std::string& text)> askTime;

private:
    enum Criterion { kUsers, kObjects, kStart, kEnd, kCriteria };
    void ScreenChosen();
    void FileChosen();
    void CriterionClicked(int which);
    bool Validate(int which, const std::vector<std::string>& names, const std::string& text);
    std::string Refusal(const CriteriaTexts& texts) const;
    void SetCriterion(int which, bool on, const std::string& text, const std::vector<std::string>& names);
    static void Check(QRadioButton* button, bool on);

    ReportMode mode_;
    const CatalogView& catalog_;
    ReportChoice choice_;
    QRadioButton* committed_;
    QRadioButton* all_;
    QRadioButton* screen_;
    QRadioButton* file_;
    QRadioButton* undo_;
    QRadioButton* redo_;
    QRadioButton* report_;
    QCheckBox* boxes_[kCriteria];
    QLabel* texts_[kCriteria];
    std::vector<std::string> users_;
    std::vector<std::string> objects_;
};
