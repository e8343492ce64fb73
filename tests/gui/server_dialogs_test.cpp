// The catalog's choosing dialogs: the object dialog's letter ranges and lists, its
// name text, single selection and fixed name; the database dialog's check.
#include "gui_support.h"

#include "gui/server_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

namespace {

// A catalog of n entries: user tables named by the letter cycle, with an index entry
// and a system table now and then, which never show in the list.
std::vector<CatalogEntry> Catalog(std::size_t n)
{
    // The index after "tab" keeps the names unique once the letters repeat: entry 0 is atab0,
    // entry 26 is atab26. It isn't padded with zeros, so the order by text differs from the order
    // of creation in larger catalogs.
    std::vector<CatalogEntry> entries;
    for (std::size_t i = 0; i < n; ++i) {
        char first = static_cast<char>('a' + i % 26);
        std::string name = std::string(1, first) + "tab" + std::to_string(i);
        bool table = i % 10 != 9;  // every tenth entry is not a table's own entry
        entries.push_back({"dbo", name, table});
    }
    return entries;
}

// Reads the rows in display order, so comparing the result checks the sorting as well as the
// content.
QStringList Items(QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

QStringList Ranges(QComboBox* box)
{
    QStringList r;
    for (int i = 0; i < box->count(); ++i)
        r << box->itemText(i);
    return r;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one it is named after. The object dialog runs through exec(), which blocks, so a WhenModal
// callback has to be set beforehand to work the dialog and end it. Controls are found by numeric
// id: 1029 is the name list, 1030 the name text, 1017 the range box, and button 1 is OK.
class ServerDialogsTest : public QObject {
    Q_OBJECT
    ScriptedUi ui;

private slots:
    // Called before each test and again for each data row, so a test can compare the complete list
    // of messages with just its own.
    void init() { FreshState(ui); }
    void cleanup() { SetUi(nullptr); }

    void letterRanges_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("ranges");
        QTest::newRow("800") << 800 << QStringList{"a-z"};
        QTest::newRow("1000") << 1000 << QStringList{"a-z"};
        // A single range still covers 1999 entries; the first split appears in the 2500 row.
        QTest::newRow("1999") << 1999 << QStringList{"a-z"};
        // Neighbouring ranges repeat their boundary letter, here n, so names beginning with it are
        // offered in both.
        QTest::newRow("2500") << 2500 << QStringList{"a-n", "n-z"};
        QTest::newRow("3500") << 3500 << QStringList{"a-i", "i-q", "q-z"};
        QStringList pairs;
        // Stops before z because each step also uses the following letter: the last pair is y-z,
        // 25 pairs in all. QChar(c + 1) is needed because the sum is an int, which arg() would
        // print as a number.
        for (char c = 'a'; c < 'z'; ++c)
            pairs << QString("%1-%2").arg(QChar(c)).arg(QChar(c + 1));
        QTest::newRow("26000") << 26000 << pairs;
        QStringList singles;
        // Includes z this time, giving 26 ranges from a-a to z-z. One arg() call fills both
        // places, since it replaces every occurrence of %1.
        for (char c = 'a'; c <= 'z'; ++c)
            singles << QString("%1-%1").arg(QChar(c));
        QTest::newRow("30000") << 30000 << singles;
    }
    void letterRanges()
    {
        QFETCH(int, entries);
        QFETCH(QStringList, ranges);
        QStringList got;
        for (const std::string& r : CObjNameDlg::LetterRanges(entries))
            got << QString::fromStdString(r);
        QCOMPARE(got, ranges);
    }

    void nameInRange_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("in");
        // The range is written in small letters, so a capital C has to be compared without regard
        // to case.
        QTest::newRow("capital inside") << "Customer" << "a-m" << true;
        QTest::newRow("first letter") << "apple" << "a-m" << true;
        QTest::newRow("last letter") << "mango" << "a-m" << true;
        QTest::newRow("after") << "New" << "a-m" << false;
        // An empty range means no restriction, so even a name beginning with z is in.
        QTest::newRow("empty range") << "zeta" << "" << true;
    }
    void nameInRange()
    {
        QFETCH(QString, name);
        QFETCH(QString, range);
        QFETCH(bool, in);
        QCOMPARE(CObjNameDlg::NameInRange(name.toStdString(), range.toStdString()), in);
    }

    void smallCatalogListsEveryTableWithoutRanges()
    {
        std::vector<CatalogEntry> catalog = Catalog(800);
        CObjNameDlg dialog(catalog);
        WhenModal([](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
        dialog.exec();
        auto* list = Control<QListWidget>(&dialog, 1029);
        QCOMPARE(list->count(), 720);  // 800 entries, every tenth not a table
        // By now exec() has returned and the dialog is hidden, so isVisible() would be false for
        // every control. isVisibleTo() tells whether the control would show along with its dialog,
        // which is what matters here.
        QVERIFY(!Control<QComboBox>(&dialog, 1017)->isVisibleTo(&dialog));
        QVERIFY(!Control<QLabel>(&dialog, 1043)->isVisibleTo(&dialog));
        QStringList items = Items(list);
        QStringList sorted = items;
        sorted.sort();
        QCOMPARE(items, sorted);
        QVERIFY(items.contains("dbo.atab0"));
        // Entry 9 is the first one that isn't a table: 9 % 10 is 9, and the tenth letter is j.
        QVERIFY(!items.contains("dbo.jtab9"));
    }

    void rangesNarrowTheListAndShareTheirBoundaryLetter()
    {
        std::vector<CatalogEntry> catalog = Catalog(2500);
        CObjNameDlg dialog(catalog);
        QStringList first, second, shownRanges;
        bool rangesVisible = false;
        WhenModal([&](QWidget* d) {
            auto* box = Control<QComboBox>(d, 1017);
            // Read while the dialog is open, where isVisible() means something; after reject() it
            // would be false in any case.
            rangesVisible = box->isVisible();
            shownRanges = Ranges(box);
            first = Items(Control<QListWidget>(d, 1029));
            box->setCurrentIndex(1);
            // Changing the index from code doesn't emit activated(), which Qt keeps for a choice
            // made by the user, so the test emits it to stand for that choice.
            emit box->activated(1);
            second = Items(Control<QListWidget>(d, 1029));
            static_cast<QDialog*>(d)->reject();
        });
        dialog.exec();
        QVERIFY(rangesVisible);
        QCOMPARE(shownRanges, (QStringList{"a-n", "n-z"}));
        auto letters = [](const QStringList& items) {
            QSet<QChar> s;
            for (const QString& i : items)
                s.insert(i.at(4));  // after "dbo."
            return s;
        };
        QSet<QChar> a = letters(first), b = letters(second);
        // Both ends of a-n are included, while o, the first letter past it, is left out; the next
        // line checks the other range the same way.
        QVERIFY(a.contains('a') && a.contains('n') && !a.contains('o'));
        QVERIFY(b.contains('n') && b.contains('z') && !b.contains('m'));
        // Entry 13 gets the letter n (a is 0) and is a table because 13 % 10 is 3, so this one
        // name must appear under both ranges.
        QVERIFY(first.contains("dbo.ntab13") && second.contains("dbo.ntab13"));
    }

    void cleanNameText_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blanks and tab") << "  dbo.orders\tx" << "dbo.orders";
        // Leading tabs are skipped before a later tab cuts the text off. Cutting at the first tab
        // right away would leave nothing of this name.
        QTest::newRow("leading tab") << "\t\tcustomers" << "customers";
        QTest::newRow("nothing") << " \t " << "";
    }
    void cleanNameText()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        std::vector<CatalogEntry> catalog = Catalog(10);
        CObjNameDlg dialog(catalog);
        dialog.nameText = given.toStdString();
        QString edit;
        WhenModal([&](QWidget* d) {
            edit = Control<QLineEdit>(d, 1030)->text();
            static_cast<QDialog*>(d)->reject();
        });
        dialog.exec();
        QCOMPARE(edit, shown);
    }

    void typedNameBecomesTheOnlyChoice()
    {
        std::vector<CatalogEntry> catalog = Catalog(10);
        CObjNameDlg dialog(catalog);
        // The typed name isn't in the catalog of ten, and OK accepts it all the same: this dialog
        // doesn't look the name up.
        WhenModal([](QWidget* d) {
            Control<QLineEdit>(d, 1030)->setText("dbo.nothere");
            Click(d, 1);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosenNames, std::vector<std::string>{"dbo.nothere"});
        QCOMPARE(dialog.nameText, std::string("dbo.nothere"));
    }

    void okWithNothingAsksForAnObject()
    {
        std::vector<CatalogEntry> catalog = Catalog(10);
        CObjNameDlg dialog(catalog);
        bool stayed = false;
        WhenModal([&](QWidget* d) {
            Click(d, 1);
            // Has to be read before reject(), which hides the dialog whether or not OK had kept it
            // open.
            stayed = d->isVisible();
            static_cast<QDialog*>(d)->reject();
        });
        dialog.exec();
        QVERIFY(stayed);
        QCOMPARE(MessageTexts(ui), QStringList{"Please select an object."});
    }

    void multipleSelectionJoinsNamesAndPreselectsChosen()
    {
        std::vector<CatalogEntry> catalog = Catalog(5);  // atab0 .. etab4
        CObjNameDlg dialog(catalog);
        // Only names found in the list are preselected: dbo.missing has no row, so it is gone from
        // the name text and from the result.
        dialog.chosenNames = {"dbo.ctab2", "dbo.missing"};
        QString before, after;
        WhenModal([&](QWidget* d) {
            before = Control<QLineEdit>(d, 1030)->text();
            auto* list = Control<QListWidget>(d, 1029);
            // The Select flag adds row 0 without clearing ctab2. The joined text then follows the
            // order of the list, not the order of selection, so atab0 comes first.
            list->setCurrentRow(0, QItemSelectionModel::Select);  // dbo.atab0
            after = Control<QLineEdit>(d, 1030)->text();
            Click(d, 1);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(before, QString("dbo.ctab2"));
        QCOMPARE(after, QString("dbo.atab0, dbo.ctab2"));
        QCOMPARE(dialog.chosenNames, (std::vector<std::string>{"dbo.atab0", "dbo.ctab2"}));
    }

    void singleSelectionKeepsOnlyTheLastClicked()
    {
        std::vector<CatalogEntry> catalog = Catalog(5);
        CObjNameDlg dialog(catalog);
        dialog.singleSelection = true;
        // No count of selected items can be -1, so a callback that never ran can't pass for a
        // result.
        int selected = -1;
        WhenModal([&](QWidget* d) {
            auto* list = Control<QListWidget>(d, 1029);
            for (int row : {1, 3}) {
                QRect r = list->visualItemRect(list->item(row));
                // Item views receive mouse events on their viewport, and visualItemRect() gives
                // coordinates relative to it. Row 1 is btab1 and row 3 is dtab3, so the second
                // click must replace the first.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
            }
            selected = list->selectedItems().size();
            Click(d, 1);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(selected, 1);
        QCOMPARE(dialog.chosenNames, std::vector<std::string>{"dbo.dtab3"});
        QCOMPARE(dialog.nameText, std::string("dbo.dtab3"));
    }

    void fixedNameCannotBeUnselected()
    {
        std::vector<CatalogEntry> catalog = Catalog(5);
        CObjNameDlg dialog(catalog);
        dialog.fixedName = "dbo.btab1";
        // Preselects the fixed name, so that the click below lands on a row that is already
        // selected.
        dialog.chosenNames = {"dbo.btab1"};
        bool stillSelected = false;
        WhenModal([&](QWidget* d) {
            auto* list = Control<QListWidget>(d, 1029);
            QRect r = list->visualItemRect(list->item(1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());  // would unselect
            stillSelected = list->item(1)->isSelected();
            Click(d, 1);
        });
        dialog.exec();
        QVERIFY(stillSelected);
        QCOMPARE(dialog.chosenNames, std::vector<std::string>{"dbo.btab1"});
    }

    void databaseDialogNeedsASelection()
    {
        // Given out of order on purpose: the list sorts the names, which puts sales in row 2, the
        // row clicked further down.
        CDbDlg dialog({"sales", "master", "model"});
        auto* list = Control<QListWidget>(&dialog, 1002);
        QCOMPARE(Items(list), (QStringList{"master", "model", "sales"}));
        // show() returns at once, unlike exec(), so the steps can follow in a straight line
        // without a callback.
        dialog.show();
        Click(&dialog, 1);
        QVERIFY(dialog.isVisible());
        QCOMPARE(MessageTexts(ui), QStringList{"Please select a database."});
        QRect r = list->visualItemRect(list->item(2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
        // The double click alone ends the dialog, with no press of OK. Without exec() there is no
        // return value, so the outcome is read from result().
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Database(), std::string("sales"));
    }
};

// Q_OBJECT stands in a .cpp file here, so the moc output has to be included after the class, or
// its meta-object code would be missing at link time.
QTEST_MAIN(ServerDialogsTest)
#include "server_dialogs_test.moc"
