// The Recover and File Save Type dialogs: the entry checks,
// the output kinds with their file titles, filters and extensions, the bulk-copy
// question, and the object selection they share with the document.
#include "gui_support.h"

#include "gui/recover_dialogs.h"
#include "base/document.h"
#include "gui/file_choice.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

class RecoverDialogsTest : public QObject {
    Q_OBJECT
    ScriptedUi ui;
    // The tests name these objects with owner and name joined by a dot, so the first entry appears
    // as "dbo.orders".
    std::vector<CatalogEntry> objects{{"dbo", "orders", true}, {"dbo", "items", true}};
    QTemporaryDir dir;
    // Holds the last request the chooser received. An empty title is taken as proof that no file
    // dialog was opened, which works because init() resets this before each test and data row.
    FileRequest asked;

    void AnswerFiles(const QString& name)
    {
        // An empty name plays a cancelled file dialog by returning a null string. Otherwise the
        // path comes back without an extension unless the name has one, so an extension found
        // later in Choice() was added by the dialog. The name is captured by value because the
        // chooser runs after this method has returned.
        SetFileChooser([this, name](QWidget*, const FileRequest& r) {
            asked = r;
            return name.isEmpty() ? QString() : dir.filePath(name);
        });
    }

private slots:
    void init()
    {
        FreshState(ui);
        asked = FileRequest{};
    }
    void cleanup() { EndState(); }

