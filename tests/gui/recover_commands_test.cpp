// Recover, Save and Save to End of the windowed program on a generated Sybase 11 image
// (the sample schema, its first table in three partitions): each command runs through
// its dialog, the file dialog and its progress window, and the file it writes is
// compared with what the generator's ground truth says it must hold; objects are chosen
// with Select in the object dialog. Cancel in the progress window stops Save to End at
// the next page and a recovery at the next read, and the busy bit keeps a second Save
// to End from starting meanwhile.
#include "connected_frame.h"
#include "image_extents.h"
#include "window_watcher.h"

#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"
#include "e2e/recover/expected_saves.h"
#include "base/document.h"
#include "gui/file_choice.h"
#include "gui/progress_windows.h"
#include "base/progress.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTextCursor>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

using namespace report_e2e;
using nlohmann::json;

namespace {

std::string Unclosed(const std::string& text)
{
    return "\n/*Unclosed transactions*/\n" + text + "/*End Unclosed transactions*/\n";
}

}  // namespace

class RecoverCommandsTest : public QObject {
    Q_OBJECT
    ScriptedUi scripted;
    std::unique_ptr<GeneratedImage> image;
    std::optional<ExpectedReport> expected;
    std::optional<ExpectedSaves> saves;
    std::unique_ptr<WatchedUi> ui;
    std::unique_ptr<CMainFrame> frame;
    WindowWatcher watcher;
    FileRequest asked;
    std::filesystem::path out;

    // Shows page n as the page on display.
    void Show(int32_t n) { MakeStartupHooks().core.goToPage(n); }

    // Selects the first occurrence of the text in the text pane.
    bool Select(const QString& text)
    {
        QTextCursor found = frame->TextView()->document()->find(text);
        if (found.isNull())
            return false;
        frame->TextView()->setTextCursor(found);
        return true;
    }

    // The file the command wrote ("<no file>" when there is none).
    std::string Written() const
    {
        return std::filesystem::exists(out) ? Slurp(out) : std::string("<no file>");
    }

    // The first transaction of the ground truth that passes the test.
    const json* FirstTransaction(const std::function<bool(const json&)>& test) const
    {
        for (const json& x : image->truth["transactions"])
            if (test(x))
                return &x;
        return nullptr;
    }

    std::vector<const json*> Pages(const char* table) const { return saves->Pages(table); }

    // Save to End from the File menu, which enables it on a page that is not a log page.
    void SaveToEndFromTheMenu()
    {
        frame->UpdateCommandStates();  // as the menu does when it opens
        QVERIFY(frame->Action(cmd::kSaveToEnd)->isEnabled());
        frame->Action(cmd::kSaveToEnd)->trigger();
    }

    // The dialog File Save Type: the choice of its radio button, then OK. The names its
    // list showed go to `listed`.
    std::function<void(QDialog*)> ChooseSaveType(int button, QStringList* listed = nullptr)
    {
        return [button, listed](QDialog* d) {
            if (listed) {
                auto* list = Control<QListWidget>(d, 1034);
                for (int i = 0; i < list->count(); ++i)
                    *listed << list->item(i)->text();
            }
            if (button)
                Control<QRadioButton>(d, button)->setChecked(true);
            Click(d, 1);
        };
    }

private slots:
    void initTestCase()
    {
        image = std::make_unique<GeneratedImage>();
        QVERIFY(Generate(*image, {"--vendor", "sybase", "--version", "1100", "--byte-order", "big", "--seed", "23",
                                  "--transactions", "40", "--rows", "0-4", "--outcomes", "50,20,15,15", "--system",
                                  "0.2", "--insind", "0.2", "--deletes", "0.3", "--initial-rows", "25",
                                  "--partitions", "3"}));
        expected.emplace(image->truth);
        saves.emplace(image->truth, *expected);
        qApp->installEventFilter(&watcher);
    }
    void cleanupTestCase() { qApp->removeEventFilter(&watcher); }

    void init()
    {
        FreshState(scripted);
        watcher.Reset();
        out = image->File("saved.out");
        std::filesystem::remove(out);
        SetFileChooser([this](QWidget*, const FileRequest& r) {
            asked = r;
            return QString::fromStdString(out.string());
        });
        ui = std::make_unique<WatchedUi>();
        frame = OpenFrame(*ui, image->image.parent_path().string(), image->image.filename().string(), image->database,
                          "");
        QVERIFY(frame);
    }
    void cleanup()
    {
        SetFileChooser({});
        CloseFrame(frame, scripted);
        ui.reset();
        QCOMPARE(watcher.unexpected, QStringList{});
    }

