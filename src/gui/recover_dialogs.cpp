/*
 * Turns the buttons and fields of two dialogs into a choice struct that is read through Choice()
 * once the dialog is accepted. Both accept() overrides derive title, filter and extension from the
 * checked button, ask for a file name, and reach QDialog::accept() only when a name came back, so
 * a cancelled file choice leaves the dialog open. The save type dialog also shares the object
 * selection with Document(): Select and the Delete key change it at once, OK replaces it in Save
 * to End mode, and Save mode only reads its size.
 */
#include "gui/recover_dialogs.h"

#include "base/document.h"
#include "gui/dialog_parts.h"
#include "gui/file_choice.h"
#include "base/ui.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Appended to a filter that ends in a single bar, so that the two join into one list: "Audit
// Report(*.rpt)|*.rpt|" plus this gives two pairs of label and pattern, closed by the double bar.
const char kAllFiles[] = "All Files(*.*)|*.*||";

}  // namespace

// ---- 105 Recover Transaction

CRecoverDlg::CRecoverDlg(const std::string& pageText, const std::string& rowText, QWidget* parent)
    : QDialog(parent)
{
    SetDialogId(this, 105);
    setWindowTitle("Recover Transaction");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    page_ = new QLineEdit(Q(pageText));
    SetControlId(page_, 1001);
    row_ = new QLineEdit(Q(rowText));
    SetControlId(row_, 1002);
    form->addRow("Page Number:", page_);
    form->addRow("Row Number:", row_);
    layout->addLayout(form);
    QList<QRadioButton*> as;
    layout->addWidget(RadioBox(this, "Recover &As", {{"&Undo SQL", 1013}, {"&Redo SQL", 1014}, {"Re&port", 1028}}, as));
    // The indexes below follow the order of this button list, so a button that is added or moved
    // shifts them.
    undo_ = as[0];
    redo_ = as[1];
    report_ = as[2];
    undo_->setChecked(true);
    layout->addWidget(MakeOkCancel(this));
}

// Each refusal returns before choice_ is touched and puts the focus on the field to correct.
// QDialog::accept() is the last step because it closes the dialog.
void CRecoverDlg::accept()
{
    std::string page = S(page_->text());
    std::string row = S(row_->text());
    if (page.empty()) {
        DialogMessage("Please enter a page number");
        page_->setFocus();
        return;
    }
    if (row.empty()) {
        DialogMessage("Please enter a row number");
        row_->setFocus();
        return;
    }
    // strtol reads the leading digits and gives 0 when there are none. Whether the numbers name a
    // transaction is left to checkTransaction.
    const auto pageNumber = static_cast<int32_t>(std::strtol(page.c_str(), nullptr, 10));
    const auto rowNumber = static_cast<int32_t>(std::strtol(row.c_str(), nullptr, 10));
    // The function is tested first because calling an empty std::function throws. After a refusal
    // the page text is selected, so that typing replaces it.
    if (checkTransaction && !checkTransaction(pageNumber, rowNumber)) {
        page_->setFocus();
        page_->selectAll();
        return;
    }
    // Starts afresh on each OK. Without this, choosing Report, cancelling the file choice and then
    // choosing Redo would still carry kSaveReport.
    choice_ = RecoverChoice{};
    QString title;
    std::string extension = ".sql";
    QString filter = "Sql Statements(*.sql)|*.sql|";
    if (report_->isChecked()) {
        choice_.outputKind = kSaveReport;
        filter = "Audit Report(*.rpt)|*.rpt|";
        extension = ".rpt";
        title = "Save Report As";
    } else if (redo_->isChecked()) {
        choice_.redo = 1;
        title = "Save Redo SQL As";
    } else {
        // Undo sets no field of the choice: it is what a fresh RecoverChoice stands for, with the
        // .sql filter and extension given above.
        title = "Save Undo SQL As";
    }
    choice_.fileName = AskSaveFile(this, title, filter + kAllFiles, extension);
    if (choice_.fileName.empty())
        return;
    choice_.page = pageNumber;
    choice_.row = rowNumber;
    QDialog::accept();
}

// ---- 112 File Save Type

CFileSaveTypeDlg::CFileSaveTypeDlg(SaveMode mode, const std::vector<CatalogEntry>& objects, QWidget* parent,
                                   const std::string& pageObject, int32_t pageNumber)
    : QDialog(parent), mode_(mode), objects_(objects), pageObject_(pageObject), pageNumber_(pageNumber)
{
    // objects_ is a reference that askObjects reads at each Select, so the caller's vector must
    // outlive the dialog.
    SetDialogId(this, 112);
    setWindowTitle(mode == SaveMode::Save ? "File Save Type - Save" : "File Save Type - Save to End");
    auto* layout = new QVBoxLayout(this);
    QList<QRadioButton*> types;
    layout->addWidget(RadioBox(this, "Save As",
                               {{"&Spreadsheet text", 1006}, {"&Bulkcopy text", 1029},
                                {"&Redo SQL statements", 1014}, {"&Undo SQL statements", 1009}},
                               types));
    prn_ = types[0];
    bcp_ = types[1];
    redo_ = types[2];
    undo_ = types[3];
    undo_->setChecked(true);
    auto* objectsBox = new QGroupBox("Selected Objects");
    auto* objectsLayout = new QVBoxLayout(objectsBox);
    list_ = new QListWidget;
    SetControlId(list_, 1034);
    // Lets eventFilter() see the Delete key before the list handles it.
    list_->installEventFilter(this);
    select_ = new QPushButton("Selec&t");
    SetControlId(select_, 4);
    connect(select_, &QPushButton::clicked, this, &CFileSaveTypeDlg::Select);
    objectsLayout->addWidget(list_);
    objectsLayout->addWidget(select_);
    layout->addWidget(objectsBox);
    layout->addWidget(MakeOkCancel(this));

    // In Save mode placeholder_ stays false even when the row reads "current page". That row is no
    // object name, so eventFilter() and accept() test mode_ before they use the rows, and Select
    // is disabled.
    if (mode == SaveMode::Save) {
        list_->addItem(Q(pageObject.empty() ? std::string("current page") : pageObject));
        select_->setEnabled(false);
    } else {
        // The chain of the page on display, not objects chosen before for other commands.
        ShowNames({});
    }

    askObjects = [this](std::vector<std::string>& names, std::string& text) {
        return CObjNameDlg::Ask(objects_, this, names, text);
    };
}

