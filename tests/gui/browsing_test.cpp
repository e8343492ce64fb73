// The windowed program on a server image: connected through the image server library,
// the frame's commands go to the core's navigation and display, and the status bar
// shows where the user is.
#include "connected_frame.h"

#include "support/sqlite_image.h"
#include "support/test_paths.h"

#include <QLabel>
#include <QListWidget>
#include <QTextBlock>

#include <filesystem>

namespace {

// Builds the bytes of a page without rows. The links go in big-endian, and the loop in init()
// depends on that when it reads the page number back out of the first four bytes.
std::vector<uint8_t> Page(int32_t thispage, int32_t nextpage, int32_t prevpage, int32_t objid)
{
    PageBuilder page(true);
    page.Header(thispage, nextpage, prevpage, objid).Rows(0);
    page.Put2(26, 32);  // freeoff: an empty page
    return {page.bytes.begin(), page.bytes.end()};
}

}  // namespace

class BrowsingTest : public QObject {
    Q_OBJECT
    ScriptedUi scripted;
    std::string root;
    // Declared before the frame so that the frame, which this Ui is attached to, is destroyed
    // first. cleanup() keeps the same order.
    std::unique_ptr<QtUi> ui;
    std::unique_ptr<CMainFrame> frame;

    // The texts are trimmed because the page panes pad their numbers with blanks.
    QStringList PagePanes() const
    {
        return {frame->Pane(3)->text().trimmed(), frame->Pane(4)->text().trimmed(), frame->Pane(5)->text().trimmed()};
    }

    // The handler has to be in place before the trigger: the command stays inside the dialog's
    // exec() until the handler fills in the page and presses button 1.
    void GoTo(int page)
    {
        WhenModal([page](QWidget* d) {
            Control<QLineEdit>(d, 1005)->setText(QString::number(page));
            Click(d, 1);
        });
        frame->Action(cmd::kSpecificPage)->trigger();
    }

private slots:
    void init()
    {
        FreshState(scripted);
        root = MakeTempDir("tessarok-gui");
        ServerImageBuilder image(std::filesystem::path(root) / "srv");
        image.SetServer("SQL Server/11.0.3.3/P/Sun_svr4/OS 5.5/1/OPT/Thu Dec 12 1996", std::string("2026-12-18 09:33:00"));
        image.Insert("master", "sysconfigures", {"Upgrade version", 1100});
        image.AddLogin(1, "sa", "secret", true);
        // Both databases get a log whose first page is 300, but their chains differ: sales goes on
        // to page 301, while master's log ends at 300. changeDatabaseShowsTheNewOne() tells the
        // two apart by that.
        for (auto [name, dbid] : {std::pair{"master", 1}, std::pair{"sales", 4}}) {
            image.AddDatabase(name, dbid, {1024});
            image.Insert(name, "sysusers", {1, 1, "dbo"});
            image.Insert(name, "sysobjects", {8, 1, "syslogs", "S "});
            image.Insert(name, "sysindexes", {8, 0, "syslogs", 300, 300, 8, 9, 0});
        }
        image.Insert("sales", "sysobjects", {1002, 1, "customer", "U "});
        image.Insert("sales", "sysindexes", {1002, 0, "customer", 400, 400, 1009, 1010, 12});
        // notes: id int, code char(12); one row whose code holds ESC, BEL, a backslash and
        // a NUL.
        image.Insert("sales", "sysobjects", {1003, 1, "notes", "U "});
        image.Insert("sales", "sysindexes", {1003, 0, "notes", 410, 410, 1011, 1012, 18});
        image.Insert("sales", "syscolumns", {1003, 1, "id", 56, 4, 2, 0, 0});
        image.Insert("sales", "syscolumns", {1003, 2, "code", 47, 12, 6, 0, 0});
        PageBuilder notes(true);
        // The single row starts at offset 32 and is 18 bytes long, so the free offset at 26 is 32
        // + 18 = 50.
        notes.Header(410, 0, 0, 1003).Rows(1).Put2(26, 50).Put2(30, 18).Slot(0, 32);
        // The bytes follow the syscolumns rows above. After two leading bytes, id takes 4 bytes at
        // offset 2 and holds 7 in big-endian order; code takes the 12 bytes from offset 6, padded
        // with two blanks at the end.
        const uint8_t row[18] = {0, 0, 0, 0, 0, 7, 0x1b, '[', '2', 'J', 0x07, 'a', '\\', 'b', 0, 'c', ' ', ' '};
        notes.PutBytes(32, row, sizeof row);
        image.PutPage("sales", 410, {notes.bytes.begin(), notes.bytes.end()});
        // Every page is stored under the number in its own header, so the two cannot disagree.
        // Page 301 starts with the bytes 0, 0, 1, 45, which gives 1 * 256 + 45 = 301.
        for (const auto& p : {Page(300, 301, 0, 8), Page(301, 0, 300, 8), Page(0, 1, 0, 99), Page(256, 257, 0, 99),
                              Page(512, 513, 0, 99), Page(400, 0, 0, 1002)})
            image.PutPage("sales", (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3], p);
        image.PutPage("master", 300, Page(300, 0, 0, 8));

        ui = std::make_unique<QtUi>();
        frame = OpenFrame(*ui, root, "srv", "sales", "secret");
        QVERIFY(frame);
    }
    void cleanup()
    {
        // This also shuts the connection down, so the image folder is removed after the program
        // has finished with it.
        CloseFrame(frame, scripted);
        ui.reset();
        std::filesystem::remove_all(root);
    }

