/*
 * Measures, places and paints a stack of tables with bars beside their counts. Refresh passes what
 * it fetched to Show, which takes the tables from it and calls Relayout; Relayout measures every
 * text once and stores the positions in placed_. Paint and BarRect then only read those positions,
 * for the window and for Render's image alike. placed_ runs parallel to tables_, so a change of
 * tables_ or of the font needs a Relayout before the next painting.
 */
#include "gui/statistics_view.h"

#include "gui/dialog_parts.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kColumnGap = 18;  // between one column and the next
constexpr int kBarGap = 8;      // between a count and its bar
constexpr int kTableGap = 18;   // below a table
constexpr int kIndent = 4;      // of the cells from the table's left edge
constexpr int kMinimumWidth = 420;

const QColor kBand(244, 245, 249);
const QColor kHeadText(80, 80, 90);
const QColor kRule(190, 190, 200);

QFont Bold(QFont font)
{
    font.setBold(true);
    return font;
}

QString Where(const cStatisticsOfLog& s)
{
    QString where = "Database " + Q(s.database);
    if (!s.dumpFile.empty())
        where += " (dump " + Q(s.dumpFile) + ")";
    return where;
}

}  // namespace

// The opaque attribute tells Qt not to clear the background, so Paint has to fill the area itself.
// Relayout runs here to give the empty view its size before the first Show.
CStatisticsView::CStatisticsView(Fetch fetch, QWidget* parent) : CPictureView(parent), fetch_(std::move(fetch))
{
    setObjectName("statistics");
    setAttribute(Qt::WA_OpaquePaintEvent);
    Relayout();
}

// A null result from FetchedAnew leaves the tables on show as they are.
void CStatisticsView::Refresh(bool reread)
{
    if (std::shared_ptr<const cStatisticsOfLog> statistics = FetchedAnew(fetch_, reread, statistics_))
        Show(std::move(statistics));
}

void CStatisticsView::Show(std::shared_ptr<const cStatisticsOfLog> statistics)
{
    statistics_ = std::move(statistics);
    // Read from the member, since the parameter is empty after the move above.
    tables_ = statistics_ ? statistics_->Tables() : std::vector<cStatisticsTable>{};
    Relayout();
    update();
    emit summaryChanged();
}

void CStatisticsView::Forget()
{
    // Null takes the same path as new statistics: tables_ becomes empty, the layout shrinks and
    // Summary gives its first text.
    Show(nullptr);
}

QString CStatisticsView::Summary() const
{
    if (!statistics_)
        return "No statistics read yet: Refresh reads the log.";
    const cStatisticsOfLog& s = *statistics_;
    // Asked before HasFigures so that a stopped pass gets its own explanation and not the one
    // about an unreadable log.
    if (s.result == kStopped)
        return Where(s) + ": the pass over the log was stopped before its end; no figures are shown, as a part "
                          "of the log would pass for all of it. Refresh reads the log again.";
    if (!s.HasFigures())
        return Where(s) + ": the log could not be read to its end (see the messages); no figures are shown. "
                          "Refresh reads the log again.";
    const cLogStatistics& f = s.figures;
    QString text = QString("%1: %2 log records, %3 transactions")
                       .arg(Where(s))
                       .arg(f.RecordCount())
                       .arg(f.Transactions());
    // The test of FirstTime stands for both ends: LastTime is dereferenced without a test of its
    // own.
    if (f.FirstTime())
        text += QString(", from %1 to %2").arg(Q(StatisticsTime(*f.FirstTime())), Q(StatisticsTime(*f.LastTime())));
    else
        text += ", no times in the log";
    return text + ".";
}

QFont CStatisticsView::TitleFont() const
{
    QFont title = Bold(font());
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead. The
    // factor is the same, in whole numbers: 13 pixels become 78 / 5 = 15.
    if (title.pointSizeF() > 0)
        title.setPointSizeF(title.pointSizeF() * 1.2);
    else
        title.setPixelSize(title.pixelSize() * 6 / 5);
    return title;
}

