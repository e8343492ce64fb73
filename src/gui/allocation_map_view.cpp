/*
 * Draws a fetched allocation map as a grid with a legend, and maps mouse positions back to
 * extents. Refresh and Forget change the held map, then Measure derives from it the legend's
 * width, the unread flags and the widget's size; painting and hit testing rely on these matching
 * the map. CellRect is the one place that gives a cell its position, and ExtentAt inverts it for
 * the tooltip, the cursor and the click. The widget and the rendered image share PaintMap.
 */
#include "gui/allocation_map_view.h"

#include "pages/page.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

// One sliver per bit of an extent's alloc byte; a cell 16 pixels wide gives slivers of 2.
constexpr int kSlivers = 8;
constexpr int kTopMargin = 4;

// An object's line of the legend.
QString LegendText(const cMapObject& o)
{
    return QString("%1  %2 pages").arg(QString::fromStdString(o.ShownName())).arg(o.pagesUsed);
}

// One part colour to three parts white: a channel of 100 becomes (100 + 765) / 4 = 216, and 0
// becomes 191.
QColor Pale(const QColor& c)
{
    // The colour of an owned page that is not in use: the owner's, mostly white.
    return QColor((c.red() + 3 * 255) / 4, (c.green() + 3 * 255) / 4, (c.blue() + 3 * 255) / 4);
}

}  // namespace

// Fetches nothing: the view starts without a map, sized by Measure for an empty one, until Refresh
// is called.
CAllocationMapView::CAllocationMapView(Fetch fetch, QWidget* parent) : CPictureView(parent), fetch_(std::move(fetch))
{
    setObjectName("allocationMap");
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hovering.
    setMouseTracking(true);
    // Qt then leaves the background unerased, so PaintMap has to fill the whole area itself before
    // it draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Measure();
}

void CAllocationMapView::Refresh(bool reread)
{
    // A null result leaves the held map, its measures and the picture as they were, and no signal
    // goes out.
    if (std::shared_ptr<const cAllocationMap> map = FetchedAnew(fetch_, reread, map_)) {
        map_ = std::move(map);
        // Has to follow the change of map at once: PaintMap indexes unread_ by the new map's
        // units, and flags left from a smaller map would be too few.
        Measure();
        update();
        emit summaryChanged();
    }
}

void CAllocationMapView::Forget()
{
    map_.reset();
    Measure();
    update();
    emit summaryChanged();
}

// Called after each change of map_ and when the font changes, since the legend's width comes from
// the text widths.
void CAllocationMapView::Measure()
{
    int widest = 0;
    unread_.assign(map_ ? static_cast<std::size_t>(map_->Units()) : 0, false);
    if (map_) {
        for (const cMapObject& o : map_->objects)
            widest = std::max(widest, fontMetrics().horizontalAdvance(LegendText(o)));
        // The list holds page numbers, so dividing gives the row. Numbers outside the map are
        // skipped, which keeps the index inside unread_; two pages of one unit set the same flag.
        for (int32_t page : map_->unreadUnits)
            if (page >= 0 && page / kAllocationUnit < map_->Units())
                unread_[static_cast<std::size_t>(page / kAllocationUnit)] = true;
    }
    // The 20 is the room for the colour box, the same offset at which PaintMap starts the text;
    // the 8 is the right margin.
    legendWidth_ = kLegendGap + 20 + widest + 8;
    resize(sizeHint());
}

void CAllocationMapView::changeEvent(QEvent* event)
{
    CPictureView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Measure();
}

QString CAllocationMapView::Summary() const
{
    if (!map_)
        return "No allocation map read yet.";
    QString text = QString("Database %1: %2 allocation units, %3 pages in use by %4 objects")
                       .arg(QString::fromStdString(map_->database))
                       .arg(map_->Units())
                       .arg(map_->PagesUsed())
                       .arg(map_->objects.size());
    if (!map_->unreadUnits.empty())
        text += QString("; %1 allocation pages could not be read (hatched)").arg(map_->unreadUnits.size());
    return text + ".";
}

// With 32 extents to a unit this is 48 + 32 * 17 = 592 pixels, whether or not a map is held.
int CAllocationMapView::GridWidth() const
{
    return kLabelWidth + cAllocationMap::kExtentsPerUnit * (kCellWidth + kGap);
}

int CAllocationMapView::GridHeight() const
{
    return kTopMargin + (map_ ? map_->Units() : 0) * (kCellHeight + kGap);
}

// The taller of grid and legend decides the height; the legend counts one line more than it has
// objects.
QSize CAllocationMapView::sizeHint() const
{
    const int legend = kTopMargin + (map_ ? static_cast<int>(map_->objects.size()) : 0) * kLegendLine + kLegendLine;
    return {GridWidth() + legendWidth_, std::max(GridHeight(), legend) + kTopMargin};
}

// Extent 33 is cell 1 of unit 1: x = 48 + 1 * 17 = 65, y = 4 + 1 * 13 = 17. PaintMap and ExtentAt
// both use this, so what is drawn is what is hit.
QRect CAllocationMapView::CellRect(std::size_t extent) const
{
    const int unit = static_cast<int>(extent / cAllocationMap::kExtentsPerUnit);
    const int i = static_cast<int>(extent % cAllocationMap::kExtentsPerUnit);
    return {kLabelWidth + i * (kCellWidth + kGap), kTopMargin + unit * (kCellHeight + kGap), kCellWidth, kCellHeight};
}

QPoint CAllocationMapView::CellCentre(std::size_t extent) const
{
    return CellRect(extent).center();
}

