// The shell's dialogs: go-to-page prefill and checks, preferences from the profile,
// login, log file browsing, status window and About box.
#include "gui_support.h"

#include "gui/file_choice.h"
#include "gui/shell_dialogs.h"
#include "base/profile.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <cstdint>
#include <limits>

// These dialogs are built and worked directly, most of them with show() and a click, never with
// exec(). Several tests also go through state shared by the whole program, namely the profile, the
// preferences in memory and the shared block, so they count on init() and cleanup() to keep one
// test's values from the next.
class ShellDialogsTest : public QObject {
    Q_OBJECT
    ScriptedUi ui;

private slots:
    void init() { FreshState(ui); }
    void cleanup() { EndState(); }

    void goToPagePrefillIsCleaned_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("brackets and blanks") << "( 123 )" << "123";
        QTest::newRow("listing pair") << "1234," << "1234";
        // The comma becomes a blank, not nothing: dropping it would join two numbers into 1234.
        // The brackets at the ends go, leaving "12 34", which the check on OK refuses until the
        // user picks one number.
        QTest::newRow("comma inside") << "(12,34)" << "12 34";
        QTest::newRow("only punctuation") << "( , )" << "";
        QTest::newRow("untouched") << "77" << "77";
        QTest::newRow("empty") << "" << "";
    }
    void goToPagePrefillIsCleaned()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        CGoToPageDlg dialog(given.toStdString());
        QCOMPARE(Control<QLineEdit>(&dialog, 1005)->text(), shown);
        QCOMPARE(dialog.objectName(), QString("dlg109"));
        QCOMPARE(dialog.windowTitle(), QString("Go To Page"));
    }

    void goToPageChecksTheEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("page");
        QTest::newRow("number") << "123" << true << "" << qint64(123);
        QTest::newRow("zero") << "0" << true << "" << qint64(0);
        // The page of a refused row is only a filler; the test compares it for accepted entries
        // alone.
        QTest::newRow("letter") << "12a" << false << "The page number must be numeric, please re-try." << qint64(0);
        QTest::newRow("blank inside") << "12 34" << false << "The page number must be numeric, please re-try." << qint64(0);
        // The sign counts as a character that isn't a digit, so a negative page number never gets
        // through.
        QTest::newRow("minus") << "-5" << false << "The page number must be numeric, please re-try." << qint64(0);
        QTest::newRow("empty") << "" << false << "No page number entered, please re-try." << qint64(0);
        // A number too large for 32 bits is accepted without a message and held at 2147483647
        // instead of wrapping round. The next row enters exactly that limit.
        QTest::newRow("saturates") << "99999999999999" << true << ""
                                   << qint64(std::numeric_limits<int32_t>::max());
        QTest::newRow("largest") << "2147483647" << true << "" << qint64(2147483647);
    }
    void goToPageChecksTheEntry()
    {
        QFETCH(QString, entry);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QFETCH(qint64, page);
        CGoToPageDlg dialog("");
        Control<QLineEdit>(&dialog, 1005)->setText(entry);
        dialog.show();
        Click(&dialog, 1);
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        // A refused entry leaves the dialog open for another try.
        QCOMPARE(dialog.isVisible(), !accepted);
        if (accepted) {
            QVERIFY(ui.messages.empty());
            // QCOMPARE wants the same type on both sides, hence the cast to the column's qint64.
            QCOMPARE(qint64(dialog.PageNumber()), page);
        } else {
            QCOMPARE(int(ui.messages.size()), 1);
            QCOMPARE(QString::fromStdString(ui.messages[0].text), message);
            QCOMPARE(QString::fromStdString(ui.messages[0].caption), QString("Page number error"));
        }
    }

    void preferencesFollowTheProfileNotTheFlags()
    {
        Profile& profile = CurrentProfile();
        // Profile and memory hold opposite values for both settings, so the state of the boxes
        // shows which of the two the dialog read.
        profile.WriteInt("Preferences", "EndLog", 1);
        profile.WriteInt("Preferences", "FilterLog", 0);
        Preferences().startAtEnd = 0;  // the flags in memory disagree
        Preferences().filteredView = 1;
        CPrefsDlg dialog;
        auto* endLog = Control<QCheckBox>(&dialog, 1035);
        auto* filter = Control<QCheckBox>(&dialog, 1036);
        QVERIFY(endLog->isChecked());
        QVERIFY(!filter->isChecked());
        QCOMPARE(endLog->text(), QString("&Start at End of the log"));
        QCOMPARE(filter->text(), QString("&View filtered log"));

        // Both boxes are turned over, so each value found in the profile afterwards must have been
        // written by OK.
        endLog->setChecked(false);
        filter->setChecked(true);
        dialog.show();
        Click(&dialog, 1);
        // The default of -1 tells a missing key from a stored 0.
        QCOMPARE(profile.GetInt("Preferences", "EndLog", -1), 0);
        QCOMPARE(profile.GetInt("Preferences", "FilterLog", -1), 1);
        QCOMPARE(Preferences().startAtEnd, 0);
        QCOMPARE(Preferences().filteredView, 1);
    }

    void preferencesCancelChangesNothing()
    {
        CPrefsDlg dialog;
        Control<QCheckBox>(&dialog, 1035)->setChecked(true);
        dialog.show();
        Click(&dialog, 2);
        // Still -1, so Cancel didn't even create the key, although the box had been checked.
        QCOMPARE(CurrentProfile().GetInt("Preferences", "EndLog", -1), -1);
        QCOMPARE(Preferences().startAtEnd, 0);
    }

    void loginReadsBackAndFocusesThePassword()
    {
        CLoginDlg dialog;
        QCOMPARE(dialog.windowTitle(), QString("KELVORIN Tessarok - Login"));
        // The order is server, database, login, password, as the getters below confirm. The
        // password is left empty and then typed into its edit, where Password() finds it.
        dialog.SetValues("demo", "sales", "sa", "");
        Control<QLineEdit>(&dialog, 1001)->setText("secret");
        QCOMPARE(Control<QLineEdit>(&dialog, 1001)->echoMode(), QLineEdit::Password);
        dialog.show();
        // Without an active window focusWidget() returns null, so the dialog is activated and
        // waited for before the focus is checked.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(QApplication::focusWidget(), Control<QWidget>(&dialog, 1001));
        QCOMPARE(dialog.Server(), std::string("demo"));
        QCOMPARE(dialog.Database(), std::string("sales"));
        QCOMPARE(dialog.Login(), std::string("sa"));
        QCOMPARE(dialog.Password(), std::string("secret"));
    }

    void logFileBrowseAsksForLogDumps()
    {
        FileRequest asked;
        // Stands in for the system's file dialog: it keeps the request for the checks below and
        // answers with a fixed path, so no real dialog opens.
        SetFileChooser([&](QWidget*, const FileRequest& r) {
            asked = r;
            return QString("/data/dumps/sales.log");
        });
        CLogFileDlg dialog("old.log");
        QCOMPARE(Control<QLineEdit>(&dialog, 1009)->text(), QString("old.log"));
        Click(&dialog, 3);
        QCOMPARE(asked.title, QString("Log Dumps"));
        QVERIFY(!asked.save);
        QCOMPARE(QtFilter(asked.filter), QString("Log files(*.log);;All files (*.*)"));
        QCOMPARE(dialog.FileName(), std::string("/data/dumps/sales.log"));

        // An empty path is how the chooser reports Cancel, and it must leave the name from the
        // first browse in place, not clear the field.
        SetFileChooser([](QWidget*, const FileRequest&) { return QString(); });  // Cancel
        Click(&dialog, 3);
        QCOMPARE(dialog.FileName(), std::string("/data/dumps/sales.log"));
    }

    void statusWindowEndsTheSameWayThreeWays_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("OK") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }
    void statusWindowEndsTheSameWayThreeWays()
    {
        QFETCH(int, how);
        QWidget parent;
        // The window deletes itself after closing. QPointer turns null when that happens, where a
        // plain pointer would dangle.
        QPointer<CStatusWnd> window = new CStatusWnd(&parent);
        int closed = 0;
        QObject::connect(window, &CStatusWnd::closed, [&] { ++closed; });
        window->SetText("line one\r\nline two\r\n");
        // Each \r\n pair must come out as one line break; a pair taken as two would show blank
        // lines between the texts.
        QCOMPARE(Control<QPlainTextEdit>(window, 1001)->toPlainText(), QString("line one\nline two\n"));
        QVERIFY(Control<QPlainTextEdit>(window, 1001)->isReadOnly());
        window->show();
        if (how == 0)
            Click(window, 1);
        else if (how == 1)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->close();
        // Exactly one signal for each way out: a button or key that closes the window must not
        // report it a second time.
        QCOMPARE(closed, 1);
        // Deletion may come only when the event loop runs, so QTRY_VERIFY keeps processing events
        // until the pointer is null or the time is up.
        QTRY_VERIFY(window.isNull());  // destroyed after its window is gone
    }

    void aboutShowsTheVersions()
    {
        // Set before the dialog is built, because the label is read without the dialog ever being
        // shown.
        SharedBlock().clientLibraryVersion = "freetds v1.3.17";
        CAboutDlg dialog;
        QCOMPARE(dialog.windowTitle(), QString("About Tessarok"));
        // The program's version is spelled out here, so a new version number has to be changed in
        // this line too.
        QCOMPARE(Control<QLabel>(&dialog, 1027)->text(), QString("Tessarok Version 2.0.2"));
        QCOMPARE(Control<QLabel>(&dialog, 1014)->text(), QString("freetds v1.3.17"));
    }
};

QTEST_MAIN(ShellDialogsTest)
#include "shell_dialogs_test.moc"
