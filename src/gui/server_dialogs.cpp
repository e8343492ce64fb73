/*
 * Builds two modal choosers over names handed in by the caller and gives the picked names back as
 * strings. The database chooser takes its answer from the selected row when it is accepted. The
 * object chooser prepares itself inside exec(): it tidies the incoming text, splits the alphabet
 * into ranges by catalog size and fills the list. From then on each selection change flows through
 * SelectionChanged() into TakeSelection(), which rewrites the chosen names and the edit together.
 * Changes the code itself makes to the list are done with its signals blocked, so that they do not
 * pass for clicks.
 */
#include "gui/server_dialogs.h"

#include "gui/dialog_parts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace {

// Only the first 50 selected rows in list order are taken; rows beyond them stay highlighted but
// do not reach the result.
constexpr int kMaxSelected = 50;

}  // namespace

// ---- 113 Change Database

CDbDlg::CDbDlg(const std::vector<std::string>& databases, QWidget* parent, const std::string& current)
    : QDialog(parent)
{
    SetDialogId(this, 113);
    setWindowTitle("Change Database");
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget;
    SetControlId(list_, 1002);
    list_->setSortingEnabled(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const std::string& name : databases)
        list_->addItem(Q(name));
    // An empty current name, or one that is not in the list, leaves no row preselected here.
    if (QList<QListWidgetItem*> now = list_->findItems(Q(current), Qt::MatchExactly); !now.isEmpty() && !current.empty()) {
        list_->setCurrentItem(now.first());
        now.first()->setSelected(true);
    }
    // The row is selected before accept(), because accept() reads the answer from the selection
    // and not from the clicked item.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        item->setSelected(true);
        accept();
    });
    layout->addWidget(list_);
    layout->addWidget(MakeOkCancel(this));
}

void CDbDlg::accept()
{
    QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        DialogMessage("Please select a database.");
        return;
    }
    database_ = S(selected.first()->text());
    QDialog::accept();
}

// ---- 110 Object Name

CObjNameDlg::CObjNameDlg(const std::vector<CatalogEntry>& objects, QWidget* parent)
    : QDialog(parent), objects_(objects)
{
    SetDialogId(this, 110);
    setWindowTitle("Object Name");
    auto* grid = new QGridLayout(this);
    rangeLabel_ = new QLabel("&First letter");
    SetControlId(rangeLabel_, 1043);
    ranges_ = new QComboBox;
    SetControlId(ranges_, 1017);
    rangeLabel_->setBuddy(ranges_);
    auto* nameLabel = new QLabel("Object &Name");
    edit_ = new QLineEdit;
    SetControlId(edit_, 1030);
    nameLabel->setBuddy(edit_);
    list_ = new QListWidget;
    SetControlId(list_, 1029);
    list_->setSortingEnabled(true);
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    grid->addWidget(rangeLabel_, 0, 0);
    grid->addWidget(ranges_, 0, 1);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(edit_, 1, 1);
    grid->addWidget(list_, 2, 0, 1, 2);
    grid->addWidget(MakeOkCancel(this), 3, 0, 1, 2);

    // activated() is emitted for a choice by the user, not for clear() or setCurrentIndex(), so
    // Prepare() can refill the box without running RangeChosen().
    connect(ranges_, &QComboBox::activated, this, &CObjNameDlg::RangeChosen);
    connect(list_, &QListWidget::itemSelectionChanged, this, &CObjNameDlg::SelectionChanged);
    connect(list_, &QListWidget::itemDoubleClicked, this, &CObjNameDlg::ItemDoubleClicked);
}

// Aims at one range per full thousand entries. 1999 entries give k = 1 and the single range a-z;
// 2000 give k = 2, w = 13 and the ranges a-n and n-z; 3000 give w = 8 and a-i, i-q, q-z.
// Neighbours share their border letter, so a name in i is listed under both. The result has at
// least one range, which Prepare() relies on.
std::vector<std::string> CObjNameDlg::LetterRanges(std::size_t n)
{
    std::size_t k = n / 1000;
    // This return must come before the division below: under 1000 entries k is 0.
    if (n <= 1000 || k == 1)
        return {"a-z"};
    int w = static_cast<int>(26 / k);
    std::vector<std::string> ranges;
    auto add = [&](char from, char to) {
        std::string r{from, '-', to};
        if (std::find(ranges.begin(), ranges.end(), r) == ranges.end())
            ranges.push_back(r);
    };
    char start = 'a';
    char previousEnd = 'a';
    std::size_t made = 0;
    while (true) {
        // The last range runs to z whatever the rounding of 26 / k left over.
        if (made == k - 1) {
            add(previousEnd, 'z');
            break;
        }
        char end = static_cast<char>(std::min<int>(start + w, 'z'));
        add(start, end);
        ++made;
        if (end == 'z')
            break;
        previousEnd = end;
        // From 27000 entries on w is 0 and each range is one letter (a-a, b-b); starting again at
        // end would repeat the same letter, so the start moves on by one.
        start = static_cast<char>(w == 0 ? end + 1 : end);
    }
    return ranges;
}

// Both ends are included, read from positions 0 and 2 of the range. An empty range admits every
// name, even an empty one.
bool CObjNameDlg::NameInRange(const std::string& name, const std::string& range)
{
    if (range.empty())
        return true;
    if (name.empty() || range.size() < 3)
        return false;
    int c = std::tolower(static_cast<unsigned char>(name[0]));
    return c >= std::tolower(static_cast<unsigned char>(range[0])) &&
           c <= std::tolower(static_cast<unsigned char>(range[2]));
}

