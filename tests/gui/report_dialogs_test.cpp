// The Report dialog: radio-button rules by mode, the criterion boxes with their
// sub-dialogs and checks, the time order, the output file's name and title; the user
// name dialog's limits.
#include "gui_support.h"

#include "gui/report_dialogs.h"
#include "gui/file_choice.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <set>

namespace {

// Days and 300ths of a second for "M/D/YYYY hh:mm[:ss]", computed here with the civil
// calendar, independently of the client library.
bool ParseTestDate(const std::string& text, DateValue& out)
{
    // The time parts start at 0 because they may be missing. Month, day and year have no default,
    // so they must not be read until the count below shows that all three were found.
    int m, d, y, hh = 0, mm = 0, ss = 0;
    // sscanf returns the number of fields read: "1/2/1997 10:00" gives 5 and leaves ss at 0, "13
    // o'clock" gives 1 and "yesterday" gives 0, so the last two are rejected.
    int n = std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &m, &d, &y, &hh, &mm, &ss);
    if (n < 3)
        return false;
    auto days = [](int yy, int mo, int dd) {  // days from civil, 1970 based
        // January and February count as months of the previous year, which puts the leap day at
        // the end of the counted year.
        yy -= mo <= 2;
        // Division truncates toward zero, so negative years are shifted by 399 first to round down
        // to the right 400-year era.
        int era = (yy >= 0 ? yy : yy - 399) / 400;
        int yoe = yy - era * 400;
        // Months are numbered from March = 0, and (153 * month + 2) / 5 gives the days before that
        // month. January is month 10, giving 306, so January 2 becomes day 307 of its year.
        int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    };
    // Subtracting the two counts moves the base from 1970 to 1900, so 1/1/1900 is day 0. For
    // 1/2/1997 this is 9863 - (-25567) = 35430.
    out.days = days(y, m, d) - days(1900, 1, 1);
    // 10:00 is 36000 seconds, or 10800000 units, and 10:00:01 is 300 units more. The last second
    // of a day gives 25919700, which fits an int.
    out.time = ((hh * 60 + mm) * 60 + ss) * 300;
    return true;
}

CatalogView TestCatalog()
{
    CatalogView c;
    c.users = {"sa", "bob", "alice"};
    c.objects = {{"dbo", "orders", true}, {"dbo", "customers", true}};
    std::set<std::string> users(c.users.begin(), c.users.end());
    // The set is captured by value because the lambda outlives this function's locals. Lookup is
    // exact, so "SA" does not match "sa".
    c.findUser = [users](const std::string& n) { return users.count(n) > 0; };
    // An object is found with or without its owner, so "customers" and "dbo.customers" both pass.
    c.findObject = [](const std::string& n) {
        return n == "orders" || n == "dbo.orders" || n == "customers" || n == "dbo.customers";
    };
    // Texts of 45 characters or more are refused before parsing. What passes here is also accepted
    // by convertDate, since both use the same parser.
    c.isDateText = [](const std::string& t) {
        DateValue v;
        return t.size() < 45 && ParseTestDate(t, v);
    };
    c.convertDate = ParseTestDate;
    return c;
}

QRadioButton* R(QWidget* d, int id) { return Control<QRadioButton>(d, id); }

}  // namespace

// Each CReportDlg gets the small catalog above, and its sub-dialogs are replaced through askUsers,
// askObjects and askTime. After the clicks, the tests compare the controls, the recorded messages
// and Choice(). Choosing Screen (1012) keeps the file chooser out of tests that are about
// something else.
class ReportDialogsTest : public QObject {
    Q_OBJECT
    ScriptedUi ui;
    // Rebuilt for each test. As a member it outlives the dialogs, which are locals of the test
    // methods.
    CatalogView catalog;

    // Answers every sub-dialog from these.
    struct Script {
        // The defaults play a user who presses OK with an empty field; reclickingABox() returns to
        // them for its last step.
        bool ok = true;
        std::vector<std::string> names;
        std::string text;
        // Runs the other way from the fields above: it records the text the dialog handed to the
        // sub-dialog.
        std::string startSeen;
    };

private slots:
    void init()
    {
        FreshState(ui);
        catalog = TestCatalog();
        // The last argument is the page's object id. With 5 the page counts as data; outputFile()
        // passes 8 for a log page, which changes the file dialog's title.
        PutCurrentPage(300, 301, 299, 5);  // a data page on display
    }
    void cleanup() { EndState(); }

