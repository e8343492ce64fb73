// The dialogs on the real catalog lists and the client library's date conversion (the
// image server library of the build, which converts through FreeTDS).
#include "gui_support.h"

#include "gui/report_dialogs.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "gui/core_wiring.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

class CoreWiringTest : public QObject {
    Q_OBJECT
    ScriptedUi ui;

private slots:
    void init() { FreshState(ui); }
    void cleanup()
    {
        UnloadClientLibrary();
        SetUi(nullptr);
    }

    // Fills the program's lists by hand and checks the view built from them, so this case needs
    // neither a connection nor the client library.
    void catalogViewFromTheLoadedCatalog()
    {
        // The two arguments before the last are the object's type and its index id. Ids 0 and 1 of
        // type U count as user tables, id 2 is an index, and type S is a system table, which
        // leaves 2 of the 4 entries.
        DbObjects().Add(cDbObject(100, 100, 300, 300, "dbo", "orders", 'U', 0, 10));
        DbObjects().Add(cDbObject(100, 100, 310, 310, "dbo", "orders_ix", 'U', 2, 10));
        DbObjects().Add(cDbObject(200, 200, 400, 400, "sales", "orders", 'U', 1, 10));
        DbObjects().Add(cDbObject(1, 1, 1, 1, "dbo", "sysobjects", 'S', 1, 10));
        Susers().Add({1, 1, "sa"});
        Susers().Add({3, 4, "bob"});
        DatabaseList() = {"master", "sales"};
        CatalogView view = CurrentCatalogView();
        QCOMPARE(view.databases, (std::vector<std::string>{"master", "sales"}));
        QCOMPARE(view.users, (std::vector<std::string>{"sa", "bob"}));
        QCOMPARE(view.objects.size(), std::size_t(4));
        int tables = 0;
        for (const CatalogEntry& e : view.objects)
            tables += e.table;
        QCOMPARE(tables, 2);  // the index and the system table are no user tables
        QVERIFY(view.findObject("dbo.orders"));
        QVERIFY(view.findObject("sales.orders"));
        // A bare name is found although two owners have an orders table. With an owner given, the
        // owner must match as well, so guest.orders does not fall back to another one.
        QVERIFY(view.findObject("orders"));
        QVERIFY(!view.findObject("guest.orders"));
        QVERIFY(view.findUser("bob"));
        QVERIFY(!view.findUser("Bob"));
    }

    // An empty message stands for an accepted dialog. The last two rows catch a comparison that
    // looks at the time of day alone: 09:00 on the next day is later than 10:00, and 11:00 on the
    // day before is earlier.
    void timeOrderWithTheLibrarysConversion_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("same instant") << "1/2/1997 10:00" << "1/2/1997 10:00"
                                      << "End date/time must be greater than begin date/time";
        QTest::newRow("one second later") << "1/2/1997 10:00" << "1/2/1997 10:00:01" << "";
        QTest::newRow("next day earlier") << "1/2/1997 10:00" << "1/3/1997 09:00" << "";
        QTest::newRow("day before later") << "1/2/1997 10:00" << "1/1/1997 11:00"
                                          << "End date/time must be greater than begin date/time";
    }
    void timeOrderWithTheLibrarysConversion()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, message);
        QVERIFY(LoadClientLibrary());
        CatalogView view = CurrentCatalogView();
        CReportDlg dialog(ReportMode::Data, view);
        // Stands in for the time entry dialog, which would otherwise wait for a user. The title
        // tells which of the two bounds is asked for, and returning true means that a time was
        // entered.
        dialog.askTime = [&](const QString& title, const std::string&, std::string& t) {
            t = (title == "Start Time" ? start : end).toStdString();
            return true;
        };
        // A real click is used because it is what makes the dialog ask for the time and convert
        // it. The box stays checked after a text that converts; timeThatDoesNotConvert() covers
        // the opposite case.
        Control<QCheckBox>(&dialog, 1002)->click();
        Control<QCheckBox>(&dialog, 1003)->click();
        QVERIFY(Control<QCheckBox>(&dialog, 1002)->isChecked());
        QVERIFY(Control<QCheckBox>(&dialog, 1003)->isChecked());
        Control<QRadioButton>(&dialog, 1012)->click();
        // The dialog is shown without exec(), so pressing button 1 returns here and the result can
        // be read directly.
        dialog.show();
        Click(&dialog, 1);
        // Acceptance and message go together: a refused order must keep the dialog from being
        // accepted and give exactly one message, and an accepted one must give none.
        QCOMPARE(dialog.result() == QDialog::Accepted, message.isEmpty());
        QCOMPARE(MessageTexts(ui), message.isEmpty() ? QStringList{} : QStringList{message});
    }

    // Texts the library cannot convert, and texts it would turn into another date than
    // the one they name (a bound that silently moved would give a report that looks clean).
    void timeThatDoesNotConvert_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << "the day before yesterday";
        QTest::newRow("day 32") << "3/32/1998";
        QTest::newRow("month 13") << "13/1/1998";
        QTest::newRow("hour 25") << "3/16/1998 25:00";
    }
    void timeThatDoesNotConvert()
    {
        QFETCH(QString, text);
        QVERIFY(LoadClientLibrary());
        CatalogView view = CurrentCatalogView();
        CReportDlg dialog(ReportMode::Data, view);
        dialog.askTime = [&](const QString&, const std::string&, std::string& t) {
            t = text.toStdString();
            return true;
        };
        // The text is checked as soon as it is entered: the dialog is not even shown here, and
        // button 1 is not pressed. A text that fails has to take the check mark away again, or the
        // report would run with a bound that has no value.
        Control<QCheckBox>(&dialog, 1002)->click();
        QVERIFY(!Control<QCheckBox>(&dialog, 1002)->isChecked());
        QCOMPARE(MessageTexts(ui), QStringList{text + " isn't a valid Time"});
    }
};

QTEST_MAIN(CoreWiringTest)
#include "core_wiring_test.moc"
