// The windowed program as a new user meets it, on a generated Sybase 11 image with a
// dump of its log, each case checked against the ground truth where it writes:
// the text pane's limit (a profile setting) and the question past it, which never
// covers the progress window; a refused login and a database that is not there; the
// panes and title that follow the page on display; what Save lists; the keys of the
// menu bar and the toolbar's tips; user mistakes as warnings, with the system's reason
// for a file, and the Report dialog kept when its file cannot be made; one command at
// a time, with the pages read counted; the status line after a file is written; the
// dialogs that remember; the read-only text pane.
#include "connected_frame.h"
#include "image_extents.h"
#include "window_watcher.h"

#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"
#include "e2e/recover/expected_saves.h"
#include "base/document.h"
#include "base/profile.h"
#include "base/progress.h"
#include "pages/dump_file.h"
#include "gui/file_choice.h"
#include "gui/startup.h"
#include "log/screen_output.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QRadioButton>
#include <QToolBar>

#include <filesystem>
#include <set>

using namespace report_e2e;
using nlohmann::json;

namespace {

QString LF(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return QString::fromStdString(out);
}

// The Report dialog's choice: screen or file, committed or all transactions.
std::function<void(QDialog*)> ReportTo(bool screen, bool all)
{
    return [screen, all](QDialog* d) {
        if (all)
            Control<QRadioButton>(d, 1011)->setChecked(true);
        Control<QRadioButton>(d, screen ? 1012 : 1009)->click();
        if (!screen)
            Control<QRadioButton>(d, 1028)->setChecked(true);  // a report file
        Click(d, 1);
    };
}

}  // namespace

class UserFlowsTest : public QObject {
    Q_OBJECT
    ScriptedUi scripted;
    std::unique_ptr<GeneratedImage> image;
    std::optional<ExpectedReport> expected;
    std::optional<ExpectedSaves> saves;
    std::unique_ptr<WatchedUi> ui;
    std::unique_ptr<CMainFrame> frame;
    WindowWatcher watcher;
    std::filesystem::path out;
    std::filesystem::path dump;

    void Show(int32_t n) { MakeStartupHooks().core.goToPage(n); }
    long LogPages() const { return static_cast<long>(image->truth["pages"]["log"].size()); }
    QString ServerName() const { return QString::fromStdString(image->image.filename().string()); }

private slots:
    void initTestCase()
    {
        image = std::make_unique<GeneratedImage>();
        dump = image->File("log.dmp");
        QVERIFY(Generate(*image, {"--seed", "31", "--transactions", "150", "--rows", "3-6", "--insind", "0", "--dump",
                                  dump.string()}));
        expected.emplace(image->truth);
        saves.emplace(image->truth, *expected);
        qApp->installEventFilter(&watcher);
    }
    void cleanupTestCase() { qApp->removeEventFilter(&watcher); }

    void init()
    {
        FreshState(scripted);
        watcher.Reset();
        out = image->File("written.out");
        std::filesystem::remove(out);
        SetFileChooser([this](QWidget*, const FileRequest&) { return QString::fromStdString(out.string()); });
        ui = std::make_unique<WatchedUi>();
        frame = OpenFrame(*ui, image->image.parent_path().string(), image->image.filename().string(), image->database,
                          "");
        QVERIFY(frame);
        frame->resize(1100, 800);
    }
    void cleanup()
    {
        SetFileChooser({});
        CloseFrame(frame, scripted);
        ui.reset();
        QCOMPARE(watcher.unexpected, QStringList{});
    }

    // A screen report several times the old 31767 characters fits the pane at the
    // default limit, whole and without a question; at the old limit (as a profile sets
    // it) the question comes, and it does not cover the progress window.
    void screenReportFitsThePane()
    {
        const std::string want = expected->Screen(Selection{});
        QVERIFY(want.size() > 3 * 31767);
        watcher.dialogs["dlg114"] = ReportTo(true, false);
        frame->Action(cmd::kReportData)->trigger();
        QCOMPARE(watcher.boxes, QStringList{});
        QVERIFY2(LF(frame->TextView()->toPlainText().toStdString()) == QString::fromStdString(want),
                 qPrintable(QString::fromStdString(
                     FirstDifference(LF(frame->TextView()->toPlainText().toStdString()).toStdString(), want))));

        CurrentProfile().WriteInt(profile_key::kDisplay, profile_key::kTextLimit, 31767);
        LoadPreferences();
        QCOMPARE(BodyLimit(), std::size_t(31767));
        watcher.Reset();
        watcher.answers = {QMessageBox::Cancel};
        bool clear = false;
        watcher.onBox = [&](QMessageBox* box) {
            CProgressDlg* progress = ui->ProgressWindow(kBusyReportData);
            QVERIFY(progress);
            clear = !box->frameGeometry().intersects(progress->frameGeometry());
        };
        watcher.dialogs["dlg114"] = ReportTo(true, false);
        frame->Action(cmd::kReportData)->trigger();
        QCOMPARE(watcher.boxes, QStringList{QString("KELVORIN Tessarok: ") + kScreenFullQuestion});
        QVERIFY(clear);
        QVERIFY(frame->TextView()->toPlainText().size() <= 31767);
    }