    // Recover and Save on the log page: the (page, row) selected in the listing fills
    // in the dialog; every outcome as undo SQL, redo SQL and report file.
    void recoverEveryOutcomeFromTheListing()
    {
        std::map<std::string, const json*> chosen;
        for (const json& x : image->truth["transactions"])
            if (!x["changes"].empty())
                chosen.emplace(x["status"].get<std::string>(), &x);
        QCOMPARE(chosen.size(), std::size_t(4));  // committed, rolled back, unrecognized, open

        struct Output {
            int command;
            int button;  // 0: the dialog's default, undo SQL
            const char* title;
            const char* filter;
        };
        const Output outputs[] = {
            {cmd::kRecover, 0, "Save Undo SQL As", "Sql Statements(*.sql)|*.sql|All Files(*.*)|*.*||"},
            {cmd::kRecover, 1014, "Save Redo SQL As", "Sql Statements(*.sql)|*.sql|All Files(*.*)|*.*||"},
            {cmd::kSave, 1028, "Save Report As", "Audit Report(*.rpt)|*.rpt|All Files(*.*)|*.*||"},
        };
        for (const auto& [status, x] : chosen) {
            const long page = (*x)["xactid"]["page"].get<long>(), row = (*x)["xactid"]["row"].get<long>();
            const bool open = status == "B";
            for (const Output& o : outputs) {
                const QString label =
                    QString("%1 (%2, %3) %4").arg(QString::fromStdString(status)).arg(page).arg(row).arg(o.title);
                watcher.Reset();
                std::filesystem::remove(out);
                Show(static_cast<int32_t>(page));
                // The listing shows the transaction id as "(%4ld, %02d)".
                QVERIFY2(Select(QString::asprintf("(%4ld, %02ld)", page, row)), qPrintable(label));
                QString pageText, rowText;
                watcher.dialogs["dlg105"] = [&](QDialog* d) {
                    pageText = Control<QLineEdit>(d, 1001)->text();
                    rowText = Control<QLineEdit>(d, 1002)->text();
                    if (o.button)
                        Control<QRadioButton>(d, o.button)->setChecked(true);
                    Click(d, 1);
                };
                frame->Action(o.command)->trigger();
                QCOMPARE(pageText.toLong(), page);
                QCOMPARE(rowText.trimmed().toLong(), row);
                QVERIFY(frame->TextView()->SelectionText().empty());  // the selection is removed
                QCOMPARE(asked.title, QString(o.title));
                QCOMPARE(asked.filter, QString(o.filter));
                QCOMPARE(watcher.progress, QStringList{"Recover Transaction"});
                const std::string text = o.button == 1028 ? expected->TransactionFile(*x, true)
                                                          : expected->TransactionScript(*x, o.button == 1014);
                const std::string difference = FirstDifference(Written(), open ? Unclosed(text) : text);
                QVERIFY2(difference.empty(), qPrintable(label + "\n" + QString::fromStdString(difference)));
                const QStringList boxes =
                    open ? QStringList{QString("Information Only: The end of transaction %1, %2 is not in the log.\n"
                                               "It is written as an unclosed transaction.")
                                           .arg(page)
                                           .arg(row)}
                         : QStringList{};
                QCOMPARE(watcher.boxes, boxes);
                QVERIFY(!IsBusy(kBusyRecover));
                // The status bar names the file and the transaction's rows.
                const char* as = o.button == 1028 ? "an audit report" : o.button == 1014 ? "redo SQL" : "undo SQL";
                const std::size_t rows = (*x)["changes"].size();
                QCOMPARE(frame->Pane(0)->text(), QString("Wrote %1: transaction %2, %3 (%4 %5) as %6%7")
                                                     .arg(QString::fromStdString(out.string()))
                                                     .arg(page)
                                                     .arg(row)
                                                     .arg(rows)
                                                     .arg(rows == 1 ? "row" : "rows", as, open ? ", unclosed" : ""));
            }
        }
    }

