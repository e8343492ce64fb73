// The main frame: its command table, toolbar and panes; busy bits and the Exit item
// around long commands; the page panes; double-clicks that prefill the go-to-page
// dialog; the status window; the header pane's history.
#include "gui_support.h"

#include "pages/dump_file.h"
#include "base/document.h"
#include "gui/main_frame.h"
#include "gui/progress_windows.h"
#include "gui/qt_ui.h"
#include "gui/shell_dialogs.h"
#include "gui/splash_window.h"
#include "gui/startup.h"
#include "base/profile.h"
#include "base/progress.h"
#include "base/status_panes.h"
#include "pages/page_panes.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>

namespace {

// A fixed catalog for the dialogs, independent of the program's lists and of the client library.
// Any text counts as a date, and convertDate reports success without writing to its DateValue, so
// cases that use this catalog must not depend on a converted date.
CatalogView SmallCatalog()
{
    CatalogView c;
    c.databases = {"master", "sales"};
    c.objects = {{"dbo", "orders", true}};
    c.users = {"sa"};
    c.findUser = [](const std::string& n) { return n == "sa"; };
    c.findObject = [](const std::string& n) { return n == "orders" || n == "dbo.orders"; };
    c.isDateText = [](const std::string&) { return true; };
    c.convertDate = [](const std::string&, DateValue&) { return true; };
    return c;
}

// Double-clicks the word that starts at the first occurrence of text in the pane.
void DoubleClickOn(CPaneView* pane, const QString& text)
{
    int at = pane->toPlainText().indexOf(text);
    QVERIFY(at >= 0);
    // One position past the start puts the point inside the word and not on its left edge, where
    // the click could hit the blank before it. cursorRect() answers in viewport coordinates, which
    // is why the click goes to the viewport and not to the pane.
    QTextCursor c(pane->document());
    c.setPosition(at + 1);
    QPoint p = pane->cursorRect(c).center();
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, p);
}

// Returns the text with its padding, so callers that compare page numbers trim it first.
QString Pane(CMainFrame& f, int i)
{
    return f.Pane(i)->text();
}

}  // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
    ScriptedUi scripted;
    // Must outlive the frame attached to it, hence declared first and reset last in cleanup().
    std::unique_ptr<QtUi> ui;
    std::unique_ptr<CMainFrame> frame;

    // Each case calls this itself, because the commands are handed over at construction: a case
    // first fills the CoreCommands it needs, and what it leaves empty stays unwired. The fixed
    // size and the wait for exposure give the splitter and the panes a real layout before anything
    // is measured or clicked.
    void Make(CoreCommands core)
    {
        frame = std::make_unique<CMainFrame>(std::move(core), false);
        ui->AttachFrame(frame.get());
        frame->resize(900, 600);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }

