/*
 * Splits tab-separated lines into sheets and draws them on a printer. PaginateSheets cuts the
 * lines into groups of a page's height and LayoutSheets divides each group across as many sheets
 * as its fields need, so the sheets of one group follow each other before the next group starts.
 * CountSheets and PrintLines take the same way through Measure and PaginateSheets; their numbers
 * agree as long as both see the same page size.
 */
#include "gui/text_printing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace {

constexpr int kDefaultField = 8;

}  // namespace

std::vector<PrintSheet> LayoutSheets(const QStringList& lines, const std::vector<int>& stops, int charsPerLine)
{
    charsPerLine = std::max(charsPerLine, 1);
    std::vector<QStringList> fields;
    std::size_t fieldCount = 0;
    for (const QString& line : lines) {
        // An empty line splits into one empty field, so a group of blank lines still makes a
        // sheet; no lines at all make none.
        fields.push_back(line.split('\t'));
        fieldCount = std::max<std::size_t>(fieldCount, fields.back().size());
    }
    // Start and end column of every field.
    std::vector<int> start(fieldCount), end(fieldCount);
    for (std::size_t i = 0; i < fieldCount; ++i) {
        start[i] = i == 0 ? 0 : end[i - 1];
        // A stop that lies before the field's start is raised to it, so no field gets a negative
        // width and the columns stay in order.
        end[i] = i < stops.size() ? std::max(stops[i], start[i]) : start[i] + kDefaultField;
    }
    std::vector<PrintSheet> sheets;
    std::size_t first = 0;
    // With stops 10, 30, 60 and 40 characters, fields 0 and 1 share a sheet, as they end at 30;
    // field 2 would end at 60 and starts the next sheet at column 0.
    while (first < fieldCount) {
        std::size_t last = first + 1;  // at least one field per sheet
        while (last < fieldCount && end[last] - start[first] <= charsPerLine)
            ++last;
        PrintSheet sheet;
        for (const QStringList& line : fields) {
            PrintLine out;
            for (std::size_t i = first; i < last && i < static_cast<std::size_t>(line.size()); ++i)
                out.push_back({start[i] - start[first], line[i].left(charsPerLine)});
            // A line without fields in this group is added empty, so that lines keep the same
            // height on sheets lying side by side.
            sheet.push_back(out);
        }
        sheets.push_back(sheet);
        first = last;
    }
    return sheets;
}

std::vector<PrintSheet> PaginateSheets(const QStringList& lines, const std::vector<int>& stops, int charsPerLine,
                                       int linesPerPage)
{
    // A step of 0 would keep the loop below from ending.
    linesPerPage = std::max(linesPerPage, 1);
    std::vector<PrintSheet> sheets;
    for (qsizetype first = 0; first < lines.size(); first += linesPerPage) {
        // The number of fields is counted anew for each group, so one group may need fewer sheets
        // across than another.
        std::vector<PrintSheet> group = LayoutSheets(lines.mid(first, linesPerPage), stops, charsPerLine);
        for (PrintSheet& sheet : group)
            sheets.push_back(std::move(sheet));
    }
    return sheets;
}

namespace {

// The printer's measures in the font: character width, line height, characters per
// line and lines per sheet.
struct SheetMeasures {
    int charWidth = 1;
    int lineHeight = 1;
    int ascent = 0;
    int charsPerLine = 1;
    int linesPerPage = 1;
};

SheetMeasures Measure(QPrinter& printer, const QFont& font, const QRect& page)
{
    // Measured for the printer, whose pixels are usually much finer than the screen's.
    QFontMetrics metrics(font, &printer);
    SheetMeasures m;
    m.charWidth = std::max(1, metrics.averageCharWidth());
    m.lineHeight = std::max(1, metrics.height() + metrics.leading());
    m.ascent = metrics.ascent();
    m.charsPerLine = page.width() / m.charWidth;
    m.linesPerPage = std::max(1, page.height() / m.lineHeight);
    return m;
}

}  // namespace

int CountSheets(QPrinter& printer, const QFont& font, const QStringList& lines, const std::vector<int>& stops)
{
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const SheetMeasures m = Measure(printer, font, page);
    return static_cast<int>(PaginateSheets(lines, stops, m.charsPerLine, m.linesPerPage).size());
}

int PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines, const std::vector<int>& stops,
               int fromSheet, int toSheet)
{
    QPainter painter;
    // A printer that cannot be started counts as 0 sheets printed.
    if (!painter.begin(&printer))
        return 0;
    painter.setFont(font);
    const SheetMeasures m = Measure(printer, font, painter.viewport());
    const std::vector<PrintSheet> sheets = PaginateSheets(lines, stops, m.charsPerLine, m.linesPerPage);
    const int first = fromSheet > 0 ? fromSheet : 1;
    const int last = toSheet > 0 ? std::min<int>(toSheet, static_cast<int>(sheets.size())) : static_cast<int>(sheets.size());
    int printed = 0;
    for (int s = first; s <= last; ++s) {
        // The break comes before each sheet but the first printed, which leaves no blank page at
        // either end.
        if (printed > 0)
            printer.newPage();
        // drawText takes the baseline, so the first line starts one ascent down to keep its top on
        // the page.
        int y = m.ascent;
        for (const PrintLine& line : sheets[static_cast<std::size_t>(s - 1)]) {
            for (const PrintField& field : line)
                painter.drawText(field.column * m.charWidth, y, field.text);
            y += m.lineHeight;
        }
        ++printed;
    }
    painter.end();
    return printed;
}
