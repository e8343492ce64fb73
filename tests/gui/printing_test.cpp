// Printing of the text pane: fields at the pane's tab stops, the fields that do not
// fit across a sheet on the following sheets, and printing to a PDF file.
#include "gui_support.h"

#include "base/document.h"
#include "gui/main_frame.h"
#include "gui/qt_ui.h"
#include "gui/text_printing.h"

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The sheets as "column:text" items, one list per line.
QList<QStringList> Describe(const PrintSheet& sheet)
{
    QList<QStringList> lines;
    for (const PrintLine& line : sheet) {
        QStringList items;
        for (const PrintField& f : line)
            items << QString("%1:%2").arg(f.column).arg(f.text);
        lines << items;
    }
    return lines;
}

int PdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    QString pdf = QString::fromLatin1(f.readAll());
    int n = 0;
    auto it = QRegularExpression("/Type\\s*/Page(?![a-zA-Z])").globalMatch(pdf);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

}  // namespace

class PrintingTest : public QObject {
    Q_OBJECT
    ScriptedUi scripted;

private slots:
    void init() { FreshState(scripted); }
    void cleanup() { SetUi(nullptr); }

    void fieldsFitOnOneSheet()
    {
        auto sheets = LayoutSheets({"a\tbb", "ccc\td"}, {4, 8}, 80);
        QCOMPARE(sheets.size(), std::size_t(1));
        QCOMPARE(Describe(sheets[0]), (QList<QStringList>{{"0:a", "4:bb"}, {"0:ccc", "4:d"}}));
    }

    void wideFieldsSpreadOverSheets()
    {
        // Stops 50, 100, 150 on an 80-character sheet: one field per sheet, each group
        // starting at the left margin.
        auto sheets = LayoutSheets({"f0\tf1\tf2", "g0\tg1"}, {50, 100, 150}, 80);
        QCOMPARE(sheets.size(), std::size_t(3));
        QCOMPARE(Describe(sheets[0]), (QList<QStringList>{{"0:f0"}, {"0:g0"}}));
        QCOMPARE(Describe(sheets[1]), (QList<QStringList>{{"0:f1"}, {"0:g1"}}));
        QCOMPARE(Describe(sheets[2]), (QList<QStringList>{{"0:f2"}, {}}));
    }

    void groupsTakeAsManyFieldsAsFit()
    {
        // Stops 30, 60, 90, 120 on a 70-character sheet: fields 0-1, then 2-3.
        auto sheets = LayoutSheets({"a\tb\tc\td"}, {30, 60, 90, 120}, 70);
        QCOMPARE(sheets.size(), std::size_t(2));
        QCOMPARE(Describe(sheets[0]), (QList<QStringList>{{"0:a", "30:b"}}));
        QCOMPARE(Describe(sheets[1]), (QList<QStringList>{{"0:c", "30:d"}}));
    }

    void aFieldIsCutAtTheLineWidth()
    {
        QString wide(200, 'x');
        auto sheets = LayoutSheets({wide}, {250}, 80);
        QCOMPARE(sheets.size(), std::size_t(1));
        QCOMPARE(sheets[0][0][0].text, QString(80, 'x'));
    }

    // Every line is printed: a sheet's worth of lines after the other, each group laid
    // out in its fields.
    void allLinesGoOnSheetAfterSheet()
    {
        QStringList lines;
        for (int i = 0; i < 10; ++i)
            lines << QString("line%1\tx").arg(i);
        auto sheets = PaginateSheets(lines, {8, 12}, 80, 4);
        QCOMPARE(sheets.size(), std::size_t(3));
        QCOMPARE(Describe(sheets[0]).size(), 4);
        QCOMPARE(Describe(sheets[2]), (QList<QStringList>{{"0:line8", "8:x"}, {"0:line9", "8:x"}}));
        // Wide fields: each group of lines on as many sheets as its fields need.
        auto wide = PaginateSheets({"a\tb", "c\td", "e\tf"}, {50, 100}, 80, 2);
        QCOMPARE(wide.size(), std::size_t(4));
        QCOMPARE(Describe(wide[3]), (QList<QStringList>{{"0:f"}}));
    }

    void aLongBodyPrintsToTheEnd()
    {
        QtUi ui;
        SetUi(&ui);
        CMainFrame frame(CoreCommands{}, false);
        ui.AttachFrame(&frame);
        for (int line = 0; line < 400; ++line)
            PrintText("line %d\n", line);
        ShowText();
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("long.pdf"));
        const QStringList lines = frame.TextView()->toPlainText().split('\n');
        const int sheets = CountSheets(printer, frame.TextView()->font(), lines, frame.TextView()->PrintTabStops());
        QVERIFY2(sheets > 1, "400 lines do not fit one sheet");
        QCOMPARE(frame.PrintTextPane(printer), sheets);
        QCOMPARE(PdfPages(dir.filePath("long.pdf")), sheets);
        SetUi(&scripted);
    }

    void printingAWideBodyToPdfMakesSeveralSheets_data()
    {
        QTest::addColumn<int>("fields");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("sheets");
        // A field of 300 characters is wider than any sheet: each gets its own.
        QTest::newRow("four wide fields") << 4 << 300 << 4;
        QTest::newRow("narrow fields") << 3 << 5 << 1;
    }
    void printingAWideBodyToPdfMakesSeveralSheets()
    {
        QFETCH(int, fields);
        QFETCH(int, width);
        QFETCH(int, sheets);
        QtUi ui;
        SetUi(&ui);
        CMainFrame frame(CoreCommands{}, false);
        ui.AttachFrame(&frame);
        for (int line = 0; line < 5; ++line) {
            std::string text;
            for (int f = 0; f < fields; ++f)
                text += (f ? "\t" : "") + std::string(width, char('a' + f));
            PrintTextRaw(text + "\n");
        }
        ShowText();
        QTemporaryDir dir;
        QString pdf = dir.filePath("pane.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QCOMPARE(frame.PrintTextPane(printer), sheets);
        QCOMPARE(PdfPages(pdf), sheets);
        SetUi(&scripted);
    }
};

QTEST_MAIN(PrintingTest)
#include "printing_test.moc"