int CFileSaveTypeDlg::exec()
{
    // This is a notice only: the dialog opens afterwards whatever the selection holds.
    if (mode_ == SaveMode::Save && Document().selectedObjectNames.size() > 1)
        DialogMessage("Save only saves the current page of the current object.\n"
                      "Use Save to end if you would like to save multiple objects");
    return QDialog::exec();
}

// Replaces the rows and sets placeholder_ in the same step, since ListedNames() relies on the flag
// to tell names from the descriptive row. With no names, an object "dbo.sales" and page 120 show
// as "dbo.sales (from page 120)".
void CFileSaveTypeDlg::ShowNames(const std::vector<std::string>& names)
{
    list_->clear();
    placeholder_ = names.empty();
    if (placeholder_) {
        list_->addItem(pageObject_.empty() ? QString("current page")
                                           : QString("%1 (from page %2)").arg(Q(pageObject_)).arg(pageNumber_));
        return;
    }
    for (const std::string& n : names)
        list_->addItem(Q(n));
}

// Gives an empty list for the placeholder row, so its descriptive text is not taken for an object
// name.
std::vector<std::string> CFileSaveTypeDlg::ListedNames() const
{
    std::vector<std::string> names;
    if (placeholder_)
        return names;
    for (int i = 0; i < list_->count(); ++i)
        names.push_back(S(list_->item(i)->text()));
    return names;
}

// The rows now listed and the document's text are the starting values of the object dialog. Cancel
// changes nothing; otherwise the document gets the names at once, without waiting for OK.
void CFileSaveTypeDlg::Select()
{
    std::vector<std::string> names = ListedNames();
    std::string text = Document().objectNameText;
    if (!askObjects(names, text))
        return;
    Document().selectedObjectNames = names;
    ShowNames(names);
}

bool CFileSaveTypeDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The event type must be tested before the cast, since only key events are QKeyEvent objects.
    // The placeholder row cannot be deleted.
    if (watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && mode_ == SaveMode::SaveToEnd &&
        !placeholder_) {
        int row = list_->currentRow();
        if (row >= 0) {
            // The name is copied first because the next line destroys the item. takeItem() hands
            // the item over to the caller, hence the delete.
            std::string name = S(list_->item(row)->text());
            delete list_->takeItem(row);
            auto& selection = Document().selectedObjectNames;
            std::erase(selection, name);
            // Removing the last name brings back the placeholder, which again means the chain from
            // the page on display.
            if (list_->count() == 0)
                ShowNames({});
        }
        // The key is consumed even when no row is current.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CFileSaveTypeDlg::accept()
{
    choice_ = SaveChoice{};
    QString title, filter;
    std::string extension;
    if (redo_->isChecked()) {
        // Redo and Undo share kSaveSql; the third value alone tells them apart.
        choice_ = {kSaveSql, 0, true, {}};
        title = "Redo SQL Statements";
        extension = ".sql";
        filter = "SQL Statements(*.sql)|*.sql|";
    } else if (prn_->isChecked()) {
        choice_.outputKind = kSavePrn;
        title = "Spreadsheet text";
        extension = ".prn";
        filter = "Spreadsheet text(*.prn)|*.prn|";
    } else if (bcp_->isChecked()) {
        choice_.outputKind = kSaveBcp;
        title = "Bulkcopy text";
        extension = ".bcp";
        filter = "Bulkcopy text(*.bcp)|*.bcp|";
    } else {
        choice_ = {kSaveSql, 0, false, {}};
        title = "Undo SQL Statements";
        extension = ".sql";
        filter = "SQL Statements(*.sql)|*.sql|";
    }
    // The placeholder counts as 0 objects, so the question below comes up only for two or more
    // listed names. Save has no list of names and counts the document's selection instead.
    std::size_t objects = mode_ == SaveMode::SaveToEnd ? ListedNames().size()
                                                       : Document().selectedObjectNames.size();
    if (choice_.outputKind == kSaveBcp && objects > 1 &&
        CurrentUi().MessageBox("Are you sure you want to bulk copy\nmultiple objects?", "", MsgButtons::OkCancel,
                               MsgIcon::Question) != MsgAnswer::Ok)
        return;
    choice_.fileName = AskSaveFile(this, title + " as", filter + kAllFiles, extension);
    if (choice_.fileName.empty())
        return;
    // Stored only after a file was chosen, so cancelling the file choice leaves the selection
    // alone. With the placeholder the stored list is empty, which drops names chosen earlier for
    // other commands.
    if (mode_ == SaveMode::SaveToEnd)
        Document().selectedObjectNames = ListedNames();
    QDialog::accept();
}
