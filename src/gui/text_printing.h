// Printing of the text pane: all of its lines, a sheet's worth at a time, each line's
// tab-separated fields placed at the pane's tab stops. Fields that do not fit across
// one sheet go on following sheets, one group of fields per sheet.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QPrinter;
class QFont;

struct PrintField {
    int column;    // character column on the sheet
    QString text;  // cut at characters-per-line characters
};
using PrintLine = std::vector<PrintField>;
using PrintSheet = std::vector<PrintLine>;

// Lays out lines on sheets. stops are the tab stops in characters (the end of field i
// is stops[i]); a field past the last stop ends 8 characters after its start.
std::vector<PrintSheet> LayoutSheets(const QStringList& lines, const std::vector<int>& stops, int charsPerLine);

// The sheets of all the lines: linesPerPage lines at a time, each group laid out by
// LayoutSheets.
std::vector<PrintSheet> PaginateSheets(const QStringList& lines, const std::vector<int>& stops, int charsPerLine,
                                       int linesPerPage);

// Prints every line in the font, or the sheets fromSheet .. toSheet (1-based, 0: all)
// of them; returns the sheets printed.
int PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines, const std::vector<int>& stops,
               int fromSheet = 0, int toSheet = 0);
// The sheets that printing the lines on this printer makes.
int CountSheets(QPrinter& printer, const QFont& font, const QStringList& lines, const std::vector<int>& stops);