// Works from top to bottom with y and, within a table, from left to right with x. Column widths
// come from the widest text, so the cells are read here by column index: a row needs at least as
// many cells as the table has columns.
void CStatisticsView::Relayout()
{
    const QFontMetrics plain(font()), bold(Bold(font())), title(TitleFont());
    rowHeight_ = plain.height() + 6;
    titleHeight_ = title.height() + 12;
    placed_.assign(tables_.size(), Placed{});
    int y = kMargin, widest = kMinimumWidth;
    for (std::size_t t = 0; t < tables_.size(); ++t) {
        const cStatisticsTable& table = tables_[t];
        Placed& at = placed_[t];
        at.top = y;
        const std::size_t columns = table.columns.size();
        at.left.assign(columns, 0);
        at.width.assign(columns, 0);
        at.barLeft.assign(columns, 0);
        at.largest.assign(columns, 0);
        int x = kMargin + kIndent;
        for (std::size_t c = 0; c < columns; ++c) {
            int w = bold.horizontalAdvance(Q(table.columns[c].head));
            for (const cStatisticsRow& row : table.rows)
                w = std::max(w, (row.total ? bold : plain).horizontalAdvance(Q(row.cells[c])));
            // With 50 pixels of text, the first column starts at 16 and ends at 66; its bars run
            // from 74 to at most 194, and the next column starts at 212.
            at.left[c] = x;
            at.width[c] = w;
            x += w;
            if (table.columns[c].bar) {
                at.largest[c] = table.Largest(c);
                at.barLeft[c] = x + kBarGap;
                x = at.barLeft[c] + kBarWidth;
            }
            x += kColumnGap;
        }
        // Takes back the gap added after the last column and puts the indent in its place: 212 -
        // 18 + 4 = 198.
        at.right = x - kColumnGap + kIndent;
        widest = std::max({widest, at.right, kMargin + title.horizontalAdvance(Q(table.title))});
        // One row is for the heads, and a table without rows still gets one, where Paint writes
        // "none". With rows of 20 and a title of 28, three rows take 28 + 80 + 18 = 126 pixels.
        y += titleHeight_ + rowHeight_ * (1 + static_cast<int>(std::max<std::size_t>(1, table.rows.size()))) +
             kTableGap;
    }
    // Room for the Summary text that Paint wraps into three rows when there are no tables.
    if (tables_.empty())
        y += 3 * rowHeight_;
    content_ = QSize(widest + kMargin, y + kMargin);
    setMinimumSize(content_);
    updateGeometry();
}

QSize CStatisticsView::sizeHint() const
{
    return content_;
}

// The 1 skips the row of heads: with top 12, title 28 and rows of 20, row 0 starts at 60. No
// bounds are checked, and Paint passes the row after the last to get the table's bottom edge.
int CStatisticsView::RowTop(std::size_t table, std::size_t row) const
{
    return placed_[table].top + titleHeight_ + rowHeight_ * (1 + static_cast<int>(row));
}

QRect CStatisticsView::BarRect(std::size_t table, std::size_t row, std::size_t column) const
{
    if (table >= tables_.size() || row >= tables_[table].rows.size() || column >= tables_[table].columns.size())
        return {};
    const cStatisticsTable& t = tables_[table];
    const cStatisticsRow& r = t.rows[row];
    const uint64_t largest = placed_[table].largest[column];
    // A row of totals has no bar, whatever its count. The test of largest keeps the division below
    // from dividing by zero.
    if (!t.columns[column].bar || r.total || r.counts[column] == 0 || largest == 0)
        return {};
    const double share = static_cast<double>(r.counts[column]) / static_cast<double>(largest);
    // A count of 30 against a largest of 80 gives 0.375 * 120 = 45 pixels. A count of 1 against
    // 1000 would round to 0, so it is raised to 1 pixel and can still be told from a count of 0.
    const int width = std::max(1, static_cast<int>(std::lround(share * kBarWidth)));
    return {placed_[table].barLeft[column], RowTop(table, row) + 4, width, rowHeight_ - 8};
}