    void recoverNeedsPageAndRow_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        QTest::newRow("no page") << "" << "3" << "Please enter a page number" << 1001;
        QTest::newRow("no row") << "2048" << "" << "Please enter a row number" << 1002;
        // With both fields empty only the page message may appear, which fixes the order: the page
        // is checked first, and the first failure ends the checks.
        QTest::newRow("neither") << "" << "" << "Please enter a page number" << 1001;
    }
    void recoverNeedsPageAndRow()
    {
        QFETCH(QString, page);
        QFETCH(QString, row);
        QFETCH(QString, message);
        QFETCH(int, focus);
        // The chooser would answer if asked, so a dialog that skipped its entry checks would fill
        // asked and be caught by the last line of the test.
        AnswerFiles("x");
        CRecoverDlg dialog(page.toStdString(), row.toStdString());
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus comparison below needs this wait.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        Click(&dialog, 1);
        QVERIFY(dialog.isVisible());
        // Comparing the whole list also fails on a second, unexpected message.
        QCOMPARE(MessageTexts(ui), QStringList{message});
        QCOMPARE(QApplication::focusWidget(), Control<QWidget>(&dialog, focus));
        QVERIFY(asked.title.isEmpty());  // no file dialog
    }

    void recoverOutputs_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("redo");
        // Button 0 means that no radio button is touched, so this row tests the default. The file
        // column is the expected result: the chooser answers "t" and the dialog has to make it
        // "t.sql".
        QTest::newRow("undo (default)") << 0 << "Save Undo SQL As" << "Sql Statements(*.sql);;All Files(*.*)"
                                        << "t.sql" << int(kSaveSql) << 0;
        // Undo and redo share the output kind kSaveSql and the filter; the title and the redo
        // field tell them apart.
        QTest::newRow("redo") << 1014 << "Save Redo SQL As" << "Sql Statements(*.sql);;All Files(*.*)" << "t.sql"
                              << int(kSaveSql) << 1;
        QTest::newRow("report") << 1028 << "Save Report As" << "Audit Report(*.rpt);;All Files(*.*)" << "t.rpt"
                                << int(kSaveReport) << 0;
    }
    void recoverOutputs()
    {
        QFETCH(int, button);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(int, redo);
        AnswerFiles("t");
        // The leading blanks and the leading zero are deliberate input: "  2048" must be read as
        // 2048 and " 05" as 5.
        CRecoverDlg dialog("  2048", " 05");
        QVERIFY(Control<QRadioButton>(&dialog, 1013)->isChecked());
        if (button)
            Control<QRadioButton>(&dialog, button)->setChecked(true);
        dialog.show();
        Click(&dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(asked.title, title);
        // The expected filters are written in Qt's form, with ";;" between entries, so the
        // request's own filter is converted before comparing.
        QCOMPARE(QtFilter(asked.filter), filter);
        const RecoverChoice& c = dialog.Choice();
        QCOMPARE(QString::fromStdString(c.fileName), dir.filePath(file));
        QCOMPARE(c.outputKind, kind);
        QCOMPARE(c.redo, redo);
        QCOMPARE(c.page, 2048);
        QCOMPARE(c.row, 5);
    }

    void recoverCancelledFileStaysOpen()
    {
        AnswerFiles("");
        CRecoverDlg dialog("1", "2");
        dialog.show();
        Click(&dialog, 1);
        // Cancelling the file dialog returns the user to the Recover dialog, and no file name may
        // be left in the choice.
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.Choice().fileName.empty());
    }

    void saveTypes_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("inserts");
        QTest::newRow("undo (default)") << 0 << "Undo SQL Statements as" << "SQL Statements(*.sql);;All Files(*.*)"
                                        << "d.sql" << int(kSaveSql) << false;
        // Here redo is reported through insertStatements, while the redo field stays 0 in each
        // row. The Recover dialog does it the other way, through redo.
        QTest::newRow("redo") << 1014 << "Redo SQL Statements as" << "SQL Statements(*.sql);;All Files(*.*)"
                              << "d.sql" << int(kSaveSql) << true;
        QTest::newRow("spreadsheet") << 1006 << "Spreadsheet text as" << "Spreadsheet text(*.prn);;All Files(*.*)"
                                     << "d.prn" << int(kSavePrn) << false;
        QTest::newRow("bulk copy") << 1029 << "Bulkcopy text as" << "Bulkcopy text(*.bcp);;All Files(*.*)" << "d.bcp"
                                   << int(kSaveBcp) << false;
    }
    void saveTypes()
    {
        QFETCH(int, button);
        QFETCH(QString, title);
        QFETCH(QString, filter);
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(bool, inserts);
        AnswerFiles("d");
        CFileSaveTypeDlg dialog(SaveMode::SaveToEnd, objects);
        // The default is checked before a button is touched; the row with button 0 relies on it.
        QVERIFY(Control<QRadioButton>(&dialog, 1009)->isChecked());
        if (button)
            Control<QRadioButton>(&dialog, button)->setChecked(true);
        dialog.show();
        Click(&dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(asked.title, title);
        QCOMPARE(QtFilter(asked.filter), filter);
        QCOMPARE(QString::fromStdString(dialog.Choice().fileName), dir.filePath(file));
        QCOMPARE(dialog.Choice().outputKind, kind);
        QCOMPARE(dialog.Choice().insertStatements, inserts);
        QCOMPARE(dialog.Choice().redo, 0);
    }

    void bulkCopyOfSeveralObjectsAsks()
    {
        AnswerFiles("two");
        CFileSaveTypeDlg dialog(SaveMode::SaveToEnd, objects);
        // Stands in for the object selection sub-dialog: it fills the names by reference, and
        // returning true means OK.
        dialog.askObjects = [](std::vector<std::string>& names, std::string&) {
            names = {"dbo.orders", "dbo.items"};
            return true;
        };
        Click(&dialog, 4);  // Select
        Control<QRadioButton>(&dialog, 1029)->setChecked(true);
        dialog.show();
        // The answer must be queued before the click, because the question is raised and answered
        // while the click is being handled.
        ui.answers = {MsgAnswer::Cancel};
        Click(&dialog, 1);
        QVERIFY(dialog.isVisible());
        QCOMPARE(MessageTexts(ui), QStringList{"Are you sure you want to bulk copy\nmultiple objects?"});
        QCOMPARE(ui.messages[0].buttons, MsgButtons::OkCancel);
        // The question comes before the file chooser, so after Cancel no file may have been asked
        // for.
        QVERIFY(asked.title.isEmpty());
        // The same dialog is confirmed again. This time Ok lets it go on to the chooser, whose
        // "two" becomes "two.bcp".
        ui.answers = {MsgAnswer::Ok};
        Click(&dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(QString::fromStdString(dialog.Choice().fileName), dir.filePath("two.bcp"));
    }

    // Save lists the object of the page on display, not a name chosen earlier for View >
    // Object; the two dialogs have titles of their own.
    void saveModeShowsThePagesObjectAndWarnsAboutSeveral()
    {
        // Two names left over from an earlier command. Save must keep them out of its list, warn
        // because there are several, and leave them as they are for other commands.
        Document().selectedObjectNames = {"dbo.orders", "dbo.items"};
        Document().objectNameText = "dbo.orders, dbo.items";
        // The last two arguments are the object and number of the page on display. In Save mode
        // the list shows the bare name; Save to End adds "(from page 620)".
        CFileSaveTypeDlg dialog(SaveMode::Save, objects, nullptr, "dbo.items", 620);
        QCOMPARE(dialog.windowTitle(), QString("File Save Type - Save"));
        QCOMPARE(CFileSaveTypeDlg(SaveMode::SaveToEnd, objects).windowTitle(), QString("File Save Type - Save to End"));
        auto* list = Control<QListWidget>(&dialog, 1034);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("dbo.items"));
        // Save is tied to the current page's object, so Select is disabled.
        QVERIFY(!Control<QPushButton>(&dialog, 4)->isEnabled());
        // Must be set up before exec(), which blocks in its own event loop until the dialog is
        // closed; without the reject() the test would hang there.
        WhenModal([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
        dialog.exec();
        QCOMPARE(MessageTexts(ui), QStringList{"Save only saves the current page of the current object.\n"
                                               "Use Save to end if you would like to save multiple objects"});
        QCOMPARE(Document().selectedObjectNames, (std::vector<std::string>{"dbo.orders", "dbo.items"}));
    }

    // Save to End starts from the page on display (its object named), whatever was
    // chosen for other commands before; Select replaces it, Delete of the last name
    // brings it back.
    void saveToEndStartsFromThePageOnDisplay()
    {
        // If this old name survived, the command would go on with dbo.orders although the list
        // showed dbo.items. An accepted dialog must therefore leave the selection empty.
        Document().selectedObjectNames = {"dbo.orders"};  // View > Object, earlier
        AnswerFiles("chain");
        CFileSaveTypeDlg dialog(SaveMode::SaveToEnd, objects, nullptr, "dbo.items", 620);
        auto* list = Control<QListWidget>(&dialog, 1034);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("dbo.items (from page 620)"));
        dialog.show();
        Click(&dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(Document().selectedObjectNames.empty());  // the chain of the page on display
    }

    void saveToEndListSelectAndDelete()
    {
        // No page object is passed, so the list falls back to the "current page" entry.
        CFileSaveTypeDlg dialog(SaveMode::SaveToEnd, objects);
        auto* list = Control<QListWidget>(&dialog, 1034);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("current page"));
        QVERIFY(Control<QPushButton>(&dialog, 4)->isEnabled());

        // This starts out empty, so its check alone would pass even if the lambda never ran; the
        // two rows in the list afterwards prove the call.
        std::vector<std::string> offered;
        dialog.askObjects = [&](std::vector<std::string>& names, std::string&) {
            offered = names;
            names = {"dbo.orders", "dbo.items"};
            return true;
        };
        Click(&dialog, 4);
        QVERIFY(offered.empty());  // "current page" is no object
        QCOMPARE(list->count(), 2);
        // The selection reaches the shared document as soon as Select returns, before OK is
        // clicked.
        QCOMPARE(Document().selectedObjectNames, (std::vector<std::string>{"dbo.orders", "dbo.items"}));

        dialog.show();
        // Deleting row 0 removes dbo.orders and leaves dbo.items. The second Delete comes without
        // a new setCurrentRow(), so the remaining name must be deletable without being picked
        // again.
        list->setCurrentRow(0);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("dbo.items"));
        QCOMPARE(Document().selectedObjectNames, std::vector<std::string>{"dbo.items"});
        QTest::keyClick(list, Qt::Key_Delete);
        // Deleting the last name brings the placeholder back, and the document's selection becomes
        // empty with it.
        QCOMPARE(list->item(0)->text(), QString("current page"));
        QVERIFY(Document().selectedObjectNames.empty());
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. Since the Q_OBJECT
// class is defined in this .cpp, the moc output has to be included after it.
QTEST_MAIN(RecoverDialogsTest)
#include "recover_dialogs_test.moc"