private slots:
    void init()
    {
        FreshState(scripted);
        ui = std::make_unique<QtUi>();
        // FreshState() has installed the scripted Ui; the Qt one replaces it here, so these cases
        // meet real windows and answer them through WhenModal().
        SetUi(ui.get());
    }
    void cleanup()
    {
        // Uninstalled first, so that the program holds no pointer to the Ui while it and the frame
        // are being destroyed.
        SetUi(nullptr);
        frame.reset();
        ui.reset();
    }

    void toolbarHasFourteenSlotsInOrder()
    {
        Make({});
        auto* bar = frame->findChild<QToolBar*>("toolbar");
        QStringList entries;
        for (QAction* a : bar->actions())
            entries << (a->isSeparator() ? QString("|") : a->objectName());
        // Ten commands and four separators make the fourteen slots. A command's object name is
        // "cmd" followed by its id, so the list checks the order and the ids together.
        QCOMPARE(entries, (QStringList{"cmd57603", "|", "cmd57635", "cmd57634", "cmd57637", "|", "cmd57607", "|",
                                     "cmd32777", "cmd32779", "cmd32778", "cmd32780", "|", "cmd57666"}));
        for (QAction* a : bar->actions())
            if (!a->isSeparator())
                QVERIFY2(!a->icon().isNull(), qPrintable(a->objectName()));
    }

    // The texts are compared to the letter, doubled blanks included. An empty keys column means
    // that the item has no shortcut, and several shortcuts are joined with a comma in the order in
    // which the action holds them.
    void menuTextsPromptsAndKeys_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("keys");
        QTest::newRow("save to end") << 32782 << "Save to &End ..."
                                     << "Save all pages from here through the end of the page chain" << "";
        QTest::newRow("save") << 57603 << "S&ave ..." << "Save the active document" << "Ctrl+S";
        QTest::newRow("print") << 57607 << "&Print..." << "Print the current page" << "Ctrl+P";
        QTest::newRow("exit") << 57665 << "E&xit" << "Quit Tessarok" << "";
        QTest::newRow("undo") << 57643 << "&Undo" << "Undo the last action" << "Ctrl+Z, Alt+Backspace";
        QTest::newRow("cut") << 57635 << "Cu&t" << "Cut the selection and put it on the Clipboard"
                             << "Ctrl+X, Shift+Del";
        QTest::newRow("object") << 32771 << "&Object ..." << "Find first page of  object by name" << "";
        QTest::newRow("next") << 32778 << "&Next page" << "Go to the next page" << "Ctrl+.";
        QTest::newRow("prev") << 32779 << "&Prev page" << "Go to the previous page" << "Ctrl+,";
        QTest::newRow("last") << 32780 << "&Last page" << "Go to the  last page" << "";
        QTest::newRow("status") << 32774 << "&Status" << "Popup a \"status\" window" << "";
        QTest::newRow("report data") << 32773 << "&Data" << "Generate list of data changes only" << "";
        QTest::newRow("hex dump") << 32783 << "Hex dump" << "hex dump of current page to ./page.bin (append)"
                                  << "Ctrl+Shift+D";
    }
    void menuTextsPromptsAndKeys()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QString, prompt);
        QFETCH(QString, keys);
        Make({});
        QAction* a = frame->Action(id);
        QVERIFY(a);
        QCOMPARE(a->text(), text);
        QCOMPARE(a->statusTip(), prompt);
        QStringList shortcuts;
        // toString() without an argument gives Qt's portable form, so the expected key names do
        // not change with the platform or the language.
        for (const QKeySequence& k : a->shortcuts())
            shortcuts << k.toString();
        QCOMPARE(shortcuts.join(", "), keys);
        // The prompt shows in pane 0 while the item is highlighted, then pane 0 returns.
        a->showStatusText(frame.get());
        QCOMPARE(Pane(*frame, 0), prompt);
        // An empty status tip is what Qt sends when the highlight leaves an item. Pane 0 must then
        // go back to its idle text and not turn blank.
        QStatusTipEvent leave("");
        QApplication::sendEvent(frame.get(), &leave);
        QCOMPARE(Pane(*frame, 0), QString("Ready"));
    }

    void layoutOfPanes()
    {
        Make({});
        QCOMPARE(frame->windowTitle(), QString("KELVORIN Tessarok"));
        QStringList initial;
        for (int i = 1; i < 6; ++i)
            initial << Pane(*frame, i);
        // These are the placeholders of a frame that has seen neither a connection nor a page.
        QCOMPARE(initial, (QStringList{"SERVERXXXXXXXXX", "DBNAMEXXXXXXXXX", "0000000", "0000000", "0000000"}));
        // The sizes can still be missing or zero right after the frame is shown. value(0) gives 0
        // for an empty list, where sizes()[0] would be out of range.
        QTRY_VERIFY(frame->Splitter()->sizes().value(0) > 0);
        QList<int> sizes = frame->Splitter()->sizes();
        int total = sizes[0] + sizes[1];
        // The header pane takes a third of the height or width that both panes share, with two
        // pixels of tolerance for rounding: of 890 pixels, 890 / 3 = 296 is wanted and 294 to 298
        // pass.
        QVERIFY2(qAbs(sizes[0] - total / 3) <= 2, qPrintable(QString("%1 of %2").arg(sizes[0]).arg(total)));
        QVERIFY(frame->HeaderView()->isReadOnly());
        QVERIFY(frame->TextView()->isReadOnly());
    }

    // With an empty CoreCommands, the commands that need the core must be grey, while those the
    // frame can carry out on its own, such as the status window (32774) and Exit (57665), stay
    // enabled.
    void unwiredCommandsAreDisabled()
    {
        Make({});
        for (int id : {32777, 32778, 32779, 32780, 32781, 32771, 32793, 32787, 32792, 32775, 57603, 32782, 32773,
                       32796, 32783, 32797, 32798, 32799})
            QVERIFY2(!frame->Action(id)->isEnabled(), qPrintable(QString::number(id)));
        for (int id : {32794, 32774, 57664, 57607, 57606, 57636, 57665})
            QVERIFY2(frame->Action(id)->isEnabled(), qPrintable(QString::number(id)));
    }

    void pagePanes_data()
    {
        QTest::addColumn<int>("thispage");
        QTest::addColumn<int>("nextpage");
        QTest::addColumn<int>("prevpage");
        QTest::addColumn<int>("objid");
        QTest::addColumn<QStringList>("panes");
        // Rows with object 99 are allocation pages. The one for page 512 has both links at 0 and
        // still expects 256 and 768, so reading its links would show up as BEG and END.
        QTest::newRow("allocation 0") << 0 << 1 << 0 << 99 << QStringList{"BEG", "0", "256"};
        QTest::newRow("allocation 512") << 512 << 0 << 0 << 99 << QStringList{"256", "512", "768"};
        QTest::newRow("data page at the end") << 300 << 0 << 299 << 5 << QStringList{"299", "300", "END"};
        QTest::newRow("data page at the start") << 301 << 302 << 0 << 5 << QStringList{"BEG", "301", "302"};
        QTest::newRow("log page") << 20 << 21 << 19 << 8 << QStringList{"19", "20", "21"};
    }
    void pagePanes()
    {
        QFETCH(int, thispage);
        QFETCH(int, nextpage);
        QFETCH(int, prevpage);
        QFETCH(int, objid);
        QFETCH(QStringList, panes);
        Make({});
        // The page is written straight into the buffer, so no image or connection is needed for
        // the panes to have something to show.
        PutCurrentPage(thispage, nextpage, prevpage, objid);
        // The case drives the pane functions itself, and the page's own kind picks the branch. For
        // page 0 the lower bound matters: 0 - 256 is raised to 0, which the pane shows as BEG and
        // not as a negative number.
        if (CurrentPage().IsAllocationPage()) {
            // An allocation page shows its neighbours 256 pages away.
            ShowPrevPagePane(std::max(thispage - 256, 0));
            ShowCurrentPagePane(thispage);
            ShowNextPagePane(thispage + 256);
        } else {
            ShowPageLinks();
        }
        QStringList shown{Pane(*frame, 3).trimmed(), Pane(*frame, 4).trimmed(), Pane(*frame, 5).trimmed()};
        QCOMPARE(shown, panes);
        // Here the padding itself is checked: page 300 must read as two blanks and 300. Page 0 is
        // left out.
        if (panes[1] != "0")
            QCOMPARE(Pane(*frame, 4), QString("%1").arg(thispage, 5));  // "%5ld"
    }

    // The core's command is replaced by a loop of page reads. While it runs, the same command is
    // clicked again and then Cancel is pressed. The second click must not enter the loop a second
    // time, and Cancel must make a read return 3.
    void secondFirstPageDoesNotStartWhileTheWalkRuns()
    {
        int entries = 0, readsAfterCancel = 0, result = -1;
        bool cancelled = false, windowShown = false;
        CoreCommands core;
        core.firstPage = [&] {
            ++entries;
            // Lives as long as the command. Its window and busy bit exist while the loop runs and
            // are gone once the lambda returns, which the checks after the trigger rely on.
            cProgressDialog progress(kBusyFirstPage, "", "Searching for start of page chain");
            CProgressDlg* window = ui->ProgressWindow(kBusyFirstPage);
            windowShown = window && window->Text() == "Searching for start of page chain";
            // The click goes to the toolbar's own button, the way a user would reach the command
            // during the walk, and not through the action.
            auto* button = qobject_cast<QToolButton*>(
                frame->findChild<QToolBar*>("toolbar")->widgetForAction(frame->Action(cmd::kFirstPage)));
            QTimer::singleShot(30, [button] { button->click(); });  // First page again, from the toolbar
            QTimer::singleShot(80, [&] {
                cancelled = true;
                Click(ui->ProgressWindow(kBusyFirstPage), 2);
            });
            QElapsedTimer clock;
            clock.start();
            // The loop does not run the event loop itself, so the two timers can fire only if
            // reading a page lets events through. The limit of 5 seconds turns a Cancel that has
            // no effect into a failed check and not into an endless loop.
            while (clock.elapsed() < 5000) {  // a walk: one page read after the other
                result = CurrentPage().ReadPage(nullptr, "sales", 1);
                if (result == 3)
                    break;
                if (cancelled)
                    ++readsAfterCancel;
            }
        };
        Make(core);
        frame->Action(cmd::kFirstPage)->trigger();
        QCOMPARE(entries, 1);
        QVERIFY(windowShown);
        QCOMPARE(result, 3);
        QCOMPARE(readsAfterCancel, 0);  // the read after the Cancel press stops the walk
        QVERIFY(!IsBusy(kBusyFirstPage));
        // A flag left standing would make the next walk stop at its first read.
        QVERIFY(!CancelFlag());
        QCOMPARE(Pane(*frame, 0), QString("Ready"));
        // In this second walk cancelled is still true from the first one, so readsAfterCancel
        // grows again. Its check therefore has to stand before this line.
        frame->Action(cmd::kFirstPage)->trigger();  // free again
        QCOMPARE(entries, 2);
    }

    void exitIsGreyAndClosingRefusedDuringAReport()
    {
        // Both start with the value that fails, so the case cannot pass if the report callback is
        // not called.
        bool exitDuring = true, visibleAfterClose = false;
        QString paneDuring, caption, text;
        ReportChoice got;
        CoreCommands core;
        core.catalog = SmallCatalog;
        // The state during the report can be seen only from inside the callback. It is stored and
        // checked later because the lambda returns a value, and QVERIFY and QCOMPARE leave a
        // function with a plain return.
        core.runReport = [&](ReportMode, const ReportChoice& choice) {
            got = choice;
            exitDuring = frame->Action(cmd::kExit)->isEnabled();
            paneDuring = Pane(*frame, 0);
            CProgressDlg* window = ui->ProgressWindow(kBusyReportData);
            caption = window ? window->windowTitle() : QString();
            text = window ? window->Text() : QString();
            // Closing while the report runs has to be refused. The same call near the end of this
            // case must succeed, which ties the refusal to the running report.
            frame->close();
            visibleAfterClose = frame->isVisible();
            return CommandOutcome{kDone, {}, false};
        };
        Make(core);
        // Answers the report dialog that the command opens before it calls runReport. The choices
        // made here come back in got and in the progress window's caption and text.
        WhenModal([](QWidget* d) {
            Control<QRadioButton>(d, 1011)->setChecked(true);
            Control<QRadioButton>(d, 1012)->click();
            Click(d, 1);
        });
        frame->Action(cmd::kReportData)->trigger();
        QVERIFY(!exitDuring);
        QCOMPARE(paneDuring, QString("Working"));
        QVERIFY(visibleAfterClose);
        QCOMPARE(caption, QString("Reporting on User Tables:"));
        QCOMPARE(text, QString("All Transactions"));
        QCOMPARE(got.output, ReportOutput::Screen);
        QCOMPARE(got.transactionKind, 1);
        QVERIFY(frame->Action(cmd::kExit)->isEnabled());
        QCOMPARE(Pane(*frame, 0), QString("Ready"));
        QVERIFY(!ui->ProgressWindow(kBusyReportData));
        frame->close();
        QVERIFY(!frame->isVisible());
    }

    void doubleClickPrefillsGoToPage_data()
    {
        QTest::addColumn<bool>("textPane");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("shown");  // empty: no dialog
        // The word picked by the double-click keeps its bracket and comma, "(1234,", and the
        // dialog must be prefilled with the number alone.
        QTest::newRow("listing pair in the text pane") << true << "BEGINXACT  (1234, 05)  sa\n" << "(1234," << "1234";
        QTest::newRow("page number in the header") << false << "  512 data page of orders\n" << "512" << "512";
        QTest::newRow("a word is no page") << true << "BEGINXACT  (1234, 05)\n" << "BEGINXACT" << "";
        QTest::newRow("zero is no page") << false << "    0 allocation\n" << "0" << "";
    }
    void doubleClickPrefillsGoToPage()
    {
        QFETCH(bool, textPane);
        QFETCH(QString, content);
        QFETCH(QString, word);
        QFETCH(QString, shown);
        QList<int32_t> pages;
        CoreCommands core;
        core.goToPage = [&](int32_t p) { pages << p; };
        Make(core);
        // The panes have different classes, so one side of each conditional is cast to their
        // common base; otherwise the expression would have no common type.
        CPaneView* pane = textPane ? static_cast<CPaneView*>(frame->TextView()) : frame->HeaderView();
        CPaneView* other = textPane ? static_cast<CPaneView*>(frame->HeaderView()) : frame->TextView();
        pane->setPlainText(content);
        other->setPlainText("some other text");
        // Gives the other pane a selection, so that the check below can tell whether the
        // double-click removed it.
        other->selectAll();
        QString prefill;
        bool opened = false;
        // When no dialog is expected, polling ends after 300 ms, inside the 400 ms wait further
        // down, so no poll is left over to catch a dialog of a later case.
        WhenModal(
            [&](QWidget* d) {
                opened = true;
                prefill = Control<QLineEdit>(d, 1005)->text();
                Click(d, 1);
            },
            shown.isEmpty() ? 300 : 5000);
        DoubleClickOn(pane, word);
        // Checked before the event loop runs again. The selection has to last until the dialog has
        // taken its prefill from it, and it is gone once the dialog has closed, as the last check
        // shows.
        QCOMPARE(pane->textCursor().selectedText(), word);
        QVERIFY(!other->textCursor().hasSelection());
        if (shown.isEmpty())
            QTest::qWait(400);
        else
            QTRY_VERIFY(opened);
        QCOMPARE(opened, !shown.isEmpty());
        if (opened) {
            QCOMPARE(prefill, shown);
            QCOMPARE(pages, QList<int32_t>{shown.toInt()});
            QVERIFY(!pane->textCursor().hasSelection());  // the prefill's selection is cleared
        }
    }

    void specificPageTakesTheSelectionWithoutAClick()
    {
        QList<int32_t> pages;
        CoreCommands core;
        core.goToPage = [&](int32_t p) { pages << p; };
        Make(core);
        frame->TextView()->setPlainText("next page 4242\nmore");
        QTextCursor c(frame->TextView()->document());
        // "next page " is 10 characters long, so positions 10 to 14 enclose 4242. Keeping the
        // anchor at 10 is what makes the second call select and not just move the cursor.
        c.setPosition(10);
        c.setPosition(14, QTextCursor::KeepAnchor);
        frame->TextView()->setTextCursor(c);
        QString prefill;
        WhenModal([&](QWidget* d) {
            prefill = Control<QLineEdit>(d, 1005)->text();
            Click(d, 1);
        });
        frame->Action(cmd::kSpecificPage)->trigger();
        QCOMPARE(prefill, QString("4242"));
        QCOMPARE(pages, QList<int32_t>{4242});
    }

    void statusWindowOpensOnceAndFollowsTheText()
    {
        Make({});
        // Set before the window exists, to show that it opens with the text collected so far. The
        // carriage return is dropped on the way into the window.
        Document().status = "first\r\n";
        QAction* item = frame->Action(cmd::kStatus);
        item->trigger();
        CStatusWnd* window = frame->StatusWindow();
        QVERIFY(window);
        QVERIFY(!item->isEnabled());
        QVERIFY(Document().statusWindowOpen);
        QCOMPARE(window->Text(), std::string("first\n"));
        // Goes round the disabled menu item, whose trigger() would do nothing, so the refusal is
        // tested in RunCommand() itself.
        frame->RunCommand(cmd::kStatus);  // refused while open
        QCOMPARE(frame->findChildren<CStatusWnd*>().size(), qsizetype(1));
        // The window is not told about the new text here; clearing and printing the status must
        // reach an open window by themselves.
        ClearStatus();
        PrintStatusRaw("second\n");
        QCOMPARE(window->Text(), std::string("second\n"));
        Click(window, 1);
        // Waits, since the item becomes free only once the closing has been dealt with. Opening
        // the window again at the end proves that no trace of the first one blocks it.
        QTRY_VERIFY(item->isEnabled());
        QVERIFY(!Document().statusWindowOpen);
        QVERIFY(!frame->StatusWindow());
        item->trigger();
        QVERIFY(frame->StatusWindow());
    }

    void headerKeepsItsHistoryAndShowsTheLastLines()
    {
        Make({});
        // Printing and showing in every round imitates forty pages displayed one after the other.
        // Each round must add its line and keep the earlier ones.
        for (int i = 1; i <= 40; ++i) {
            PrintHeader("%5d  data page %d\n", 1000 + i, i);
            ShowHeader();
        }
        CHdrVw* header = frame->HeaderView();
        QCOMPARE(header->document()->blockCount(), 41);  // 40 lines and the empty one after
        QCOMPARE(header->document()->findBlockByNumber(39).text(), QString(" 1040  data page 40"));
        int first = header->FirstVisibleLine();
        int visible = header->VisibleLines();
        QVERIFY(visible > 0 && visible < 40);
        // Block 39 is the fortieth line, counted from 0, and must lie in the visible range. With
        // 10 visible lines, for example, the first one has to be 30 or later, so the pane must
        // have scrolled to its end.
        QVERIFY2(first <= 39 && 39 < first + visible, qPrintable(QString("first %1 of %2").arg(first).arg(visible)));
        QVERIFY(first > 0);
    }

    void textPaneTabStopsFollowTheBody()
    {
        Make({});
        PrintTextRaw("a\tbb\tccc\n1\t2\t3\t4\t5\nx\ty\n");
        ShowText();
        QCOMPARE(frame->TextView()->document()->defaultTextOption().tabs().size(), 5);
        // Each stop lies the column's greatest width plus 2 behind the one before: 1 + 2 = 3, 3 +
        // 2 + 2 = 7, 7 + 3 + 2 = 12, then 15 and 18. The widths come from all rows, though the
        // first has three columns and the last two. Integer division leaves 3, 8, 15, 18 and 22.
        std::vector<int> stops = frame->TextView()->PrintTabStops();
        // widths 1, 2, 3, 1, 1: stops 5 x (3, 7, 12, 15, 18) dialog units, / 4 for printing
        QCOMPARE(stops, (std::vector<int>{15 / 4, 35 / 4, 60 / 4, 75 / 4, 90 / 4}));
        QCOMPARE(frame->TextView()->toPlainText(), QString("a\tbb\tccc\n1\t2\t3\t4\t5\nx\ty\n"));
    }

    // Two conditions must hold for a new display: the current page belongs to the log (object 8),
    // and the text pane is in mode 0, not showing a report. Each of the last two rows breaks one
    // of them.
    void preferencesRedisplayOnlyALogPage_data()
    {
        QTest::addColumn<int>("objid");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("displays");
        QTest::newRow("log page") << 8 << 0 << 1;
        QTest::newRow("data page") << 5 << 0 << 0;
        QTest::newRow("report on screen") << 8 << 1 << 0;
    }
    void preferencesRedisplayOnlyALogPage()
    {
        QFETCH(int, objid);
        QFETCH(int, mode);
        QFETCH(int, displays);
        int shown = 0;
        CoreCommands core;
        // Adds up the argument and does not count the calls, so the expected 1 also means that the
        // page is displayed with 1 passed.
        core.displayPage = [&](int read) { shown += read; };
        Make(core);
        PutCurrentPage(40, 41, 39, objid);
        SetTextPaneMode(mode);
        WhenModal([](QWidget* d) {
            Control<QCheckBox>(d, 1036)->setChecked(true);
            Click(d, 1);
        });
        frame->Action(cmd::kPreferences)->trigger();
        QCOMPARE(shown, displays);
        // The preference is stored in every row, whether or not the page is displayed again.
        QCOMPARE(Preferences().filteredView, 1);
    }

    void changeDatabaseRunsUnderItsBusyBit()
    {
        std::string asked;
        bool busy = false;
        int displayed = 0;
        CoreCommands core;
        core.catalog = SmallCatalog;
        core.displayPage = [&](int) { ++displayed; };
        // Plays the core's part: it writes the new name into the shared block, from which pane 2
        // is expected to be refreshed, and returns 1 for success. The busy bit is read here
        // because it is cleared again by the time the trigger returns.
        core.changeDatabase = [&](const std::string& name) {
            asked = name;
            busy = IsBusy(kBusyChangeDatabase);
            SharedBlock().database.Set(name);
            return 1;
        };
        Make(core);
        WhenModal([](QWidget* d) {
            auto* list = d->findChild<QListWidget*>("ctl1002");
            list->setCurrentRow(0);  // master, sorted first
            Click(d, 1);
        });
        frame->Action(cmd::kChangeDatabase)->trigger();
        QCOMPARE(asked, std::string("master"));
        QVERIFY(busy);
        QVERIFY(!IsBusy(kBusyChangeDatabase));
        QCOMPARE(Pane(*frame, 2), QString("master"));
        // A successful change displays a page of the new database, and does so once.
        QCOMPARE(displayed, 1);
    }

    void splashGoesAtTheFirstClickAndTheClickIsConsumed()
    {
        Make({});
        // A window of its own, unrelated to the splash, to show that a click anywhere in the
        // program removes the splash.
        QWidget target;
        auto* button = new QPushButton("press", &target);
        int pressed = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        CSplashWindow::ShowSplash();
        // QPointer turns null when the window is destroyed, so the case can watch the splash go
        // without touching a deleted object.
        QPointer<CSplashWindow> splash = CSplashWindow::Current();
        QVERIFY(splash);
        QVERIFY(splash->isVisible());
        CSplashWindow::ShowSplash();  // one at a time
        QCOMPARE(CSplashWindow::Current(), splash.data());
        QTest::mouseClick(button, Qt::LeftButton);
        // The first click is spent on removing the splash and must not reach the button. The
        // second one, after the splash has gone, must.
        QCOMPARE(pressed, 0);
        QTRY_VERIFY(splash.isNull());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(pressed, 1);
    }

    void splashGoesByItself()
    {
        CSplashWindow::ShowSplash();
        QPointer<CSplashWindow> splash = CSplashWindow::Current();
        QVERIFY(splash);
        // Half a second before its time is up the splash must still be there. The 2000 ms that
        // follow leave 1.5 seconds of slack for a slow machine.
        QTest::qWait(CSplashWindow::kShowMs - 500);
        QVERIFY(!splash.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 2000);
    }

    // The whole command line is compared, case included. A line that is neither of the two
    // switches empties the entry and does not keep the old vendor: "-vMS x" turns Sybase into an
    // empty text.
    void vendorSwitch_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("after");
        QTest::newRow("-vMS") << "" << "-vMS" << "Microsoft";
        QTest::newRow("-vSYB over Microsoft") << "Microsoft" << "-vSYB" << "Sybase";
        QTest::newRow("whole line compared") << "Sybase" << "-vMS x" << "";
        QTest::newRow("no switch empties it") << "Microsoft" << "" << "";
        QTest::newRow("case matters") << "" << "-vms" << "";
    }
    void vendorSwitch()
    {
        QFETCH(QString, before);
        QFETCH(QString, line);
        QFETCH(QString, after);
        CurrentProfile().WriteString("DBMS", "Vendor", before.toStdString());
        ApplyVendorSwitch(line.toStdString());
        // The fallback "?" differs from every expected value, so an entry that is missing cannot
        // pass for one that was emptied.
        QCOMPARE(QString::fromStdString(CurrentProfile().GetString("DBMS", "Vendor", "?")), after);
    }

    void readLogItemFollowsTheMode()
    {
        int toFile = 0, toServer = 0;
        std::string opened;
        CoreCommands core;
        // The callbacks set the mode as a finished command would, and the item's text has to
        // follow that flag. Without this, the second trigger would ask for a file again.
        core.readLogFromFile = [&](const std::string& name) {
            ++toFile;
            opened = name;
            LogFile().mode = true;
        };
        core.readLogFromServer = [&] {
            ++toServer;
            LogFile().mode = false;
        };
        Make(core);
        // The name of the last log in the profile is what the file dialog must offer, so accepting
        // it unchanged opens that file.
        CurrentProfile().WriteString("Dump", "Log", "/dumps/last.log");
        QAction* item = frame->Action(cmd::kReadLog);
        QCOMPARE(item->text(), QString("Read &Log from File"));
        QString prefill;
        WhenModal([&](QWidget* d) {
            prefill = Control<QLineEdit>(d, 1009)->text();
            Click(d, 1);
        });
        item->trigger();
        QCOMPARE(prefill, QString("/dumps/last.log"));
        QCOMPARE(opened, std::string("/dumps/last.log"));
        QCOMPARE(item->text(), QString("Read &Log from Server"));
        item->trigger();  // back to the server, no dialog
        QCOMPARE(toServer, 1);
        QCOMPARE(toFile, 1);
        QCOMPARE(item->text(), QString("Read &Log from File"));
    }

    void saveToEndIsOffOnALogPage()
    {
        CoreCommands core;
        core.catalog = SmallCatalog;
        // Saving is wired and a catalog is present, which leaves the kind of the current page as
        // the reason for the item being grey.
        core.saveToEnd = [](const SaveChoice&) { return CommandOutcome{}; };
        Make(core);
        PutCurrentPage(20, 21, 19, 8);
        // Writing into the page buffer tells the frame nothing, so the states are brought up to
        // date by hand after each page.
        frame->UpdateCommandStates();
        QVERIFY(!frame->Action(cmd::kSaveToEnd)->isEnabled());
        PutCurrentPage(300, 301, 299, 5);
        frame->UpdateCommandStates();
        QVERIFY(frame->Action(cmd::kSaveToEnd)->isEnabled());
    }

    void f6MovesBetweenThePanes()
    {
        Make({});
        // A widget has the focus in Qt's sense only while its window is active, so hasFocus()
        // would stay false without this and the wait below.
        QApplication::setActiveWindow(frame.get());
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        frame->TextView()->setFocus();
        QTest::keyClick(frame.get(), Qt::Key_F6);
        QTRY_VERIFY(frame->HeaderView()->hasFocus());
        QTest::keyClick(frame.get(), Qt::Key_F6, Qt::ShiftModifier);
        QTRY_VERIFY(frame->TextView()->hasFocus());
    }

    void findSelectsTheNextMatchInTheTextPane()
    {
        Make({});
        frame->TextView()->setPlainText("insert orders\ndelete orders\nupdate items\n");
        frame->Action(cmd::kFind)->trigger();
        // The dialog is modeless: the trigger returns while it is open, and the case can press its
        // button several times and look at the pane in between.
        auto* find = frame->findChild<QDialog*>("dlgFind");
        QVERIFY(find && find->isVisible());
        find->findChild<QLineEdit*>("findText")->setText("orders");
        auto* next = find->findChild<QPushButton*>("findNext");
        next->click();
        // "insert " is 7 characters long. The second line starts at 14, behind the 13 characters
        // and the line end of the first, so its match is at 14 + 7 = 21.
        QCOMPARE(frame->TextView()->textCursor().selectionStart(), 7);
        next->click();
        QCOMPARE(frame->TextView()->textCursor().selectionStart(), 21);
        QString message;
        // Set up before the third search, because the message box blocks that click until it is
        // accepted. The message also shows that the search does not start again from the top.
        WhenModal([&](QWidget* w) {
            message = static_cast<QMessageBox*>(w)->text();
            static_cast<QMessageBox*>(w)->accept();
        });
        next->click();  // no third match
        QCOMPARE(message, QString("Cannot find the string 'orders'."));
    }
};

QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