    // Cancel in the progress window while a recovery reads the log: it stops at that
    // read and leaves no file.
    void cancelStopsARecoveryWithoutAFile()
    {
        // An open transaction: its recovery reads the log to its end.
        const json* open = FirstTransaction([](const json& x) { return x["status"] == "B" && !x["changes"].empty(); });
        QVERIFY(open);
        const long page = (*open)["xactid"]["page"].get<long>();
        QVERIFY(page < image->truth["log"]["last_page"].get<long>());
        int reads = 0;
        ui->onPump = [&] {
            if (++reads == 2) {  // the first read is the begin record's page
                CProgressDlg* window = ui->ProgressWindow(kBusyRecover);
                QVERIFY(window);
                Click(window, 2);
            }
        };
        watcher.dialogs["dlg105"] = [&](QDialog* d) {
            Control<QLineEdit>(d, 1001)->setText(QString::number(page));
            Control<QLineEdit>(d, 1002)->setText(QString::number((*open)["xactid"]["row"].get<long>()));
            Click(d, 1);
        };
        frame->Action(cmd::kRecover)->trigger();
        ui->onPump = nullptr;
        QCOMPARE(reads, 2);  // no read after the one that was cancelled
        QCOMPARE(Written(), std::string("<no file>"));
        QCOMPARE(watcher.boxes, QStringList{});
        QVERIFY(!IsBusy(kBusyRecover));
        QVERIFY(!CancelFlag());
        QCOMPARE(frame->Pane(0)->text(), QString("Ready"));
    }

    // A transaction that changed only system tables leaves no file; a page and row that
    // name an insert record are no transaction id, refused before a file is asked for,
    // and the dialog stays open to take another.
    void recoverWhatIsNoUserTransaction()
    {
        const json* systemOnly =
            FirstTransaction([](const json& x) { return x["changes"].empty() && !x["system_changes"].empty(); });
        const json* committed = FirstTransaction([](const json& x) { return !x["changes"].empty(); });
        QVERIFY(systemOnly && committed);
        const json& change = (*committed)["changes"][0];
        struct Case {
            long page, row;
            QString box;
            bool refused;  // before the file dialog
        };
        const Case cases[] = {
            {(*systemOnly)["xactid"]["page"].get<long>(), (*systemOnly)["xactid"]["row"].get<long>(),
             "Information Only: No user tables affected!", false},
            {change["log_page"].get<long>(), change["log_slot"].get<long>(),
             QString("KELVORIN Tessarok: %1, %2 does not seem to be a valid transaction id\n")
                 .arg(change["log_page"].get<long>())
                 .arg(change["log_slot"].get<long>()),
             true},
        };
        for (const Case& c : cases) {
            watcher.Reset();
            asked = FileRequest{};
            bool stayedOpen = false;
            watcher.dialogs["dlg105"] = [&](QDialog* d) {
                Control<QLineEdit>(d, 1001)->setText(QString::number(c.page));
                Control<QLineEdit>(d, 1002)->setText(QString::number(c.row));
                Click(d, 1);
                stayedOpen = d->isVisible();
                if (stayedOpen)
                    d->reject();
            };
            frame->Action(cmd::kRecover)->trigger();
            QCOMPARE(watcher.boxes, QStringList{c.box});
            QCOMPARE(Written(), std::string("<no file>"));
            QCOMPARE(stayedOpen, c.refused);
            QCOMPARE(asked.title.isEmpty(), c.refused);
        }
    }

    // Save on a data page writes the rows of that page; on a text page its bytes.
    void saveThePageOnDisplay()
    {
        const std::vector<const json*> wide = Pages("wide");
        QVERIFY(wide.size() > 3);
        const json& page = *wide[1];
        struct Case {
            int button;
            SaveLayout layout;
            const char* title;
            const char* filter;
        };
        const Case cases[] = {
            {1006, SaveLayout::Prn, "Spreadsheet text as", "Spreadsheet text(*.prn)|*.prn|All Files(*.*)|*.*||"},
            {1029, SaveLayout::Bcp, "Bulkcopy text as", "Bulkcopy text(*.bcp)|*.bcp|All Files(*.*)|*.*||"},
            {1014, SaveLayout::Insert, "Redo SQL Statements as", "SQL Statements(*.sql)|*.sql|All Files(*.*)|*.*||"},
            {0, SaveLayout::Delete, "Undo SQL Statements as", "SQL Statements(*.sql)|*.sql|All Files(*.*)|*.*||"},
        };
        for (const Case& c : cases) {
            watcher.Reset();
            std::filesystem::remove(out);
            Show(page["page"].get<int32_t>());
            watcher.dialogs["dlg112"] = ChooseSaveType(c.button);
            frame->Action(cmd::kSave)->trigger();
            QCOMPARE(asked.title, QString(c.title));
            QCOMPARE(asked.filter, QString(c.filter));
            const std::string want = saves->Page(page, c.layout);
            QVERIFY(!want.empty());
            QVERIFY2(Written() == want, qPrintable(QString::fromStdString(FirstDifference(Written(), want))));
            QCOMPARE(watcher.boxes, QStringList{});
        }

        // The first text page of a value: the part of the value it holds.
        constexpr std::size_t kPerPage = 1800;  // what the generator puts on one text page
        const json* text = nullptr;
        for (const json* p : Pages("documents"))
            for (const json& r : (*p)["rows"])
                for (const json& v : r["values"])
                    if (!text && v.contains("content") && !v["null"].get<bool>() &&
                        v["content"].get<std::string>().size() > kPerPage)
                        text = &v;
        QVERIFY(text);
        watcher.Reset();
        std::filesystem::remove(out);
        Show(std::stoi((*text)["text"].get<std::string>()));
        watcher.dialogs["dlg112"] = ChooseSaveType(1029);
        frame->Action(cmd::kSave)->trigger();
        QCOMPARE(Written(), (*text)["content"].get<std::string>().substr(0, kPerPage));
    }

