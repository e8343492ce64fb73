// The allocation map picture: every allocation unit of the database as a row of its 32
// extents, each cell coloured by the object that owns the extent (ObjectColour) and
// split into 8 slivers, one per page, full where the page is in use and pale where it is
// not; free extents blank, units whose allocation page could not be read hatched. A
// legend beside the grid names each object with its colour. Hovering over a cell shows
// the extent, object, index and pages in use; clicking it opens the extent's first page.
#pragma once

#include "app/allocation_map.h"
#include "gui/picture_views.h"

#include <functional>
#include <memory>
#include <vector>

class CAllocationMapView : public CPictureView {
    Q_OBJECT
public:
    using Fetch = std::function<std::shared_ptr<const cAllocationMap>(bool reread)>;
    explicit CAllocationMapView(Fetch fetch, QWidget* parent = nullptr);

    void Refresh(bool reread) override;
    void Forget() override;
    QImage Render() const override;
    QString Summary() const override;
    QSize sizeHint() const override;

    const cAllocationMap* Model() const { return map_.get(); }
    // The extent whose cell lies under the point, or null.
    const cMapExtent* ExtentAt(const QPoint& at) const;
    // The centre of an extent's cell (for tests and the screenshot script).
    QPoint CellCentre(std::size_t extent) const;
    // Paints the part of the picture inside the rectangle.
    void PaintMap(QPainter& painter, const QRect& area) const;

    static constexpr int kCellWidth = 16;   // 8 slivers of 2 pixels
    static constexpr int kCellHeight = 12;
    static constexpr int kGap = 1;
    static constexpr int kLabelWidth = 48;  // the unit's first page number
    static constexpr int kLegendGap = 16;
    static constexpr int kLegendLine = 16;

signals:
    // A cell was clicked: the first page of its extent.
    void pageChosen(int32_t page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect CellRect(std::size_t extent) const;
    int GridWidth() const;
    int GridHeight() const;
    // The legend's width and the units whose allocation page could not be read, of
    // the map held (and the font); the view's size follows.
    void Measure();

    Fetch fetch_;
    std::shared_ptr<const cAllocationMap> map_;
    int legendWidth_ = 0;
    std::vector<bool> unread_;  // per allocation unit
};