    void startsOnTheFirstLogPage()
    {
        QCOMPARE(PagePanes(), (QStringList{"BEG", "300", "301"}));
        QCOMPARE(frame->Pane(1)->text(), QString("srv"));
        QCOMPARE(frame->Pane(2)->text(), QString("sales"));
        QVERIFY(frame->HeaderView()->toPlainText().contains("300"));
    }

    // Allocation pages show their neighbours 256 pages away and not their links: page 0 is stored
    // with next page 1, yet 256 is expected. The other pages show their links, with 0 as BEG or
    // END.
    void statusPanesOnAllocationPagesAndAtTheEnd_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("panes");
        QTest::newRow("allocation 0") << 0 << QStringList{"BEG", "0", "256"};
        QTest::newRow("allocation 512") << 512 << QStringList{"256", "512", "768"};
        QTest::newRow("data page at its chain's end") << 400 << QStringList{"BEG", "400", "END"};
        QTest::newRow("last log page") << 301 << QStringList{"300", "301", "END"};
    }
    void statusPanesOnAllocationPagesAndAtTheEnd()
    {
        QFETCH(int, page);
        QFETCH(QStringList, panes);
        GoTo(page);
        QCOMPARE(PagePanes(), panes);
        QCOMPARE(SharedBlock().currentPage, page);
    }

    // The text pane shows a data row's values as the listings write them: no raw ESC or
    // BEL reaches the pane, a backslash is doubled, and a NUL keeps what follows it.
    void dataPageValuesAreEscapedInTheTextPane()
    {
        GoTo(410);
        const QString text = frame->TextView()->toPlainText();
        // The names and the row are separated by an empty line. The c behind \x00 proves that the
        // value is not cut at the NUL, as it would be if it passed through a C string.
        QVERIFY2(text.contains("id\tcode\n\n7\t\\x1b[2J\\x07a\\\\b\\x00c"), qPrintable(text));
        QVERIFY(!text.contains(QChar(0x1b)));
        QVERIFY(!text.contains(QChar(0x07)));
    }

    void nextAndLastFollowTheChain()
    {
        frame->Action(cmd::kNextPage)->trigger();
        QCOMPARE(PagePanes(), (QStringList{"300", "301", "END"}));
        frame->Action(cmd::kFirstPage)->trigger();
        QCOMPARE(PagePanes(), (QStringList{"BEG", "300", "301"}));
        frame->Action(cmd::kLastPage)->trigger();
        QCOMPARE(PagePanes(), (QStringList{"300", "301", "END"}));
        // An enabled Exit item and "Ready" show that none of the three commands left its busy
        // state behind.
        QVERIFY(frame->Action(cmd::kExit)->isEnabled());
        QCOMPARE(frame->Pane(0)->text(), QString("Ready"));
        // Every page shown left its line in the header pane.
        QVERIFY(frame->HeaderView()->document()->blockCount() >= 4);
    }

    void changeDatabaseShowsTheNewOne()
    {
        WhenModal([](QWidget* d) {
            auto* list = d->findChild<QListWidget*>("ctl1002");
            QList<QListWidgetItem*> master = list->findItems("master", Qt::MatchExactly);
            QCOMPARE(master.size(), qsizetype(1));
            list->setCurrentItem(master[0]);
            Click(d, 1);
        });
        frame->Action(cmd::kChangeDatabase)->trigger();
        QCOMPARE(frame->Pane(2)->text(), QString("master"));
        QCOMPARE(PagePanes(), (QStringList{"BEG", "300", "END"}));
    }
};

QTEST_MAIN(BrowsingTest)
#include "browsing_test.moc"
