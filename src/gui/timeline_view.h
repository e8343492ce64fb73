// The activity timeline picture: the log's time from left to right, one lane per login
// (or per table), each transaction a bar from its begin to its end coloured by its
// outcome (an open one runs to the end of the time shown, fading). The wheel zooms
// around the mouse, dragging pans, Fit shows the whole span. Hovering over a bar shows
// the transaction; clicking it chooses its xactid (the frame opens its begin page and
// selects the id for the Recover dialog).
#pragma once

#include "app/activity_timeline.h"
#include "gui/picture_views.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CTimelineView : public CPictureView {
    Q_OBJECT
public:
    using Fetch = std::function<std::shared_ptr<const cActivityTimeline>(bool ownPass)>;
    explicit CTimelineView(Fetch fetch, QWidget* parent = nullptr);

    void Refresh(bool reread) override;
    void Forget() override;
    QImage Render() const override;
    QString Summary() const override;
    bool FillsWidth() const override { return true; }
    QSize sizeHint() const override;

    // A model handed over directly (a report pass just made it).
    void Show(std::shared_ptr<const cActivityTimeline> timeline);
    const cActivityTimeline* Model() const { return timeline_.get(); }

    void SetLaneKind(LaneKind kind);
    LaneKind Lanes() const { return kind_; }
    const std::vector<cTimelineLane>& LaneList() const { return lanes_; }
    // The whole span across the width; zoom by a factor around a point of the width.
    void Fit();
    void Zoom(double factor, int aroundX);
    void Pan(int pixels);
    // Seconds of the log at the left and right edges of the bars' area.
    double ViewStart() const { return start_; }
    double ViewEnd() const { return start_ + Width() / pixelsPerSecond_; }

    // The times of the time axis' ticks when the view is width pixels wide: a round
    // step apart that puts them kMinimumTickSpacing pixels apart at least, no more of
    // them than the width holds.
    std::vector<double> AxisTicks(int width) const;
    // The bar of transaction index xact in lane index lane (may lie outside the widget).
    QRect BarRect(std::size_t lane, std::size_t xact) const;
    // The transaction under the point: (lane, index into the model's xacts).
    std::optional<std::pair<std::size_t, std::size_t>> BarAt(const QPoint& at) const;
    static QColor OutcomeColour(XactOutcome outcome);

    static constexpr int kLabelWidth = 170;
    static constexpr int kAxisHeight = 34;
    static constexpr int kLaneHeight = 22;
    static constexpr int kLegendHeight = 22;
    static constexpr int kMinimumTickSpacing = 110;  // pixels between the time axis' ticks at least

signals:
    // A bar was clicked: the xactid of its transaction.
    void transactionChosen(int32_t page, int32_t row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Paint(QPainter& painter, const QSize& size) const;
    double Width() const;
    double XOf(double seconds) const;
    void Relayout();

    Fetch fetch_;
    std::shared_ptr<const cActivityTimeline> timeline_;
    LaneKind kind_ = LaneKind::User;
    std::vector<cTimelineLane> lanes_;
    double spanStart_ = 0, spanEnd_ = 0;  // of the model, kept: every bar of an open transaction ends there
    double start_ = 0;               // seconds at the left edge of the bars
    double pixelsPerSecond_ = 1;
    bool fitted_ = false;            // follows the width until the user zooms or pans
    std::optional<QPoint> pressedAt_;
    double pressedStart_ = 0;
    bool dragged_ = false;
};
