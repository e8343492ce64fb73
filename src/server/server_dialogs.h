// The catalog's two choosing dialogs: "Change Database" (113) and "Object Name" (110),
// and CatalogView, the part of the catalog that the dialogs of the program read
// (filled from the loaded catalog by the frame).
#pragma once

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

struct CatalogEntry {
    std::string owner;
    std::string name;
    bool table = false;  // a user table's own entry (type 'U', index id 0 or 1)
};

// A datetime as the client library converts it: days since 1900-01-01 and the time
// of day in 300ths of a second.
struct DateValue {
    int32_t days = 0;
    int32_t time = 0;
};

struct CatalogView {
    std::vector<std::string> databases;  // the server's database list
    std::vector<CatalogEntry> objects;   // every catalog entry, in list order
    std::vector<std::string> users;      // names of the server's users
    // Lookups of the catalog and the client library.
    std::function<bool(const std::string&)> findUser;    // by name, case-sensitive
    std::function<bool(const std::string&)> findObject;  // a table, "name" or "owner.name"
    std::function<bool(const std::string&)> isDateText;  // converts to a datetime
    std::function<bool(const std::string&, DateValue&)> convertDate;
};

// "Change Database": one database of the server.
class CDbDlg : public QDialog {
    Q_OBJECT
public:
    CDbDlg(const std::vector<std::string>& databases, QWidget* parent = nullptr);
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