// size is the whole picture and sets the width of titles and messages; area is the part to be
// redrawn, and tables and rows outside it are skipped.
void CStatisticsView::Paint(QPainter& p, const QSize& size, const QRect& area) const
{
    p.fillRect(area, Qt::white);
    const QFont plain = font(), bold = Bold(font()), title = TitleFont();
    if (tables_.empty()) {
        p.setFont(plain);
        p.setPen(Qt::darkGray);
        p.drawText(QRect(kMargin, kMargin, size.width() - 2 * kMargin, 3 * rowHeight_),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Summary());
        return;
    }
    for (std::size_t t = 0; t < tables_.size(); ++t) {
        const cStatisticsTable& table = tables_[t];
        const Placed& at = placed_[t];
        const std::size_t rows = std::max<std::size_t>(1, table.rows.size());
        const int bottom = RowTop(t, rows);
        if (bottom < area.top() || at.top > area.bottom())
            continue;
        const int right = at.right;

        p.setFont(title);
        p.setPen(Qt::black);
        p.drawText(QRect(kMargin, at.top, size.width() - 2 * kMargin, titleHeight_ - 4),
                   Qt::AlignLeft | Qt::AlignBottom, Q(table.title));
        const int head = at.top + titleHeight_;
        p.setFont(bold);
        p.setPen(kHeadText);
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            p.drawText(QRect(at.left[c], head, at.width[c], rowHeight_),
                       (table.columns[c].number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       Q(table.columns[c].head));
        p.setPen(kRule);
        p.drawLine(kMargin, head + rowHeight_ - 1, right, head + rowHeight_ - 1);

        if (table.rows.empty()) {
            p.setFont(plain);
            p.setPen(Qt::darkGray);
            // at.left[0] is read without a test, so a table without rows must still have a column.
            p.drawText(QRect(at.left[0], RowTop(t, 0), right - at.left[0], rowHeight_), Qt::AlignLeft | Qt::AlignVCenter,
                       "none");
            continue;
        }
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
            const int y = RowTop(t, r);
            if (y > area.bottom() || y + rowHeight_ < area.top())
                continue;
            const cStatisticsRow& row = table.rows[r];
            // The band goes behind every second row and is filled before the texts, which it would
            // otherwise cover.
            if (r % 2 && !row.total)
                p.fillRect(QRect(kMargin, y, right - kMargin, rowHeight_), kBand);
            // One rule above the first of a run of total rows. The test for r == 0 has to come
            // first, as r - 1 would wrap around for the unsigned index.
            if (row.total && (r == 0 || !table.rows[r - 1].total)) {
                p.setPen(kRule);
                p.drawLine(kMargin, y, right, y);
            }
            p.setFont(row.total ? bold : plain);
            p.setPen(Qt::black);
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                p.drawText(QRect(at.left[c], y, at.width[c], rowHeight_),
                           (table.columns[c].number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                           Q(row.cells[c]));
                // BarRect decides whether there is a bar; an empty rectangle means none.
                if (const QRect bar = BarRect(t, r, c); !bar.isEmpty())
                    p.fillRect(bar, BarColour());
            }
        }
    }
}

void CStatisticsView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    Paint(p, size(), event->rect());
}

QImage CStatisticsView::Render() const
{
    // A view wider than its tables keeps its width, a narrower one is widened to hold them; the
    // height is that of the content, scrolled out of sight or not.
    const QSize size(std::max(width(), content_.width()), content_.height());
    QImage image(size, QImage::Format_RGB32);
    // An image that could not be allocated is null and cannot be painted on; the caller gets it as
    // it is.
    if (image.isNull())
        return image;
    QPainter p(&image);
    Paint(p, size, QRect(QPoint(0, 0), size));
    return image;
}