    // A server that does not exist gives the login dialog again with the reason; a
    // database that does not exist opens master and a message names both.
    void refusedLoginAsksAgain()
    {
        CloseFrame(frame, scripted);
        FreshState(scripted);
        qputenv("TESSAROK_IMAGE_PATH", QByteArray::fromStdString(image->image.parent_path().string()));
        CLoginDlg login;
        login.SetValues("nosuchserver", image->database, "sa", "");
        QString message, serverShown;
        watcher.dialogs["dlg104"] = [&](QDialog* d) {
            watcher.dialogs["dlg104"] = [&](QDialog* again) {
                message = again->findChild<QLabel*>("loginMessage")->text();
                serverShown = Control<QLineEdit>(again, 1003)->text();
                Control<QLineEdit>(again, 1003)->setText(ServerName());
                Control<QLineEdit>(again, 1002)->setText("nosuch");
                Click(again, 1);
            };
            Click(d, 1);
        };
        QCOMPARE(LoginAndConnect(MakeStartupHooks(), "", login), LoginResult::Connected);
        QCOMPARE(message, QString("Login to server failed."));
        QCOMPARE(serverShown, QString("nosuchserver"));
        QCOMPARE(SharedBlock().database.str(), std::string("master"));
        QVERIFY(std::any_of(scripted.messages.begin(), scripted.messages.end(), [&](const ScriptedUi::Message& m) {
            return m.text == DatabaseNotOpenedText("nosuch", "master", ServerName().toStdString()) &&
                   m.icon == MsgIcon::Warning;
        }));
        Shutdown();
        frame = OpenFrame(*ui, image->image.parent_path().string(), image->image.filename().string(),
                          image->database, "");
        QVERIFY(frame);
    }

    // After a report the panes, the title and the page the next move starts from are
    // those of the page that was on display.
    void panesAndTitleFollowThePageOnDisplay()
    {
        const std::vector<const json*> wide = saves->Pages("wide");
        QVERIFY(wide.size() > 3);
        const int32_t shown = wide[1]->at("page").get<int32_t>();
        Show(shown);
        const QString title = QString("%1: %2, page %3 - KELVORIN Tessarok")
                                  .arg(ServerName(), QString::fromStdString(image->database))
                                  .arg(shown);
        QCOMPARE(frame->windowTitle(), title);
        watcher.dialogs["dlg114"] = ReportTo(false, true);
        frame->Action(cmd::kReportData)->trigger();
        QVERIFY(std::filesystem::exists(out));
        QCOMPARE(SharedBlock().currentPage, shown);
        QCOMPARE(CurrentPage().thispage(), shown);
        QStringList panes{frame->Pane(3)->text().trimmed(), frame->Pane(4)->text().trimmed(),
                          frame->Pane(5)->text().trimmed()};
        QCOMPARE(panes, (QStringList{QString::number(wide[0]->at("page").get<int32_t>()), QString::number(shown),
                                     QString::number(wide[2]->at("page").get<int32_t>())}));
        QCOMPARE(frame->windowTitle(), title);
        frame->Action(cmd::kNextPage)->trigger();
        QCOMPARE(SharedBlock().currentPage, wide[2]->at("page").get<int32_t>());

        // In log-file mode the title names the dump file.
        watcher.dialogs["dlg125"] = [this](QDialog* d) {
            Control<QLineEdit>(d, 1009)->setText(QString::fromStdString(dump.string()));
            Click(d, 1);
        };
        frame->Action(cmd::kReadLog)->trigger();
        QVERIFY(LogFileMode());
        QVERIFY2(frame->windowTitle().startsWith("dump log.dmp: " + QString::fromStdString(image->database) + ", page "),
                 qPrintable(frame->windowTitle()));
    }

    // The written file's status line: what it holds, from the ground truth.
    void statusLineNamesTheFileAndWhatItHolds()
    {
        Selection all;
        all.all = true;
        const ExpectedReport::Chosen chosen = expected->Choose(all);
        std::size_t rows = 0;
        for (const auto* list : {&chosen.ended, &chosen.open})
            for (const json* x : *list)
                rows += (*x)["changes"].size();
        watcher.dialogs["dlg114"] = ReportTo(false, true);
        frame->Action(cmd::kReportData)->trigger();
        QCOMPARE(frame->Pane(0)->text(), QString("Wrote %1: %2 transactions, %3 rows as audit report")
                                             .arg(QString::fromStdString(out.string()))
                                             .arg(chosen.ended.size() + chosen.open.size())
                                             .arg(rows));
        QCOMPARE(Slurp(out), expected->ReportFile(all));

        // An index page has nothing to save: no dialog, a message that says so.
        const int32_t index = image->truth["pages"]["index"][0].get<int32_t>();
        Show(index);
        watcher.Reset();
        frame->Action(cmd::kSave)->trigger();
        QCOMPARE(watcher.boxes,
                 QStringList{QString("KELVORIN Tessarok: Page %1 holds no rows and no text: there is nothing on it to "
                                     "save.")
                                 .arg(index)});
    }

