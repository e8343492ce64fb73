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
        fields.push_back(line.split('\t'));
        fieldCount = std::max<std::size_t>(fieldCount, fields.back().size());
    }
    // Start and end column of every field.
    std::vector<int> start(fieldCount), end(fieldCount);
    for (std::size_t i = 0; i < fieldCount; ++i) {
        start[i] = i == 0 ? 0 : end[i - 1];
        end[i] = i < stops.size() ? std::max(stops[i], start[i]) : start[i] + kDefaultField;
    }
    std::vector<PrintSheet> sheets;
    std::size_t first = 0;
    while (first < fieldCount) {
        std::size_t last = first + 1;  // at least one field per sheet
        while (last < fieldCount && end[last] - start[first] <= charsPerLine)
            ++last;
        PrintSheet sheet;
        for (const QStringList& line : fields) {
            PrintLine out;
            for (std::size_t i = first; i < last && i < static_cast<std::size_t>(line.size()); ++i)
                out.push_back({start[i] - start[first], line[i].left(charsPerLine)});
            sheet.push_back(out);
        }
        sheets.push_back(sheet);
        first = last;
    }
    return sheets;
}

int PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines, const std::vector<int>& stops)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    painter.setFont(font);
    QFontMetrics metrics(font, &printer);
    int charWidth = std::max(1, metrics.averageCharWidth());
    int lineHeight = std::max(1, metrics.height() + metrics.leading());
    QRect page = painter.viewport();
    int charsPerLine = page.width() / charWidth;
    int linesPerPage = std::max(1, page.height() / lineHeight);
    QStringList shown = lines.mid(0, linesPerPage);
    std::vector<PrintSheet> sheets = LayoutSheets(shown, stops, charsPerLine);
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        if (s > 0)
            printer.newPage();
        int y = metrics.ascent();
        for (const PrintLine& line : sheets[s]) {
            for (const PrintField& field : line)
                painter.drawText(field.column * charWidth, y, field.text);
            y += lineHeight;
        }
    }
    painter.end();
    return static_cast<int>(sheets.size());
}