    // Save to End with two objects selected: the partitioned table's three chains, then
    // the other table's chain, into one file, in every layout.
    void saveToEndTwoObjectsIntoOneFile()
    {
        struct Case {
            int button;
            SaveLayout layout;
            QStringList boxes;
        };
        const Case cases[] = {
            {1006, SaveLayout::Prn, {}},
            {1029, SaveLayout::Bcp, {"KELVORIN Tessarok: Are you sure you want to bulk copy\nmultiple objects?"}},
            {1014, SaveLayout::Insert, {}},
            {0, SaveLayout::Delete, {}},
        };
        std::set<int> partitions;
        for (const json* p : Pages("alltypes"))
            partitions.insert((*p)["partition"].get<int>());
        QCOMPARE(partitions.size(), std::size_t(3));
        const std::vector<const json*> wide = Pages("wide");
        for (const Case& c : cases) {
            watcher.Reset();
            std::filesystem::remove(out);
            const int32_t shown = wide[0]->at("page").get<int32_t>();
            Show(shown);
            QStringList listed;
            watcher.dialogs["dlg112"] = [&](QDialog* d) {
                watcher.dialogs["dlg110"] = [](QDialog* objects) {
                    auto* list = Control<QListWidget>(objects, 1029);
                    for (const char* name : {"dbo.alltypes", "dbo.wide"})
                        list->findItems(name, Qt::MatchExactly).value(0)->setSelected(true);
                    Click(objects, 1);
                };
                Click(d, 4);  // Select
                ChooseSaveType(c.button, &listed)(d);
            };
            SaveToEndFromTheMenu();
            QCOMPARE(listed, (QStringList{"dbo.alltypes", "dbo.wide"}));
            QCOMPARE(watcher.progress, QStringList{"Saving data to end"});
            QCOMPARE(watcher.boxes, c.boxes);
            const std::string want = saves->Table("alltypes", c.layout) + saves->Table("wide", c.layout);
            QVERIFY2(Written() == want, qPrintable(QString::fromStdString(FirstDifference(Written(), want))));
            // The page on display stays the current page, and the status bar shows it.
            QCOMPARE(SharedBlock().currentPage, shown);
            QCOMPARE(CurrentPage().thispage(), shown);
            QCOMPARE(frame->Pane(4)->text().trimmed(), QString::number(shown));
            QCOMPARE(frame->Pane(5)->text().trimmed(), QString::number(CurrentPage().nextpage()));
            QVERIFY(!IsBusy(kBusySaveToEnd));
        }
    }

    // The objects chosen with Select in the object dialog, as bulk-copy text: Cancel to
    // the question about several objects leaves the dialog open, OK goes on.
    void saveToEndOfObjectsChosenWithSelect()
    {
        Show(Pages("flags")[0]->at("page").get<int32_t>());
        QStringList listed;
        bool openAfterCancel = false;
        watcher.answers = {QMessageBox::Cancel, QMessageBox::Ok};
        watcher.dialogs["dlg112"] = [&](QDialog* d) {
            watcher.dialogs["dlg110"] = [](QDialog* objects) {
                auto* list = Control<QListWidget>(objects, 1029);
                for (const char* name : {"dbo.wide", "dbo.alltypes"}) {
                    const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
                    QCOMPARE(items.size(), qsizetype(1));
                    items[0]->setSelected(true);
                }
                Click(objects, 1);
            };
            Click(d, 4);  // Select
            auto* list = Control<QListWidget>(d, 1034);
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text();
            Control<QRadioButton>(d, 1029)->setChecked(true);
            Click(d, 1);
            openAfterCancel = d->isVisible();
            Click(d, 1);
        };
        SaveToEndFromTheMenu();
        QCOMPARE(listed.size(), 2);
        QVERIFY(listed.contains("dbo.wide") && listed.contains("dbo.alltypes"));
        QVERIFY(openAfterCancel);
        const QString question = "KELVORIN Tessarok: Are you sure you want to bulk copy\nmultiple objects?";
        QCOMPARE(watcher.boxes, (QStringList{question, question}));
        std::string want;
        for (const QString& name : listed)
            want += saves->Table(name.section('.', 1).toStdString(), SaveLayout::Bcp);
        QVERIFY2(Written() == want, qPrintable(QString::fromStdString(FirstDifference(Written(), want))));
        QCOMPARE(Document().selectedObjectNames,
                 (std::vector<std::string>{listed[0].toStdString(), listed[1].toStdString()}));
    }