const cMapExtent* CAllocationMapView::ExtentAt(const QPoint& at) const
{
    // Tested before dividing, because integer division rounds towards zero and a point just left
    // of or above the grid would count as column or row 0.
    if (!map_ || at.x() < kLabelWidth || at.y() < kTopMargin)
        return nullptr;
    const int column = (at.x() - kLabelWidth) / (kCellWidth + kGap);
    const int unit = (at.y() - kTopMargin) / (kCellHeight + kGap);
    if (column >= cAllocationMap::kExtentsPerUnit || unit >= map_->Units())
        return nullptr;
    const std::size_t extent = static_cast<std::size_t>(unit) * cAllocationMap::kExtentsPerUnit + column;
    // The division also takes in the gap after a cell: x = 64 gives column 0, but cell 0 covers 48
    // to 63, so the answer is null. The pointer goes into the held map and is good only as long as
    // that map lives.
    return CellRect(extent).contains(at) ? &map_->extents[extent] : nullptr;
}

void CAllocationMapView::PaintMap(QPainter& p, const QRect& area) const
{
    p.fillRect(area, Qt::white);
    if (!map_) {
        p.setPen(Qt::darkGray);
        p.drawText(QRect(0, 0, GridWidth(), 40), Qt::AlignCenter, "No allocation map read yet.");
        return;
    }
    const int rowHeight = kCellHeight + kGap;
    const int units = map_->Units();
    // Only rows that the area touches are drawn. Clamping keeps both ends inside the map; with no
    // units both become 0, and the loop's own test on units stops it from reading extent 0.
    const int firstUnit = std::clamp((area.top() - kTopMargin) / rowHeight, 0, std::max(units - 1, 0));
    const int lastUnit = std::clamp((area.bottom() - kTopMargin) / rowHeight, 0, std::max(units - 1, 0));
    const QColor grid(215, 215, 215);
    const QBrush hatched(QColor(150, 150, 150), Qt::BDiagPattern);
    for (int unit = firstUnit; unit <= lastUnit && units > 0; ++unit) {
        const int y = kTopMargin + unit * rowHeight;
        p.setPen(Qt::darkGray);
        p.drawText(QRect(0, y, kLabelWidth - 6, kCellHeight), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(static_cast<long>(unit) * kAllocationUnit));
        for (int i = 0; i < cAllocationMap::kExtentsPerUnit; ++i) {
            const std::size_t index = static_cast<std::size_t>(unit) * cAllocationMap::kExtentsPerUnit + i;
            const QRect cell = CellRect(index);
            const cMapExtent& e = map_->extents[index];
            // Tested first, so a unit marked unread is hatched across the row whatever its extents
            // say.
            if (unread_[static_cast<std::size_t>(unit)]) {
                p.fillRect(cell, hatched);
            } else if (e.InUse()) {
                const QColor full = ObjectColour(e.objid);
                const QColor pale = Pale(full);
                const int sliver = kCellWidth / kSlivers;
                // With all eight pages in use one fill gives the same picture as eight slivers.
                if (e.alloc == 0xFF) {
                    p.fillRect(cell, full);
                } else {
                    // Bit 0 is the leftmost sliver: an alloc of 0x05 paints slivers 0 and 2 full
                    // and the other six pale.
                    for (int k = 0; k < kSlivers; ++k)
                        p.fillRect(cell.x() + k * sliver, cell.y(), sliver, kCellHeight,
                                   (e.alloc >> k) & 1 ? full : pale);
                }
            }
            p.setPen(grid);
            // drawRect with a one-pixel pen covers one pixel more than the size given, so the
            // smaller rectangle keeps the outline inside the cell.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }

    // The legend: one line per owner, in object id order.
    const int x = GridWidth() + kLegendGap;
    const int firstLine = std::max(0, (area.top() - kTopMargin) / kLegendLine - 1);
    for (std::size_t i = static_cast<std::size_t>(firstLine); i < map_->objects.size(); ++i) {
        const int y = kTopMargin + static_cast<int>(i) * kLegendLine;
        if (y > area.bottom())
            break;
        const cMapObject& o = map_->objects[i];
        p.fillRect(x, y + 2, 14, 12, ObjectColour(o.objid));
        p.setPen(Qt::black);
        p.drawRect(x, y + 2, 13, 11);
        p.drawText(QRect(x + 20, y, legendWidth_, kLegendLine), Qt::AlignLeft | Qt::AlignVCenter, LegendText(o));
    }
}

void CAllocationMapView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    PaintMap(p, event->rect());
}

// Paints the whole picture at its full size, not only the part visible on screen.
QImage CAllocationMapView::Render() const
{
    QImage image(sizeHint(), QImage::Format_RGB32);
    QPainter p(&image);
    // A painter on an image does not take the widget's font, and the legend's width was measured
    // with that font.
    p.setFont(font());
    PaintMap(p, image.rect());
    return image;
}

bool CAllocationMapView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const cMapExtent* e = ExtentAt(help->pos()))
            QToolTip::showText(help->globalPos(), QString::fromStdString(map_->Describe(*e)), this);
        else
            QToolTip::hideText();
        // Reported as handled in both cases, so the base class does not see the tooltip event;
        // away from a cell an old tip is hidden.
        return true;
    }
    return CPictureView::event(event);
}

void CAllocationMapView::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(ExtentAt(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    CPictureView::mouseMoveEvent(event);
}

void CAllocationMapView::mousePressEvent(QMouseEvent* event)
{
    // Only a left click on a cell is taken here; other presses, those in the gaps included, go on
    // to the base class.
    if (event->button() == Qt::LeftButton)
        if (const cMapExtent* e = ExtentAt(event->position().toPoint())) {
            emit pageChosen(e->firstPage);
            return;
        }
    CPictureView::mousePressEvent(event);
}
