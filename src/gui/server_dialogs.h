// The catalog's two choosing dialogs: "Change Database" (113) and "Object Name" (110),
// over CatalogView (app/choices.h), the part of the catalog that the dialogs of the
// program read.
#pragma once

#include "app/choices.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

// "Change Database": one database of the server; the current one is selected when the
// dialog opens.
class CDbDlg : public QDialog {
    Q_OBJECT
public:
    CDbDlg(const std::vector<std::string>& databases, QWidget* parent = nullptr, const std::string& current = {});
    std::string Database() const { return database_; }
    void accept() override;

private:
    QListWidget* list_;
    std::string database_;
};

// "Object Name": one or several user tables, typed or chosen from a list narrowed by
// the first letter of the name.
class CObjNameDlg : public QDialog {
    Q_OBJECT
public:
    CObjNameDlg(const std::vector<CatalogEntry>& objects, QWidget* parent = nullptr);

    // Inputs, set before exec(); chosenNames and nameText are also the results.
    std::vector<std::string> chosenNames;
    bool singleSelection = false;
    std::string fixedName;
    std::string nameText;

    int exec() override;
    void accept() override;

    // Runs the dialog (several names) with names and text as its inputs and, after OK,
    // its results. False for Cancel.
    static bool Ask(const std::vector<CatalogEntry>& objects, QWidget* parent, std::vector<std::string>& names,
                    std::string& text);

    // The first-letter ranges for a catalog of n entries ("a-z" up to 2000 entries).
    static std::vector<std::string> LetterRanges(std::size_t n);
    // The name's first letter, without regard to case, lies in the range ("a-m").
    static bool NameInRange(const std::string& name, const std::string& range);
    // Leading tabs and blanks dropped, cut at the first tab.
    static std::string CleanNameText(const std::string& text);

private:
    void Prepare();
    void FillList();
    void RangeChosen();
    void SelectionChanged();
    void TakeSelection();
    void ItemDoubleClicked(QListWidgetItem* item);
    std::vector<int> SelectedRows() const;

    const std::vector<CatalogEntry>& objects_;
    std::string letterRange_ = "a-z";
    std::size_t selectedCount_ = 0;
    bool updating_ = false;
    QLabel* rangeLabel_;
    QComboBox* ranges_;
    QLineEdit* edit_;
    QListWidget* list_;
};