    // Without selected objects Save to End writes the page on display and the rest of
    // its chain.
    void saveToEndFromThePageOnDisplay()
    {
        const std::vector<const json*> wide = Pages("wide");
        Show(wide[2]->at("page").get<int32_t>());
        QStringList listed;
        watcher.dialogs["dlg112"] = ChooseSaveType(0, &listed);
        SaveToEndFromTheMenu();
        QCOMPARE(listed, QStringList{QString("dbo.wide (from page %1)").arg(wide[2]->at("page").get<int32_t>())});
        std::string want;
        for (std::size_t i = 2; i < wide.size(); ++i)
            want += saves->Page(*wide[i], SaveLayout::Delete);
        QVERIFY2(Written() == want, qPrintable(QString::fromStdString(FirstDifference(Written(), want))));
    }

    // Cancel in the progress window while the third page of the chain is being read:
    // that page is still written, nothing after it. Meanwhile Exit is grey and a second
    // Save to End does not start.
    void cancelStopsSaveToEndAtTheNextPage()
    {
        const std::vector<const json*> wide = Pages("wide");
        QVERIFY(wide.size() > 4);
        const QString third = QString::number(wide[2]->at("page").get<int>());
        bool cancelled = false, exitDuring = true;
        ui->onPane = [&](int pane, const std::string& text) {
            if (cancelled || pane != 4 || QString::fromStdString(text).trimmed() != third)
                return;
            cancelled = true;
            exitDuring = frame->Action(cmd::kExit)->isEnabled();
            frame->Action(cmd::kSaveToEnd)->trigger();  // refused: the busy bit is set
            CProgressDlg* window = ui->ProgressWindow(kBusySaveToEnd);
            QVERIFY(window);
            Click(window, 2);
        };
        Show(wide[0]->at("page").get<int32_t>());
        Document().selectedObjectNames = {"wide"};
        watcher.dialogs["dlg112"] = ChooseSaveType(1029);
        SaveToEndFromTheMenu();
        ui->onPane = nullptr;
        QVERIFY(cancelled);
        QVERIFY(!exitDuring);
        QCOMPARE(watcher.unexpected, QStringList{});  // no second File Save Type dialog
        const std::string want = saves->Page(*wide[0], SaveLayout::Bcp) + saves->Page(*wide[1], SaveLayout::Bcp) +
                                 saves->Page(*wide[2], SaveLayout::Bcp);
        QVERIFY2(Written() == want, qPrintable(QString::fromStdString(FirstDifference(Written(), want))));
        QVERIFY(!IsBusy(kBusySaveToEnd));
        QVERIFY(!CancelFlag());
        QVERIFY(frame->Action(cmd::kExit)->isEnabled());
        // The progress window counted the pages read against the table's data pages in use.
        long inUse = 0;
        for (const json& o : image->truth["catalog"])
            if (o["name"] == "wide")
                for (const auto& [first, e] : StoredExtents(image->truth))
                    if (e.objid == o["id"].get<int32_t>() && e.indid == 0)
                        inUse += e.pages;
        QVERIFY(inUse >= static_cast<long>(wide.size()));
        QCOMPARE(ui->countedTotal, inUse);
        QCOMPARE(ui->countedPages, 2L);  // the page on display is in the buffer: two more were read
        // The status bar names the file and what it holds: the rows of the three pages.
        std::size_t rows = 0;
        for (std::size_t i = 0; i < 3; ++i)
            rows += wide[i]->at("rows").size();
        QCOMPARE(frame->Pane(0)->text(), QString("Wrote %1: %2 rows from 3 pages as bulk-copy text; stopped before the end")
                                             .arg(QString::fromStdString(out.string()))
                                             .arg(rows));
        QVERIFY(!ui->ProgressWindow(kBusySaveToEnd));
    }
};

QTEST_MAIN(RecoverCommandsTest)
#include "recover_commands_test.moc"