    // Save lists the table on display, not one chosen earlier with View > Object.
    void saveListsTheTableOnDisplay()
    {
        watcher.dialogs["dlg110"] = [](QDialog* d) {
            Control<QLineEdit>(d, 1030)->setText("dbo.alltypes");
            Click(d, 1);
        };
        frame->Action(cmd::kObject)->trigger();
        const int32_t wide = saves->Pages("wide")[0]->at("page").get<int32_t>();
        Show(wide);
        QStringList listed;
        QString title;
        auto look = [&](QDialog* d) {
            title = d->windowTitle();
            auto* list = Control<QListWidget>(d, 1034);
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text();
            d->reject();
        };
        watcher.dialogs["dlg112"] = look;
        frame->Action(cmd::kSave)->trigger();
        QCOMPARE(listed, QStringList{"dbo.wide"});
        QCOMPARE(title, QString("File Save Type - Save"));
        listed.clear();
        watcher.dialogs["dlg112"] = look;
        frame->UpdateCommandStates();
        frame->Action(cmd::kSaveToEnd)->trigger();
        QCOMPARE(listed, QStringList{QString("dbo.wide (from page %1)").arg(wide)});
        QCOMPARE(title, QString("File Save Type - Save to End"));
    }

    // One mnemonic per menu, F10 and Alt alone open the menu bar, the toolbar's
    // buttons tell what they do and their key, the menus show keys in Qt's form.
    void keys()
    {
        QMenuBar* bar = frame->menuBar();
        std::set<QChar> mnemonics;
        for (QAction* menu : bar->actions()) {
            const QString text = menu->text();
            const qsizetype amp = text.indexOf('&');
            QVERIFY2(amp >= 0, qPrintable(text));
            QVERIFY2(mnemonics.insert(text[amp + 1].toLower()).second, qPrintable("twice: " + text));
        }
        QVERIFY(mnemonics.count('p') && mnemonics.count('r'));  // Report, Recover

        QTest::keyClick(frame.get(), Qt::Key_F10);
        QTRY_VERIFY(bar->activeAction() == bar->actions().first());
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : frame.get(),
                        Qt::Key_Escape);
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : frame.get(),
                        Qt::Key_Escape);
        QTRY_VERIFY(!bar->activeAction());
        frame->TextView()->setFocus();
        QTest::keyPress(frame->TextView(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(frame->TextView(), Qt::Key_Alt);
        QTRY_VERIFY(bar->activeAction() != nullptr);
        QTest::keyClick(bar, Qt::Key_Escape);

        for (QAction* a : frame->findChild<QToolBar*>("toolbar")->actions()) {
            if (a->isSeparator())
                continue;
            QVERIFY2(!a->toolTip().isEmpty() && !a->toolTip().contains('&'), qPrintable(a->objectName()));
            if (!a->shortcuts().isEmpty())
                QVERIFY2(a->toolTip().endsWith("(" + a->shortcuts().first().toString(QKeySequence::NativeText) + ")"),
                         qPrintable(a->toolTip()));
        }
        QCOMPARE(frame->Action(cmd::kNextPage)->toolTip(), QString("Next page (Ctrl+.)"));
        for (int id : {cmd::kPrint, cmd::kNextPage, cmd::kPrevPage, cmd::kFind, cmd::kCopy})
            QVERIFY2(!frame->Action(id)->text().contains('\t') && !frame->Action(id)->text().contains("ctrl"),
                     qPrintable(frame->Action(id)->text()));
    }

    // A name the catalog does not hold is the user's mistake: a warning under the
    // program's name. A report file that cannot be made names the system's reason, and
    // the Report dialog comes back with its criteria.
    void userMistakesAndTheDialogThatComesBack()
    {
        watcher.dialogs["dlg110"] = [](QDialog* d) {
            Control<QLineEdit>(d, 1030)->setText("nosuch");
            Click(d, 1);
        };
        frame->Action(cmd::kObject)->trigger();
        QCOMPARE(watcher.boxes, QStringList{"KELVORIN Tessarok: I can't find nosuch\n"});

        watcher.Reset();
        out = image->File("no/such/folder/audit.rpt");
        bool keptAll = false, keptUser = false;
        QString userText;
        watcher.dialogs["dlg114"] = [&](QDialog* d) {
            QCheckBox* users = Control<QCheckBox>(d, 1023);
            auto* report = static_cast<CReportDlg*>(d);
            report->askUsers = [](const std::string&, std::vector<std::string>& names, std::string& text) {
                names = {"sa"};
                text = "sa";
                return true;
            };
            users->click();
            // The dialog again, after the message, with what was chosen.
            watcher.dialogs["dlg114"] = [&](QDialog* again) {
                keptAll = Control<QRadioButton>(again, 1011)->isChecked();
                keptUser = Control<QCheckBox>(again, 1023)->isChecked();
                userText = Control<QLabel>(again, 1018)->text();
                again->reject();
            };
            ReportTo(false, true)(d);
        };
        frame->Action(cmd::kReportData)->trigger();
        QCOMPARE(watcher.boxes, QStringList{QString("KELVORIN Tessarok: File %1 failed to open .               \n"
                                                    "No such file or directory\n")
                                                .arg(QString::fromStdString(out.string()))});
        QVERIFY(keptAll);
        QVERIFY(keptUser);
        QCOMPARE(userText, QString("sa"));
    }

    // While a report runs every command is off and none starts; the progress window
    // counts the pages read against the log's pages in use (the log and its OAM page);
    // afterwards everything is on again.
    void oneCommandAtATimeWithPagesCounted()
    {
        int pumps = 0;
        bool allOff = true;
        const int32_t before = SharedBlock().currentPage;
        QString count;
        const long inUse = LogPagesInUse(image->truth);
        ui->onPump = [&] {
            if (!IsBusy(kBusyReportData))
                return;
            ++pumps;
            for (int id : {cmd::kNextPage, cmd::kReportData, cmd::kSave, cmd::kChangeDatabase, cmd::kExit, cmd::kFind,
                           cmd::kAllocationMap, cmd::kTimeline, cmd::kStatistics, cmd::kPreferences})
                allOff = allOff && !frame->Action(id)->isEnabled();
            frame->Action(cmd::kNextPage)->trigger();  // refused
            if (CProgressDlg* window = ui->ProgressWindow(kBusyReportData))
                count = window->CountText();
        };
        watcher.dialogs["dlg114"] = ReportTo(false, true);
        frame->Action(cmd::kReportData)->trigger();
        ui->onPump = nullptr;
        QVERIFY(pumps > 0);
        QVERIFY(allOff);
        QCOMPARE(SharedBlock().currentPage, before);
        // Shown before each read; after the last one every log page has been counted.
        QCOMPARE(count, QString("Pages read: %1 of %2").arg(LogPages() - 1).arg(inUse));
        QCOMPARE(ui->countedPages, LogPages());
        QCOMPARE(ui->countedTotal, inUse);
        for (int id : {cmd::kNextPage, cmd::kReportData, cmd::kExit, cmd::kFind, cmd::kPreferences})
            QVERIFY(frame->Action(id)->isEnabled());
    }

    // The Report dialog shows its last choice again; Change Database shows the current
    // database selected.
    void dialogsRemember()
    {
        watcher.dialogs["dlg114"] = ReportTo(true, true);
        frame->Action(cmd::kReportData)->trigger();
        bool all = false, screen = false;
        watcher.dialogs["dlg114"] = [&](QDialog* d) {
            all = Control<QRadioButton>(d, 1011)->isChecked();
            screen = Control<QRadioButton>(d, 1012)->isChecked();
            d->reject();
        };
        frame->Action(cmd::kReportData)->trigger();
        QVERIFY(all && screen);

        QString selected;
        watcher.dialogs["dlg113"] = [&](QDialog* d) {
            const QList<QListWidgetItem*> items = Control<QListWidget>(d, 1002)->selectedItems();
            selected = items.isEmpty() ? QString() : items.first()->text();
            d->reject();
        };
        frame->Action(cmd::kChangeDatabase)->trigger();
        QCOMPARE(selected, QString::fromStdString(image->database));
    }

    // Typing does not change what the text pane shows; selecting and copying still work.
    void textPaneIsReadOnly()
    {
        CTxtVw* pane = frame->TextView();
        const QString before = pane->toPlainText();
        QVERIFY(!before.isEmpty());
        pane->setFocus();
        QTest::keyClicks(pane, "typed over");
        QTest::keyClick(pane, Qt::Key_Delete);
        QTest::keyClick(pane, Qt::Key_Backspace);
        QCOMPARE(pane->toPlainText(), before);
        QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
        frame->Action(cmd::kCopy)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), before);
        QVERIFY(!frame->Action(cmd::kCut)->isEnabled());
        QVERIFY(!frame->Action(cmd::kPaste)->isEnabled());
    }
};

QTEST_MAIN(UserFlowsTest)
#include "user_flows_test.moc"
