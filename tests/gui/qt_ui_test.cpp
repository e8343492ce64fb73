// The windowed Ui: progress windows by busy bit with a working Cancel, the loading
// window of the dump scan, a quit request met while pumping, and message boxes.
#include "gui_support.h"

#include "gui/progress_windows.h"
#include "gui/qt_ui.h"
#include "base/progress.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Counts the quit requests that reach the application object.
class QuitCounter : public QObject {
public:
    // Goes up once for every Quit event the application object is handed, including one posted
    // again after it was held back.
    int seen = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt shows a filter on the application object the events of other objects too, so the
        // watched test keeps a Quit meant for another object out of the count.
        if (watched == qApp && event->type() == QEvent::Quit)
            ++seen;
        // False passes the event on: the counter observes the request without stopping it.
        return false;
    }
};

}  // namespace

class QtUiTest : public QObject {
    Q_OBJECT
    ScriptedUi scripted;
    std::unique_ptr<QtUi> ui;

private slots:
    void init()
    {
        FreshState(scripted);
        // Each test gets its own QtUi, so no window of one test is left for the next to find.
        ui = std::make_unique<QtUi>();
        SetUi(ui.get());
    }
    void cleanup()
    {
        // SetUi was given a bare pointer, so it is taken back before the object behind it is
        // destroyed.
        SetUi(nullptr);
        ui.reset();
    }

    void progressWindowCancelSetsTheFlagAndGoes()
    {
        // Held by pointer so that the test itself decides when the operation ends, with the reset
        // below.
        auto progress = std::make_unique<cProgressDialog>(kBusySaveToEnd, "", "Saving data to end");
        CProgressDlg* window = ui->ProgressWindow(kBusySaveToEnd);
        QVERIFY(window);
        QCOMPARE(window->objectName(), QString("dlg116"));
        QCOMPARE(window->windowTitle(), QString("Scanning Table"));
        QCOMPARE(Control<QLabel>(window, 1025)->text(), QString("Saving data to end"));
        progress->SetText("page 42");
        QCOMPARE(window->Text(), QString("page 42"));
        // Clear before the click, which proves that the click is what sets the flag.
        QVERIFY(!CancelFlag());
        Click(window, 2);
        QVERIFY(CancelFlag());
        QVERIFY(!ui->ProgressWindow(kBusySaveToEnd));
        QVERIFY(IsBusy(kBusySaveToEnd));  // the operation still owns its bit until it ends
        // Ending the operation frees the busy bit and also clears the cancel flag, so the cancel
        // does not carry over to the next operation.
        progress.reset();
        QVERIFY(!IsBusy(kBusySaveToEnd));
        QVERIFY(!CancelFlag());
    }

    void captionedProgressWindow()
    {
        cProgressDialog progress(kBusyReportSyslogs, "Reporting on System Tables:", "All Transactions");
        CProgressDlg* window = ui->ProgressWindow(kBusyReportSyslogs);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QString("Reporting on System Tables:"));
        QCOMPARE(window->Text(), QString("All Transactions"));
        // Close takes the window away while the object is still in scope; its destructor then runs
        // on an already closed progress.
        progress.Close();
        QVERIFY(!ui->ProgressWindow(kBusyReportSyslogs));
    }

    void loadingWindowCountsAndCancelStaysOpen()
    {
        ui->LoadingOpened(1234567);
        CLoadingDlg* window = ui->LoadingWindow();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QString("Loading Log File"));
        QCOMPARE(Control<QLabel>(window, 1046)->text(), QString("1234567"));
        QCOMPARE(Control<QLabel>(window, 1045)->text(), QString("0"));
        // The caller supplies the percentage along with the count: 617284 of 1234567 is just over
        // half, so 50.
        ui->LoadingStep(617284, 50);
        QCOMPARE(Control<QLabel>(window, 1045)->text(), QString("617284"));
        QCOMPARE(Control<QLabel>(window, 1047)->text(), QString("50"));
        QCOMPARE(Control<QProgressBar>(window, 1044)->value(), 50);
        ui->LoadingStep(617285, -1);  // percentage unchanged
        QCOMPARE(Control<QLabel>(window, 1047)->text(), QString("50"));
        // Unlike the progress window, this one only raises the flag on Cancel; it goes when
        // LoadingClosed is called.
        Click(window, 2);
        QVERIFY(CancelFlag());
        QVERIFY(ui->LoadingWindow());
        ui->LoadingClosed();
        QVERIFY(!ui->LoadingWindow());
    }

    void messageBoxAnswers_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("answer");
        // The enum values are cast because the columns are declared as int, and QFETCH must name
        // the same type.
        QTest::newRow("yes") << int(MsgButtons::YesNo) << int(QMessageBox::Yes) << int(MsgAnswer::Yes);
        QTest::newRow("no") << int(MsgButtons::YesNo) << int(QMessageBox::No) << int(MsgAnswer::No);
        QTest::newRow("cancel") << int(MsgButtons::OkCancel) << int(QMessageBox::Cancel) << int(MsgAnswer::Cancel);
        QTest::newRow("ok") << int(MsgButtons::Ok) << int(QMessageBox::Ok) << int(MsgAnswer::Ok);
    }
    void messageBoxAnswers()
    {
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(int, answer);
        QString title, text;
        // Set up before the box opens, since MessageBox does not return until a button is pressed.
        // The handler fills title and text through references, so both are ready for the checks
        // after the call.
        WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::StandardButton(press))->click();
        });
        MsgAnswer got = ui->MessageBox("Already at end", "", MsgButtons(buttons), MsgIcon::Question);
        QCOMPARE(int(got), answer);
        QCOMPARE(title, QString("KELVORIN Tessarok"));
        QCOMPARE(text, QString("Already at end"));
    }

    // Last: once the quit request has gone through, event loops end at once.
    void quitDuringALongOperationStopsItAndIsPostedAgain()
    {
        QuitCounter counter;
        qApp->installEventFilter(&counter);
        int reads = 0, result = 0;
        // A timer fires only when events are processed, and the loop below does not do that
        // itself, so the request can arrive only while ReadPage pumps. postEvent takes ownership
        // of the event.
        QTimer::singleShot(20, [] { QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); });
        QElapsedTimer clock;
        clock.start();
        // The five seconds bound the loop: if the quit never stops a read, the check of the result
        // fails instead of the test hanging.
        while (clock.elapsed() < 5000) {
            result = CurrentPage().ReadPage(nullptr, "sales", 1);
            ++reads;
            if (result == 3)
                break;
        }
        QCOMPARE(result, 3);
        QVERIFY(!ui->PumpMessages());  // still quitting
        // At least one, since a request may be seen again each time it is posted.
        QVERIFY(counter.seen >= 1);
        // Back in the main loop the request arrives again and is let through.
        int before = counter.seen;
        QCoreApplication::processEvents();
        QVERIFY(counter.seen > before);
        QVERIFY(ui->PumpMessages());
        qApp->removeEventFilter(&counter);
    }
};

// Qt Test runs the slots in the order they are declared, which is what keeps the quit test last; a
// new test belongs above it.
QTEST_MAIN(QtUiTest)
#include "qt_ui_test.moc"