    void openingStateByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<QList<int>>("disabled");
        // The first list names the checked radio buttons, one for each of the three choices: 1010
        // or 1011, 1012 or 1009, and one of 1013, 1014 and 1028.
        QTest::newRow("Data") << 0 << "Report - Data" << QList<int>{1010, 1009, 1013} << QList<int>{};
        QTest::newRow("Syslogs") << 1 << "Report - Syslogs" << QList<int>{1011, 1012, 1028}
                                 << QList<int>{1010, 1013, 1014};
    }
    void openingStateByMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, title);
        QFETCH(QList<int>, checked);
        QFETCH(QList<int>, disabled);
        CReportDlg dialog(ReportMode(mode), catalog);
        QCOMPARE(dialog.windowTitle(), title);
        // Going through all seven ids also catches a button that is checked or disabled without
        // being listed in the row.
        for (int id : {1010, 1011, 1012, 1009, 1013, 1014, 1028}) {
            QCOMPARE(R(&dialog, id)->isChecked(), checked.contains(id));
            QCOMPARE(R(&dialog, id)->isEnabled(), !disabled.contains(id));
        }
    }

    void screenAndFileSwitchTheFileTypes()
    {
        CReportDlg data(ReportMode::Data, catalog);
        // A choice other than the default is set first. This shows that Screen clears it and that
        // File later returns to undo (1013) instead of restoring redo.
        R(&data, 1014)->setChecked(true);
        // click() emits clicked() as a user's click does, while setChecked() does not, so the
        // dialog sees the change whichever signal it listens to.
        R(&data, 1012)->click();  // Screen
        QVERIFY(!R(&data, 1013)->isEnabled() && !R(&data, 1014)->isEnabled());
        QVERIFY(!R(&data, 1013)->isChecked() && !R(&data, 1014)->isChecked());
        QVERIFY(R(&data, 1028)->isChecked());
        R(&data, 1009)->click();  // File
        QVERIFY(R(&data, 1013)->isEnabled() && R(&data, 1014)->isEnabled());
        QVERIFY(R(&data, 1013)->isChecked());
        QVERIFY(!R(&data, 1014)->isChecked() && !R(&data, 1028)->isChecked());

        // A Syslogs report stays a report: File checks Report and no SQL is possible.
        CReportDlg syslogs(ReportMode::Syslogs, catalog);
        R(&syslogs, 1009)->click();
        QVERIFY(R(&syslogs, 1028)->isChecked());
        QVERIFY(!R(&syslogs, 1013)->isEnabled() && !R(&syslogs, 1014)->isEnabled());
        QString title;
        SetFileChooser([&](QWidget*, const FileRequest& r) {
            title = r.title;
            // The folder does not exist, so no file there can trigger the question about
            // replacing; the dialog still has to append ".rpt".
            return QString("/nonexistent-dir/syslogs");
        });
        syslogs.show();
        Click(&syslogs, 1);
        QCOMPARE(syslogs.Choice().output, ReportOutput::ReportFile);
        QCOMPARE(syslogs.Choice().fileName, std::string("/nonexistent-dir/syslogs.rpt"));
        QCOMPARE(syslogs.Choice().transactionKind, 1);
    }

    void criterionBoxes_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("label");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");  // empty: valid
        QTest::newRow("users") << 1023 << 1018 << QStringList{"sa", "bob"} << "sa, bob" << "";
        // The user message quotes the whole text, including the valid "sa", whereas the object
        // message further down names just the unknown entry, "dbo.ghost".
        QTest::newRow("unknown user") << 1023 << 1018 << QStringList{"sa", "eve"} << "sa, eve"
                                      << "sa, eve isn't a valid User Name";
        QTest::newRow("user case matters") << 1023 << 1018 << QStringList{"SA"} << "SA" << "SA isn't a valid User Name";
        QTest::newRow("objects") << 1019 << 1024 << QStringList{"dbo.orders", "customers"}
                                 << "dbo.orders, customers" << "";
        QTest::newRow("unknown object") << 1019 << 1024 << QStringList{"dbo.orders", "dbo.ghost"}
                                        << "dbo.orders, dbo.ghost" << "dbo.ghost isn't a valid Object Name";
        // The time rows leave names empty because askTime hands back text alone.
        QTest::newRow("start") << 1002 << 1025 << QStringList{} << "1/2/1997 10:00" << "";
        QTest::newRow("bad start") << 1002 << 1025 << QStringList{} << "yesterday" << "yesterday isn't a valid Time";
        QTest::newRow("bad end") << 1003 << 1026 << QStringList{} << "13 o'clock" << "13 o'clock isn't a valid Time";
    }
    void criterionBoxes()
    {
        QFETCH(int, box);
        QFETCH(int, label);
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QFETCH(QString, message);
        CReportDlg dialog(ReportMode::Data, catalog);
        std::vector<std::string> given;
        for (const QString& n : names)
            given.push_back(n.toStdString());
        // All three sub-dialogs are scripted in each row; the box clicked below decides which one
        // is called. They capture by reference, so the locals they use must live until the dialog
        // is done.
        dialog.askUsers = [&](const std::string&, std::vector<std::string>& n, std::string& t) {
            n = given;
            t = text.toStdString();
            return true;
        };
        dialog.askObjects = [&](std::vector<std::string>& n, std::string& t) {
            n = given;
            t = text.toStdString();
            return true;
        };
        dialog.askTime = [&](const QString&, const std::string&, std::string& t) {
            t = text.toStdString();
            return true;
        };
        Control<QCheckBox>(&dialog, box)->click();
        bool valid = message.isEmpty();
        // A rejected entry must leave the box unchecked and the label empty, as if the criterion
        // had never been chosen.
        QCOMPARE(Control<QCheckBox>(&dialog, box)->isChecked(), valid);
        QCOMPARE(Control<QLabel>(&dialog, label)->text(), valid ? text : QString());
        QCOMPARE(MessageTexts(ui), valid ? QStringList{} : QStringList{message});

        R(&dialog, 1012)->click();  // to the screen: OK closes at once
        dialog.show();
        Click(&dialog, 1);
        const ReportChoice& c = dialog.Choice();
        // After a rejected entry the choice must hold no names at all; valid ones such as "sa" in
        // "sa, eve" are dropped as well.
        std::vector<std::string> expectedNames = valid ? given : std::vector<std::string>{};
        if (box == 1023)
            QCOMPARE(c.userNames, expectedNames);
        if (box == 1019) {
            QCOMPARE(c.objectNames, expectedNames);
            // The progress text is the object text when there is one and "Committed Transactions"
            // otherwise.
            QCOMPARE(QString::fromStdString(dialog.ProgressText()), valid ? text : QString("Committed Transactions"));
        }
        if (box == 1002)
            QCOMPARE(QString::fromStdString(c.startTime), valid ? text : QString());
    }

    void reclickingABox()
    {
        CReportDlg dialog(ReportMode::Data, catalog);
        Script s;
        // The script is captured by reference, so changing s between clicks changes what the next
        // sub-dialog answers.
        dialog.askUsers = [&](const std::string& start, std::vector<std::string>& n, std::string& t) {
            s.startSeen = start;
            n = s.names;
            t = s.text;
            return s.ok;
        };
        auto* box = Control<QCheckBox>(&dialog, 1023);
        auto* label = Control<QLabel>(&dialog, 1018);
        s.names = {"sa", "bob"};
        s.text = "sa, bob";
        box->click();
        QVERIFY(box->isChecked());
        QCOMPARE(s.startSeen, std::string());  // checking starts empty

        // Unchecking opens the sub-dialog with the text; Cancel puts everything back.
        s.ok = false;
        // Qt has already unchecked the box by the time clicked() arrives, so after Cancel the
        // dialog itself must check it again and keep the label.
        box->click();
        QCOMPARE(s.startSeen, std::string("sa, bob"));
        QVERIFY(box->isChecked());
        QCOMPARE(label->text(), QString("sa, bob"));

        // OK with an empty field removes the criterion: the report covers all users.
        s = Script{};
        box->click();
        QVERIFY(!box->isChecked());
        QCOMPARE(label->text(), QString());
        R(&dialog, 1012)->click();
        dialog.show();
        Click(&dialog, 1);
        // An empty list of names stands for no restriction by user.
        QVERIFY(dialog.Choice().userNames.empty());
    }

    void userNameDialog()
    {
        std::vector<std::string> users;
        // Sixty users, so that the limit of 50 can be exceeded.
        for (int i = 0; i < 60; ++i)
            users.push_back("user" + std::to_string(i));
        CUserNameDlg dialog(users, "");
        auto* list = dialog.findChild<QListWidget*>("userList");
        auto* edit = dialog.findChild<QLineEdit*>("userEdit");
        list->item(0)->setSelected(true);
        list->item(1)->setSelected(true);
        // The edit field follows the selection at once, with names joined by ", ".
        QCOMPARE(edit->text(), QString("user0, user1"));
        for (int i = 2; i < 50; ++i)
            list->item(i)->setSelected(true);
        QString fifty = edit->text();
        // Fifty names need 49 separators. Reaching exactly 50 must not raise a message.
        QCOMPARE(fifty.count(", "), 49);
        QVERIFY(ui.messages.empty());
        list->item(50)->setSelected(true);  // the 51st
        QCOMPARE(MessageTexts(ui), QStringList{"Cannot select more than 50 Users"});
        // The edit field keeps its fifty names, but the 51st list item remains selected, which is
        // why OK below is refused too.
        QCOMPARE(edit->text(), fifty);  // the previous text stays
        dialog.show();
        Click(&dialog, 1);
        QVERIFY(dialog.isVisible());
        // The count proves that OK raised a message of its own, in addition to the one from
        // selecting.
        QCOMPARE(ui.messages.size(), std::size_t(2));
        QCOMPARE(ui.messages[1].text, std::string("Cannot select more than 50 Users"));
        // Dropping the extra item brings the selection back to 50, and OK now accepts.
        list->item(50)->setSelected(false);
        Click(&dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Names().size(), std::size_t(50));
        // Names come in list order, so the last of the fifty is user49.
        QCOMPARE(dialog.Names()[49], std::string("user49"));
    }

    void userNameDialogTypedOrEmpty()
    {
        CUserNameDlg typed({"sa", "bob"}, "");
        // A name typed into the field counts without a selection in the list.
        typed.findChild<QLineEdit*>("userEdit")->setText("sa");
        typed.show();
        Click(&typed, 1);
        QCOMPARE(typed.Names(), std::vector<std::string>{"sa"});

        CUserNameDlg empty({"sa", "bob"}, "");
        empty.show();
        Click(&empty, 1);
        QCOMPARE(MessageTexts(ui), QStringList{"Nothing selected"});
        QVERIFY(empty.Names().empty());
    }

    void timeOrder_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("accepted");
        // The end must be strictly later than the start, so equal times are refused.
        QTest::newRow("same instant") << "1/2/1997 10:00" << "1/2/1997 10:00" << false;
        QTest::newRow("one second later") << "1/2/1997 10:00" << "1/2/1997 10:00:01" << true;
        // Comparing the hours alone would accept this row and refuse the next one. The days have
        // to decide first, and the time of day counts only when they are equal.
        QTest::newRow("earlier day later hour") << "1/2/1997 10:00" << "1/1/1997 23:00" << false;
        QTest::newRow("later day earlier hour") << "1/2/1997 10:00" << "1/3/1997 01:00" << true;
        // With one bound missing there is nothing to compare, so the dialog accepts.
        QTest::newRow("start only") << "1/2/1997 10:00" << "" << true;
        QTest::newRow("end only") << "" << "1/2/1997 10:00" << true;
        QTest::newRow("none") << "" << "" << true;
    }
    void timeOrder()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, accepted);
        CReportDlg dialog(ReportMode::Data, catalog);
        dialog.askTime = [&](const QString& title, const std::string&, std::string& t) {
            // One lambda serves both boxes and tells them apart by the sub-dialog's title.
            t = (title == "Start Time" ? start : end).toStdString();
            return true;
        };
        // An empty column leaves the box unclicked, so that bound is never set.
        if (!start.isEmpty())
            Control<QCheckBox>(&dialog, 1002)->click();
        if (!end.isEmpty())
            Control<QCheckBox>(&dialog, 1003)->click();
        R(&dialog, 1012)->click();
        dialog.show();
        Click(&dialog, 1);
        // A dialog that stayed open still has the result Rejected, so this comparison covers both
        // outcomes.
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(MessageTexts(ui),
                 accepted ? QStringList{} : QStringList{"End date/time must be greater than begin date/time"});
    }

    void outputFile_data()
    {
        QTest::addColumn<int>("type");  // 1013 undo, 1014 redo, 1028 report
        QTest::addColumn<int>("objid");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("redo");
        QTest::newRow("report gets .rpt") << 1028 << 5 << "audit" << "audit.rpt" << "Recover transaction as"
                                          << "Audit Report(*.rpt);;All Files(*.*)" << 0;
        QTest::newRow("own extension kept") << 1028 << 5 << "audit.txt" << "audit.txt" << "Recover transaction as"
                                            << "Audit Report(*.rpt);;All Files(*.*)" << 0;
        QTest::newRow("undo gets .sql") << 1013 << 5 << "undo" << "undo.sql" << "Recover transaction as"
                                        << "Sql Statements(*.sql);;All Files(*.*)" << 0;
        QTest::newRow("redo title") << 1014 << 5 << "redo" << "redo.sql" << "Redo transaction as"
                                    << "Sql Statements(*.sql);;All Files(*.*)" << 1;
        // On a log page the title is "Save report as" even with redo selected, while the redo
        // field is still 1.
        QTest::newRow("on a log page") << 1014 << 8 << "r" << "r.sql" << "Save report as"
                                       << "Sql Statements(*.sql);;All Files(*.*)" << 1;
        // The extension has to be looked for after the last slash. A search through the whole path
        // would find the dot in "v1.2" and leave "audit" without its ".rpt".
        QTest::newRow("dot in folder only") << 1028 << 5 << "v1.2/audit" << "v1.2/audit.rpt"
                                            << "Recover transaction as" << "Audit Report(*.rpt);;All Files(*.*)" << 0;
    }
    void outputFile()
    {
        QFETCH(int, type);
        QFETCH(int, objid);
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        QFETCH(int, redo);
        // Replaces the page set by init(). It comes before the dialog is built, so the object id
        // is in place whenever the dialog reads it.
        PutCurrentPage(300, 301, 299, objid);
        QTemporaryDir dir;
        FileRequest asked;
        SetFileChooser([&](QWidget*, const FileRequest& r) {
            asked = r;
            return dir.filePath(chosen);
        });
        CReportDlg dialog(ReportMode::Data, catalog);
        R(&dialog, type)->setChecked(true);
        dialog.show();
        Click(&dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The request must be for saving, not for opening a file.
        QVERIFY(asked.save);
        QCOMPARE(asked.title, title);
        QCOMPARE(QtFilter(asked.filter), filter);
        QCOMPARE(QString::fromStdString(dialog.Choice().fileName), dir.filePath(stored));
        QCOMPARE(dialog.Choice().redo, redo);
    }

    void existingFileAsksBeforeReplacing()
    {
        QTemporaryDir dir;
        // The temporary stream is destroyed at the end of this statement, so the file is closed
        // and on disk before the dialog looks for it.
        std::ofstream(dir.filePath("audit.rpt").toStdString()) << "old";
        // The chooser returns "audit", which does not exist. The dialog must therefore test for an
        // existing file after adding ".rpt", not before.
        SetFileChooser([&](QWidget*, const FileRequest&) { return dir.filePath("audit"); });
        CReportDlg dialog(ReportMode::Data, catalog);
        R(&dialog, 1028)->setChecked(true);
        dialog.show();
        ui.answers = {MsgAnswer::No};
        Click(&dialog, 1);
        QVERIFY(dialog.isVisible());
        // Answering No leaves no file name behind, so the next OK starts over with the chooser.
        QVERIFY(dialog.Choice().fileName.empty());
        QCOMPARE(MessageTexts(ui), QStringList{dir.filePath("audit.rpt") + " already exists.\nDo you want to replace it?"});
        QCOMPARE(ui.messages[0].buttons, MsgButtons::YesNo);
        ui.answers = {MsgAnswer::Yes};
        Click(&dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(QString::fromStdString(dialog.Choice().fileName), dir.filePath("audit.rpt"));

        SetFileChooser([](QWidget*, const FileRequest&) { return QString(); });  // Cancel
        CReportDlg again(ReportMode::Data, catalog);
        again.show();
        Click(&again, 1);
        // Cancelling the chooser keeps the dialog open, just as answering No does.
        QVERIFY(again.isVisible());
    }
};

QTEST_MAIN(ReportDialogsTest)
#include "report_dialogs_test.moc"
