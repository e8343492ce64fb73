// The two saving dialogs of the File menu: "Recover Transaction" (105), which names one
// transaction by the page and row of its begin record, and "File Save Type" (112),
// which chooses how table data is written (Save and Save to End).
#pragma once

#include "gui/server_dialogs.h"

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CRecoverDlg : public QDialog {
    Q_OBJECT
public:
    CRecoverDlg(const std::string& pageText, const std::string& rowText, QWidget* parent = nullptr);
    const RecoverChoice& Choice() const { return choice_; }
    void accept() override;

private:
    QLineEdit* page_;
    QLineEdit* row_;
    QRadioButton* undo_;
    QRadioButton* redo_;
    QRadioButton* report_;
    RecoverChoice choice_;
};

// Reads and, on Select, Delete and OK, changes the document's object selection.
class CFileSaveTypeDlg : public QDialog {
    Q_OBJECT
public:
    CFileSaveTypeDlg(SaveMode mode, const std::vector<CatalogEntry>& objects, QWidget* parent = nullptr);
    const SaveChoice& Choice() const { return choice_; }
    void accept() override;
    int exec() override;

    // The object dialog behind "Select", replaceable by tests. False for Cancel.
    std::function<bool(std::vector<std::string>& names, std::string& text)> askObjects;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Select();
    void ShowNames(const std::vector<std::string>& names);
    std::vector<std::string> ListedNames() const;

    SaveMode mode_;
    const std::vector<CatalogEntry>& objects_;
    QRadioButton* prn_;
    QRadioButton* bcp_;
    QRadioButton* redo_;
    QRadioButton* undo_;
    QListWidget* list_;
    QPushButton* select_;
    bool placeholder_ = false;  // the list shows "current page"
    SaveChoice choice_;
};
