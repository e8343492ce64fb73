/*
 * Gathers the criteria, output and file of a transaction report into a ReportChoice. A click on a
 * criterion box runs CriterionClicked(), which asks through askUsers, askObjects or askTime, has
 * Validate() check that one answer and stores it with SetCriterion(). accept() then checks all
 * criteria together through Refusal() and fills choice_, asking for a file name unless the output
 * is the screen. Restore() puts back an earlier choice without asking or checking, and relies on
 * accept() for the check. The catalog view is held by reference and must outlive the dialog.
 */
#include "gui/report_dialogs.h"

#include "log/run_report.h"
#include "pages/page.h"
#include "gui/dialog_parts.h"
#include "gui/file_choice.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Both messages spell out the number 50, so they have to change along with this limit.
constexpr int kMaxUsers = 50;

}  // namespace

// ---- 117 Input User Name

CUserNameDlg::CUserNameDlg(const std::vector<std::string>& users, const std::string& text, QWidget* parent)
    : QDialog(parent)
{
    SetDialogId(this, 117);
    setWindowTitle("Input User Name");
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(Q(text));
    edit_->setObjectName("userEdit");
    list_ = new QListWidget;
    list_->setObjectName("userList");
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const std::string& u : users)
        list_->addItem(Q(u));
    connect(list_, &QListWidget::itemSelectionChanged, this, &CUserNameDlg::SelectionChanged);
    layout->addWidget(edit_);
    layout->addWidget(list_);
    layout->addWidget(MakeOkCancel(this));
}

std::string CUserNameDlg::Text() const
{
    return S(edit_->text());
}

// Rebuilds the edit text from the selection, replacing what was typed; deselecting the last user
// empties it. Above the limit the text keeps its former value while the rows stay selected, which
// is why accept() counts again.
void CUserNameDlg::SelectionChanged()
{
    QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.size() > kMaxUsers) {
        DialogMessage("Cannot select more than 50 Users");
        return;
    }
    QStringList names;
    // Walking the rows gives list order, whatever the order of the clicks: with rows ann, bob and
    // cy, picking cy and then ann gives "ann, cy".
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected())
            names << list_->item(i)->text();
    edit_->setText(names.join(", "));
}

void CUserNameDlg::accept()
{
    // Cleared before any check, so a refused OK or an empty text leaves no names from an earlier
    // try.
    names_.clear();
    int selected = 0;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected())
            ++selected;
    if (selected > kMaxUsers) {
        DialogMessage("Cannot select more than 50 Users");
        return;
    }
    std::string text = Text();
    // Tested before the selection is used: emptying the edit field drops the criterion even when
    // rows are still selected.
    if (text.empty()) {
        // Nothing to look for: the criterion goes away when the dialog closes.
        DialogMessage("Nothing selected");
        QDialog::accept();
        return;
    }
    // Typed text is taken as one name and not split, so "ann, bob" typed by hand is a single name.
    // With rows selected, the names come from the rows and the edit text is not parsed.
    if (selected == 0) {
        names_.push_back(text);
    } else {
        for (int i = 0; i < list_->count(); ++i)
            if (list_->item(i)->isSelected())
                names_.push_back(S(list_->item(i)->text()));
    }
    QDialog::accept();
}

// ---- 118 Enter Time

CTimeDlg::CTimeDlg(const QString& title, const std::string& text, QWidget* parent) : QDialog(parent)
{
    // The text is taken as typed; whether it is a time is decided in CReportDlg::Refusal().
    SetDialogId(this, 118);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(Q(text));
    edit_->setObjectName("timeEdit");
    edit_->setMinimumWidth(240);
    layout->addWidget(edit_);
    layout->addWidget(MakeOkCancel(this));
}

std::string CTimeDlg::Text() const
{
    return S(edit_->text());
}

// ---- 114 Report

