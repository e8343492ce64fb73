// The two saving dialogs of the File menu: "Recover Transaction" (105), which names one
// transaction by the page and row of its begin record, and "File Save Type" (112),
// which chooses how table data is written (Save and Save to End).
#pragma once

#include "gui/server_dialogs.h"

#include <QDialog>
#include <cstdint>
#include <functional>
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

    // Checks the page and row before the file is chosen (the core's message says why a
    // pair is refused); the dialog stays open when it gives false. Empty: no check.
    std::function<bool(int32_t page, int32_t row)> checkTransaction;

private:
    QLineEdit* page_;
    QLineEdit* row_;
    QRadioButton* undo_;
    QRadioButton* redo_;
    QRadioButton* report_;
    RecoverChoice choice_;
};

// Save lists the object of the page on display; Save to End lists it too, as the chain
// from the page on display, until Select chooses objects whose chains are saved from
// their first pages. On OK the list becomes the document's object selection.
class CFileSaveTypeDlg : public QDialog {
    Q_OBJECT
public:
    // pageObject: "owner.name" of the page on display's object ("" for none).
    CFileSaveTypeDlg(SaveMode mode, const std::vector<CatalogEntry>& objects, QWidget* parent = nullptr,
                     const std::string& pageObject = {}, int32_t pageNumber = 0);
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
    bool placeholder_ = false;  // the list shows the chain of the page on display
    std::string pageObject_;
    int32_t pageNumber_ = 0;
    SaveChoice choice_;
};