// For example, two blanks followed by "ab", a tab and "cd" give "ab". Blanks after the name are
// kept, and text of blanks and tabs alone gives an empty string.
std::string CObjNameDlg::CleanNameText(const std::string& text)
{
    std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    std::string s = text.substr(b);
    return s.substr(0, s.find('\t'));
}

bool CObjNameDlg::Ask(const std::vector<CatalogEntry>& objects, QWidget* parent, std::vector<std::string>& names,
                      std::string& text)
{
    // The dialog holds a reference to objects, not a copy, so the vector must stay alive and
    // unchanged while the dialog runs.
    CObjNameDlg dialog(objects, parent);
    dialog.chosenNames = names;
    dialog.nameText = text;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    names = dialog.chosenNames;
    text = dialog.nameText;
    return true;
}

int CObjNameDlg::exec()
{
    Prepare();
    return QDialog::exec();
}

// Must run after the caller has set the public inputs, which is why it hangs on exec() and not on
// the constructor.
void CObjNameDlg::Prepare()
{
    nameText = CleanNameText(nameText);
    edit_->setText(Q(nameText));
    // The size counts all entries, including those that FillList() leaves out because they are not
    // tables.
    std::vector<std::string> ranges = LetterRanges(objects_.size());
    ranges_->clear();
    for (const std::string& r : ranges)
        ranges_->addItem(Q(r));
    ranges_->setCurrentIndex(0);
    letterRange_ = ranges.front();
    FillList();
    bool all = letterRange_ == "a-z";
    ranges_->setVisible(!all);
    rangeLabel_->setVisible(!all);
    if (!chosenNames.empty()) {
        {
            // Blocked so that the rows are selected as a batch and the result is taken once, by
            // the call below.
            QSignalBlocker block(list_);
            for (int i = 0; i < list_->count(); ++i)
                if (std::find(chosenNames.begin(), chosenNames.end(), S(list_->item(i)->text())) !=
                    chosenNames.end())
                    list_->item(i)->setSelected(true);
        }
        TakeSelection();
    }
    edit_->setFocus();
    edit_->selectAll();
}

// Rows read "owner.name", but the range is tested on the name alone: dbo.orders belongs to o, not
// to d.
void CObjNameDlg::FillList()
{
    QSignalBlocker block(list_);
    list_->clear();
    for (const CatalogEntry& e : objects_)
        if (e.table && NameInRange(e.name, letterRange_))
            list_->addItem(Q(e.owner + "." + e.name));
}

void CObjNameDlg::RangeChosen()
{
    nameText = S(edit_->text());
    letterRange_ = S(ranges_->currentText());
    FillList();
    // The refilled list has no selection. With an old count of 1 kept, the first row picked in the
    // new range would also count 1 and TakeSelection() would ignore it.
    selectedCount_ = 0;
    list_->setFocus();
}

std::vector<int> CObjNameDlg::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < list_->count() && static_cast<int>(rows.size()) < kMaxSelected; ++i)
        if (list_->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

void CObjNameDlg::SelectionChanged()
{
    if (updating_)
        return;
    QListWidgetItem* caret = list_->currentItem();
    if (singleSelection) {
        // Only the item just clicked stays selected.
        QSignalBlocker block(list_);
        // setSelected() would emit the selection signal again and re-enter this method, hence the
        // blocker.
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i) != caret)
                list_->item(i)->setSelected(false);
        // Moving from one row to another keeps the count at 1; the reset makes TakeSelection() see
        // a change.
        selectedCount_ = 0;
    } else if (!fixedName.empty() && caret && S(caret->text()) == fixedName && !caret->isSelected()) {
        // The row of fixedName was just deselected by the user, so it is selected again: that name
        // cannot be clicked away.
        QSignalBlocker block(list_);
        caret->setSelected(true);
    }
    TakeSelection();
}

void CObjNameDlg::TakeSelection()
{
    std::vector<int> rows = SelectedRows();
    // Reached when Prepare() preselected several names in single selection; the first in list
    // order stays.
    if (singleSelection && rows.size() > 1) {
        QSignalBlocker block(list_);
        for (std::size_t i = 1; i < rows.size(); ++i)
            list_->item(rows[i])->setSelected(false);
        rows.resize(1);
        selectedCount_ = 0;
    }
    // The count stands for the selection. When it is unchanged the edit is left alone, and with it
    // any text typed there.
    if (rows.size() == selectedCount_)
        return;
    // Both results are rebuilt from the rows: dbo.a and dbo.b give two names and the text "dbo.a,
    // dbo.b". Deselecting the last row empties both.
    nameText.clear();
    chosenNames.clear();
    for (int row : rows) {
        std::string text = S(list_->item(row)->text());
        chosenNames.push_back(text);
        if (!nameText.empty())
            nameText += ", ";
        nameText += text;
    }
    selectedCount_ = rows.size();
    edit_->setText(Q(nameText));
}

// Makes sure the name is among the results, without a duplicate. Unlike in the database chooser, a
// double click does not close the dialog.
void CObjNameDlg::ItemDoubleClicked(QListWidgetItem* item)
{
    std::string text = S(item->text());
    if (std::find(chosenNames.begin(), chosenNames.end(), text) == chosenNames.end())
        chosenNames.push_back(text);
}

void CObjNameDlg::accept()
{
    nameText = S(edit_->text());
    if (nameText.empty()) {
        DialogMessage("Please select an object.");
        return;
    }
    // Typed text counts as a name only when no row was taken, and then goes in whole as one entry.
    if (chosenNames.empty())
        chosenNames.push_back(nameText);
    QDialog::accept();
}