CReportDlg::CReportDlg(ReportMode mode, const CatalogView& catalog, QWidget* parent)
    : QDialog(parent), mode_(mode), catalog_(catalog)
{
    SetDialogId(this, 114);
    setWindowTitle(mode == ReportMode::Data ? "Report - Data" : "Report - Syslogs");
    auto* layout = new QVBoxLayout(this);

    QList<QRadioButton*> kinds;
    layout->addWidget(
        RadioBox(this, "Transactions", {{"&Committed User Transactions", 1010}, {"&All Transactions", 1011}}, kinds));
    committed_ = kinds[0];
    all_ = kinds[1];

    auto* criteriaBox = new QGroupBox("Criteria");
    auto* grid = new QGridLayout(criteriaBox);
    // These three arrays are indexed by Criterion, whose last enumerator kCriteria gives their
    // size, 4. Row 2 is kStart: label "&Start Time", box 1002, text 1025. A new criterion needs an
    // entry in each array and a case in CriterionClicked() and Validate().
    const char* labels[kCriteria] = {"Use&r Name", "&Object Name", "&Start Time", "&End Time"};
    const int boxIds[kCriteria] = {1023, 1019, 1002, 1003};
    const int textIds[kCriteria] = {1018, 1024, 1025, 1026};
    for (int i = 0; i < kCriteria; ++i) {
        boxes_[i] = new QCheckBox(labels[i]);
        SetControlId(boxes_[i], boxIds[i]);
        texts_[i] = new QLabel;
        SetControlId(texts_[i], textIds[i]);
        texts_[i]->setMinimumWidth(240);
        texts_[i]->setFrameShape(QFrame::StyledPanel);
        grid->addWidget(boxes_[i], i, 0);
        grid->addWidget(texts_[i], i, 1);
        // Uses clicked, which setChecked() does not emit, so SetCriterion() can set a box without
        // opening its sub-dialog. The index is captured by value because the loop variable is gone
        // when the click comes.
        connect(boxes_[i], &QCheckBox::clicked, this, [this, i] { CriterionClicked(i); });
    }
    layout->addWidget(criteriaBox);

    auto* outputRow = new QHBoxLayout;
    QList<QRadioButton*> where, as;
    outputRow->addWidget(RadioBox(this, "Output", {{"Scree&n", 1012}, {"&File", 1009}}, where));
    outputRow->addWidget(RadioBox(this, "File Type", {{"&Undo SQL", 1013}, {"Re&do SQL", 1014}, {"Re&port", 1028}}, as));
    screen_ = where[0];
    file_ = where[1];
    undo_ = as[0];
    redo_ = as[1];
    report_ = as[2];
    layout->addLayout(outputRow);
    layout->addWidget(MakeOkCancel(this));

    // These too fire on clicks only, which is why Restore() calls the two handlers itself.
    connect(screen_, &QRadioButton::clicked, this, &CReportDlg::ScreenChosen);
    connect(file_, &QRadioButton::clicked, this, &CReportDlg::FileChosen);

    if (mode == ReportMode::Data) {
        committed_->setChecked(true);
        file_->setChecked(true);
        undo_->setChecked(true);
    } else {
        // The Syslogs report is fixed to all transactions in report form; only screen or file and
        // the criteria remain open.
        all_->setChecked(true);
        screen_->setChecked(true);
        report_->setChecked(true);
        committed_->setEnabled(false);
        undo_->setEnabled(false);
        redo_->setEnabled(false);
    }

    // True with an empty text differs from false: the first turns the criterion off in
    // CriterionClicked(), the second is Cancel and leaves it as it was.
    askUsers = [this](const std::string& start, std::vector<std::string>& names, std::string& text) {
        CUserNameDlg dialog(catalog_.users, start, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        names = dialog.Names();
        text = names.empty() ? std::string() : dialog.Text();
        return true;
    };
    askObjects = [this](std::vector<std::string>& names, std::string& text) {
        return CObjNameDlg::Ask(catalog_.objects, this, names, text);
    };
    askTime = [this](const QString& title, const std::string& start, std::string& text) {
        CTimeDlg dialog(title, start, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        text = dialog.Text();
        return true;
    };
}

// Unchecks a radio button of an exclusive group, which the group itself refuses.
void CReportDlg::Check(QRadioButton* button, bool on)
{
    QButtonGroup* group = button->group();
    // An exclusive QButtonGroup keeps its checked button checked, so exclusivity is lifted just
    // for the unchecking. The group may then have no button checked until the caller checks
    // another.
    if (!on && group)
        group->setExclusive(false);
    button->setChecked(on);
    if (!on && group)
        group->setExclusive(true);
}

// The screen shows reports only, so both SQL types are disabled and Report is checked last,
// filling the group left empty by the two unchecks.
void CReportDlg::ScreenChosen()
{
    undo_->setEnabled(false);
    redo_->setEnabled(false);
    Check(undo_, false);
    Check(redo_, false);
    Check(report_, true);
}

// In Data mode a click on File enables the SQL types and goes back to Undo, whatever type was set
// before. In Syslogs mode they stay disabled and Report is kept.
void CReportDlg::FileChosen()
{
    if (mode_ == ReportMode::Data) {
        undo_->setEnabled(true);
        redo_->setEnabled(true);
        Check(undo_, true);
    } else {
        Check(report_, true);
    }
    Check(redo_, false);
}

void CReportDlg::CriterionClicked(int which)
{
    QCheckBox* box = boxes_[which];
    // The box has already toggled when clicked arrives, so its earlier state is the opposite of
    // the present one.
    bool before = !box->isChecked();
    std::string previousText = S(texts_[which]->text());
    // A click on a checked box opens its sub-dialog with the old value for editing, rather than
    // just switching the criterion off. To switch it off, the user empties the text and presses
    // OK.
    std::string start = before ? previousText : std::string();
    std::vector<std::string> names;
    std::string text = start;
    bool ok = false;
    switch (which) {
    case kUsers:
        ok = askUsers(start, names, text);
        break;
    case kObjects:
        // The object dialog takes the names as well as the text, so a checked criterion passes in
        // its stored list.
        names = before ? objects_ : std::vector<std::string>();
        ok = askObjects(names, text);
        break;
    case kStart:
        ok = askTime("Start Time", start, text);
        break;
    case kEnd:
        ok = askTime("End Time", start, text);
        break;
    }
    // Cancel has to undo the toggle that Qt made before this handler ran.
    if (!ok) {
        box->setChecked(before);
        texts_[which]->setText(Q(previousText));
        return;
    }
    // The empty text is tested first, so Validate() gets given values only. A refused answer
    // clears the criterion, its earlier value included.
    if (text.empty() || !Validate(which, names, text)) {
        SetCriterion(which, false, "", {});
        return;
    }
    SetCriterion(which, true, text, names);
    // Moves on to the next control after a criterion is set, except after End Time, the last one.
    if (which != kEnd)
        focusNextChild();
}

// The criteria check of RunReport and the report tool, over the catalog view's lookups.
std::string CReportDlg::Refusal(const CriteriaTexts& texts) const
{
    // Adapts the catalog view's functions to the form ValidateCriteria() takes. Each function is
    // tested before its call, since calling an empty std::function throws; one that is not set
    // counts as name not found or time not readable. The result is the message to show, and an
    // empty string means the criteria are accepted.
    CriteriaLookups lookups;
    lookups.isUser = [this](const std::string& name) { return catalog_.findUser && catalog_.findUser(name); };
    // The object dialog offers user tables only.
    lookups.objectKind = [this](const std::string& name) {
        return catalog_.findObject && catalog_.findObject(name) ? ObjectKind::UserTable : ObjectKind::None;
    };
    lookups.readTime = [this](const std::string& text, dblib::DateTime& value) {
        DateValue date;
        // The text must pass isDateText before convertDate is tried, and value is written only
        // when both succeed.
        if (!catalog_.isDateText || !catalog_.isDateText(text) || !catalog_.convertDate ||
            !catalog_.convertDate(text, date))
            return false;
        value.days = date.days;
        value.ticks = date.time;
        return true;
    };
    return ValidateCriteria(texts, lookups);
}

// Fills in just the criterion that was clicked, so it is judged alone; how the criteria fit
// together is left to the full check in accept(). Shows the refusal itself, so the caller only
// needs the result.
bool CReportDlg::Validate(int which, const std::vector<std::string>& names, const std::string& text)
{
    CriteriaTexts texts;
    switch (which) {
    case kUsers: texts.userNames = names; break;
    case kObjects: texts.objectNames = names; break;
    case kStart: texts.startTime = text; break;
    default: texts.endTime = text; break;  // (an empty text leaves the criterion before this)
    }
    std::string refusal = Refusal(texts);
    // The dialog names its whole field for a user that is not known, as it was typed
    // or chosen.
    if (!refusal.empty() && which == kUsers)
        refusal = text + " isn't a valid User Name";
    if (!refusal.empty())
        DialogMessage(refusal);
    return refusal.empty();
}

// Keeps the box, the label and the stored names in step; turning a criterion off means passing an
// empty text and no names. For the two times the label is the only store, and accept() reads them
// back from it.
void CReportDlg::SetCriterion(int which, bool on, const std::string& text, const std::vector<std::string>& names)
{
    boxes_[which]->setChecked(on);
    texts_[which]->setText(Q(text));
    if (which == kUsers)
        users_ = names;
    else if (which == kObjects)
        objects_ = names;
}

void CReportDlg::Restore(const ReportChoice& earlier)
{
    // Skipped for Syslogs, where Committed is disabled and All must stay checked.
    if (mode_ == ReportMode::Data) {
        committed_->setChecked(earlier.transactionKind == 0);
        all_->setChecked(earlier.transactionKind != 0);
    }
    if (earlier.output == ReportOutput::Screen) {
        screen_->setChecked(true);
        ScreenChosen();
    } else {
        file_->setChecked(true);
        // Must run before the type is restored, because it resets the type to Undo. For an earlier
        // Redo, the calls below then uncheck Undo, check Redo and leave Report unchecked.
        FileChosen();
        if (mode_ == ReportMode::Data) {
            Check(undo_, earlier.output == ReportOutput::UndoSqlFile);
            Check(redo_, earlier.output == ReportOutput::RedoSqlFile);
            Check(report_, earlier.output == ReportOutput::ReportFile);
        }
    }
    // A criterion counts as on when its names or its time are not empty.
    SetCriterion(kUsers, !earlier.userNames.empty(), earlier.userNamesText, earlier.userNames);
    SetCriterion(kObjects, !earlier.objectNames.empty(), earlier.objectNamesText, earlier.objectNames);
    SetCriterion(kStart, !earlier.startTime.empty(), earlier.startTime, {});
    SetCriterion(kEnd, !earlier.endTime.empty(), earlier.endTime, {});
}

// Reads choice_, which accept() fills, so the text describes the choice confirmed with OK and not
// the present state of the controls.
std::string CReportDlg::ProgressText() const
{
    if (!choice_.objectNamesText.empty())
        return choice_.objectNamesText;
    return choice_.transactionKind == 1 ? "All Transactions" : "Committed Transactions";
}

void CReportDlg::accept()
{
    std::string start = S(texts_[kStart]->text());
    std::string end = S(texts_[kEnd]->text());
    // An empty label means the criterion is off. It is passed as nullopt, so that it is not read
    // as a time.
    auto given = [](const std::string& time) { return time.empty() ? std::nullopt : std::optional(time); };
    // Each clicked answer was checked alone, and restored ones not at all, so the whole set is
    // checked here before choice_ is changed.
    if (const std::string refusal = Refusal({users_, objects_, given(start), given(end)}); !refusal.empty()) {
        DialogMessage(refusal);
        return;
    }
    // Starts afresh, so an OK whose file choice was cancelled leaves no output kind or redo flag
    // behind.
    choice_ = ReportChoice{};
    choice_.transactionKind = committed_->isChecked() ? 0 : 1;
    choice_.userNames = users_;
    choice_.objectNames = objects_;
    choice_.startTime = start;
    choice_.endTime = end;
    choice_.objectNamesText = S(texts_[kObjects]->text());
    choice_.userNamesText = S(texts_[kUsers]->text());
    choice_.redo = 0;
    // Screen output needs no file, so the dialog closes here with fileName as the reset left it.
    if (screen_->isChecked()) {
        choice_.output = ReportOutput::Screen;
        QDialog::accept();
        return;
    }
    if (redo_->isChecked()) {
        choice_.output = ReportOutput::RedoSqlFile;
        choice_.redo = 1;
    } else if (report_->isChecked()) {
        choice_.output = ReportOutput::ReportFile;
    } else {
        choice_.output = ReportOutput::UndoSqlFile;
    }
    bool report = choice_.output == ReportOutput::ReportFile;
    QString filter = report ? "Audit Report(*.rpt)|*.rpt|" : "Sql Statements(*.sql)|*.sql|";
    filter += "All Files(*.*)|*.*||";
    // The title depends on the page on display, not on mode_. Away from the syslogs object it
    // reads "Redo transaction as" for Redo and "Recover transaction as" for Undo and Report alike.
    QString title = CurrentPage().objid() == kSyslogsObjectId
                        ? QString("Save report as")
                        : QString(choice_.redo ? "Redo " : "Recover ") + "transaction as";
    choice_.fileName = AskSaveFile(this, title, filter, report ? ".rpt" : ".sql");
    // An empty name keeps the dialog open with its entries, so that another output can be chosen.
    if (choice_.fileName.empty())
        return;
    QDialog::accept();
}
