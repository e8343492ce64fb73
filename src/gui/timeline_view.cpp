/*
 * Draws transactions as bars in lanes over a time axis and handles zooming, dragging, tooltips and
 * clicks. start_ (the time at the left edge of the bars) and pixelsPerSecond_ define the whole
 * mapping from time to pixels, which bars and ticks both take from XOf. Relayout derives the lanes
 * and the time span from the model and has to run before Fit, which turns the span into a scale.
 * Paint and BarAt share BarRect, so a click finds the bar where it is drawn. fitted_ holds until
 * the first zoom or drag.
 */
#include "gui/timeline_view.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRightMargin = 12;
constexpr double kMaxPixelsPerSecond = 300.0 * 40;  // a 1/300 s tick 40 pixels wide

// Steps of the time axis, in seconds; beyond the last, whole years of it.
constexpr double kSteps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800,
                             3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800, 2592000, 31536000};
constexpr double kYear = kSteps[std::size(kSteps) - 1];

QString LaneKindText(LaneKind kind)
{
    return kind == LaneKind::User ? "login" : "table";
}

// The round step whose ticks lie at least the minimum spacing apart.
double AxisStep(double pixelsPerSecond)
{
    // The steps must stay in ascending order, as the first that is wide enough wins. With a
    // minimum spacing of, say, 80 pixels and 1 pixel per second, 60 is too narrow and 120 is
    // taken.
    for (double s : kSteps)
        if (s * pixelsPerSecond >= CTimelineView::kMinimumTickSpacing)
            return s;
    // Rounded up to whole multiples of kYear, so the result is never 0; the scale must be above 0.
    return std::ceil(CTimelineView::kMinimumTickSpacing / (kYear * pixelsPerSecond)) * kYear;
}

// A tick's label: the date for a step of a day or more, else the time of day; a text
// that names no time ("invalid") whole.
QString TickLabel(double seconds, double step)
{
    const std::string text = TimeText(seconds, step < 1);
    // A full text has its date in the first 10 characters and its time from character 11 on.
    // Shorter ones are returned before substr, which throws for a start past the end.
    if (text.size() <= 11)
        return QString::fromStdString(text);
    return QString::fromStdString(step >= 86400 ? text.substr(0, 10) : text.substr(11));
}

}  // namespace

CTimelineView::CTimelineView(Fetch fetch, QWidget* parent) : CPictureView(parent), fetch_(std::move(fetch))
{
    setObjectName("activityTimeline");
    // Without tracking, Qt reports mouse moves only while a button is down, and the cursor would
    // not change over a bar.
    setMouseTracking(true);
    setMinimumWidth(kLabelWidth + 200);
    Relayout();
}

QColor CTimelineView::OutcomeColour(XactOutcome outcome)
{
    switch (outcome) {
    case XactOutcome::Committed: return {46, 125, 50};
    case XactOutcome::RolledBack: return {198, 40, 40};
    case XactOutcome::Open: return {240, 160, 0};
    case XactOutcome::Unrecognized: return {106, 27, 154};
    }
    return Qt::gray;
}

void CTimelineView::Refresh(bool reread)
{
    // The model it holds again (the dock shown, its tab chosen) keeps the zoom and lanes.
    if (std::shared_ptr<const cActivityTimeline> timeline = FetchedAnew(fetch_, reread, timeline_))
        Show(std::move(timeline));
}

void CTimelineView::Show(std::shared_ptr<const cActivityTimeline> timeline)
{
    timeline_ = std::move(timeline);
    // Before Fit, which reads the span set here. Fit also asks for the repaint.
    Relayout();
    Fit();
    emit summaryChanged();
}

void CTimelineView::Forget()
{
    timeline_.reset();
    Relayout();
    update();
    emit summaryChanged();
}

QString CTimelineView::Summary() const
{
    if (!timeline_)
        return "No transactions read yet: run a report, or Refresh for a pass of its own.";
    if (timeline_->xacts.empty())
        return QString("Database %1: no transaction (%2).")
            .arg(QString::fromStdString(timeline_->database), QString::fromStdString(timeline_->source));
    return QString("Database %1: %2 transactions from %3 to %4 in %5 lanes by %6 (%7).")
        .arg(QString::fromStdString(timeline_->database))
        .arg(timeline_->xacts.size())
        .arg(QString::fromStdString(TimeText(spanStart_)))
        .arg(QString::fromStdString(TimeText(spanEnd_)))
        .arg(lanes_.size())
        .arg(LaneKindText(kind_))
        .arg(QString::fromStdString(timeline_->source));
}

// Does not call Fit, so the time range on show stays the same when the lanes change.
void CTimelineView::SetLaneKind(LaneKind kind)
{
    kind_ = kind;
    Relayout();
    update();
    emit summaryChanged();
}

void CTimelineView::Relayout()
{
    lanes_ = timeline_ ? timeline_->Lanes(kind_) : std::vector<cTimelineLane>{};
    spanStart_ = timeline_ ? timeline_->SpanStart() : 0;
    spanEnd_ = timeline_ ? timeline_->SpanEnd() : 0;
    // At least one lane's height, so that the message shown without transactions has room.
    const int height = kAxisHeight + std::max<int>(1, static_cast<int>(lanes_.size())) * kLaneHeight + kLegendHeight + 8;
    setMinimumHeight(height);
    updateGeometry();
}

QSize CTimelineView::sizeHint() const
{
    return {900, minimumHeight()};
}

double CTimelineView::Width() const
{
    // The floor of 50 keeps the scale computed from it above 0 in a window narrower than the lane
    // names.
    return std::max(50, width() - kLabelWidth - kRightMargin);
}

double CTimelineView::XOf(double seconds) const
{
    return kLabelWidth + (seconds - start_) * pixelsPerSecond_;
}

// A margin of 1% of the span is left on either side. A span of 100 s in 1020 pixels gives 10
// pixels per second and a start 1 s before the first transaction: 10 pixels free, 1000 for the
// bars, 10 free.
void CTimelineView::Fit()
{
    fitted_ = true;
    if (!timeline_ || timeline_->xacts.empty()) {
        start_ = 0;
        pixelsPerSecond_ = 1;
        update();
        return;
    }
    const double first = spanStart_;
    double span = spanEnd_ - first;
    // Transactions that all fall on one instant have no span; one second avoids the division by
    // zero.
    if (span <= 0)
        span = 1;
    pixelsPerSecond_ = std::min(Width() / (span * 1.02), kMaxPixelsPerSecond);
    start_ = first - span * 0.01;
    update();
}

// Keeps the time under aroundX in place. With a start of 100 s and 10 pixels per second, a point
// 200 pixels into the bars is 120 s; a factor of 1.25 gives 12.5 pixels per second, and the start
// moves to 120 - 16 = 104 s.
void CTimelineView::Zoom(double factor, int aroundX)
{
    // Taken with the old scale, so it has to come before the new one is set.
    const double at = start_ + (aroundX - kLabelWidth) / pixelsPerSecond_;
    double span = timeline_ ? spanEnd_ - spanStart_ : 1;
    // Besides avoiding a division by zero, this keeps least under the upper bound for usual
    // widths; std::clamp requires its bounds in order.
    span = std::max(span, 1.0);
    const double least = Width() / (span * 20);  // zoomed out to 20 times the span at most
    pixelsPerSecond_ = std::clamp(pixelsPerSecond_ * factor, least, kMaxPixelsPerSecond);
    start_ = at - (aroundX - kLabelWidth) / pixelsPerSecond_;
    fitted_ = false;
    update();
}

void CTimelineView::Pan(int pixels)
{
    // A positive distance makes the start earlier, so the picture moves to the right.
    start_ -= pixels / pixelsPerSecond_;
    fitted_ = false;
    update();
}

// Needs a timeline and a valid xact index; it checks neither. The result may lie partly or wholly
// outside the bar area, which callers clip or test.
QRect CTimelineView::BarRect(std::size_t lane, std::size_t xact) const
{
    const cTimelineXact& x = timeline_->xacts[xact];
    const double left = XOf(SecondsOf(x.start));
    // A transaction without an end reaches to the end of the span.
    const double right = XOf(x.ended ? SecondsOf(x.end) : spanEnd_);
    const int y = kAxisHeight + static_cast<int>(lane) * kLaneHeight + 4;
    // Zoomed in, a far time can lie beyond the range of int, where the conversion would be
    // undefined; hence the limits before the cast. Rounding down here and up for the right edge
    // covers partial pixels.
    const int x0 = static_cast<int>(std::floor(std::clamp(left, -1e6, 1e7)));
    const int x1 = static_cast<int>(std::ceil(std::clamp(right, -1e6, 1e7)));
    // At least 3 pixels wide, so that a transaction of a single instant can be seen and clicked.
    return {x0, y, std::max(3, x1 - x0), kLaneHeight - 8};
}

std::optional<std::pair<std::size_t, std::size_t>> CTimelineView::BarAt(const QPoint& at) const
{
    // A point above the lanes must be turned away here, since its negative distance would become a
    // huge index or round to lane 0.
    if (!timeline_ || at.x() < kLabelWidth || at.y() < kAxisHeight)
        return std::nullopt;
    const std::size_t lane = static_cast<std::size_t>((at.y() - kAxisHeight) / kLaneHeight);
    if (lane >= lanes_.size())
        return std::nullopt;
    const std::vector<std::size_t>& xacts = lanes_[lane].xacts;
    // Each bar is taken one pixel wider on both sides, which makes thin ones easier to hit.
    for (auto it = xacts.rbegin(); it != xacts.rend(); ++it)  // the bar drawn last lies on top
        if (BarRect(lane, *it).adjusted(-1, 0, 1, 0).contains(at))
            return std::make_pair(lane, *it);
    return std::nullopt;
}

std::vector<double> CTimelineView::AxisTicks(int width) const
{
    // Counted, not summed: far from 1900 (a damaged date) a small step added to a time
    // can leave it as it was, and no more ticks than the width holds are made.
    const int barsRight = width - kRightMargin;
    const double step = AxisStep(pixelsPerSecond_);
    // The first multiple of the step at or after the left edge: a start of 103 with a step of 10
    // gives 110.
    const double first = std::ceil(start_ / step) * step;
    // Ticks lie at least the minimum spacing apart, so this many cover the width, with 2 to spare
    // for the edges and rounding.
    const int most = std::max(0, barsRight - kLabelWidth) / kMinimumTickSpacing + 2;
    std::vector<double> ticks;
    for (int i = 0; i < most; ++i) {
        const double t = first + i * step;
        const double at = XOf(t);
        if (at > barsRight)
            break;
        // A time rounded below the left edge, or onto the tick before.
        if (at < kLabelWidth - 0.5 || (!ticks.empty() && t <= ticks.back()))
            continue;
        ticks.push_back(t);
    }
    return ticks;
}

// Paints from back to front: lanes and names, grid and axis, bars, legend. The size comes from the
// caller so that Render can paint a picture of another size than the widget.
void CTimelineView::Paint(QPainter& p, const QSize& size) const
{
    const QRect all(QPoint(0, 0), size);
    p.fillRect(all, Qt::white);
    const int barsRight = size.width() - kRightMargin;
    if (!timeline_ || timeline_->xacts.empty()) {
        p.setPen(Qt::darkGray);
        p.drawText(all, Qt::AlignCenter, Summary());
        return;
    }

    // Lanes: a band each, names on the left.
    for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
        const int y = kAxisHeight + static_cast<int>(lane) * kLaneHeight;
        if (lane % 2)
            p.fillRect(0, y, size.width(), kLaneHeight, QColor(245, 245, 248));
        p.setPen(Qt::black);
        // Cut in the middle, so that both the beginning and the end of a long name stay readable.
        const QString name = fontMetrics().elidedText(QString::fromStdString(lanes_[lane].name), Qt::ElideMiddle,
                                                      kLabelWidth - 10);
        p.drawText(QRect(4, y, kLabelWidth - 8, kLaneHeight), Qt::AlignLeft | Qt::AlignVCenter, name);
    }
    const int lanesBottom = kAxisHeight + static_cast<int>(lanes_.size()) * kLaneHeight;

    // The time axis: ticks at a round step far enough apart to be read.
    const double step = AxisStep(pixelsPerSecond_);
    p.setPen(QColor(90, 90, 90));
    p.drawLine(kLabelWidth, kAxisHeight - 1, barsRight, kAxisHeight - 1);
    // The date at the left edge, which the tick labels leave out when the step is shorter than a
    // day.
    p.drawText(QRect(4, 2, kLabelWidth - 8, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(TimeText(start_).substr(0, 10)));
    for (double t : AxisTicks(size.width())) {
        const int x = static_cast<int>(std::lround(XOf(t)));
        p.setPen(QColor(225, 225, 230));
        p.drawLine(x, kAxisHeight, x, lanesBottom);
        p.setPen(QColor(90, 90, 90));
        p.drawLine(x, kAxisHeight - 6, x, kAxisHeight - 1);
        p.drawText(QRect(x - kMinimumTickSpacing / 2, kAxisHeight - 22, kMinimumTickSpacing, 14), Qt::AlignCenter,
                   TickLabel(t, step));
    }

    // The bars, clipped to the area right of the names.
    p.save();
    // Bars can begin under the names or run past the right margin. The clip ends with restore, as
    // the legend lies below this area.
    p.setClipRect(QRect(kLabelWidth, kAxisHeight, barsRight - kLabelWidth, lanesBottom - kAxisHeight));
    // The order has to match the numeric values of XactOutcome, because the loop below uses the
    // outcome itself as an index into fill and edge.
    const XactOutcome outcomes[] = {XactOutcome::Committed, XactOutcome::RolledBack, XactOutcome::Open,
                                    XactOutcome::Unrecognized};
    QColor fill[4], edge[4];
    for (int i = 0; i < 4; ++i) {
        fill[i] = OutcomeColour(outcomes[i]);
        edge[i] = fill[i].darker(140);
    }
    for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
        for (std::size_t index : lanes_[lane].xacts) {
            const cTimelineXact& x = timeline_->xacts[index];
            const QRect bar = BarRect(lane, index);
            if (bar.right() < kLabelWidth || bar.left() > barsRight)
                continue;
            const int o = static_cast<int>(x.outcome);
            // A transaction still open fades out to the right; a bar of 8 pixels or less is too
            // short for that and is filled evenly.
            if (x.outcome == XactOutcome::Open && bar.width() > 8) {
                QLinearGradient fade(bar.topLeft(), bar.topRight());
                fade.setColorAt(0, fill[o]);
                fade.setColorAt(1, QColor(fill[o].red(), fill[o].green(), fill[o].blue(), 60));
                p.fillRect(bar, fade);
            } else {
                p.fillRect(bar, fill[o]);
            }
            if (bar.width() > 4) {
                p.setPen(edge[o]);
                // drawRect's outline reaches one pixel beyond the given width and height, so both
                // are reduced to keep it on the bar.
                p.drawRect(bar.adjusted(0, 0, -1, -1));
            }
        }
    }
    p.restore();

    // The legend of the outcomes.
    int x = kLabelWidth;
    const int y = lanesBottom + 6;
    for (XactOutcome o : {XactOutcome::Committed, XactOutcome::RolledBack, XactOutcome::Open, XactOutcome::Unrecognized}) {
        // Only the outcome is set, which is enough to get the word for the legend from the same
        // function the tooltip uses.
        cTimelineXact sample;
        sample.outcome = o;
        const QString text = QString::fromStdString(o == XactOutcome::Unrecognized ? "unrecognized" : OutcomeText(sample));
        p.fillRect(x, y + 3, 14, 10, OutcomeColour(o));
        p.setPen(Qt::black);
        p.drawText(QRect(x + 18, y, 120, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
        // 14 for the box, 4 before the text and 12 to the next entry: a text of 60 pixels moves x
        // on by 90.
        x += 30 + fontMetrics().horizontalAdvance(text);
    }
}

void CTimelineView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p, size());
}

QImage CTimelineView::Render() const
{
    // A widget no wider than the lane names has no room for bars, so the preferred size is used
    // instead.
    const QSize size = width() > kLabelWidth ? this->size() : sizeHint();
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    // Paint measures names and legend with the widget's font, while a painter on an image does not
    // start with it; without this line text and measures could differ.
    p.setFont(font());
    Paint(p, size);
    return image;
}

void CTimelineView::resizeEvent(QResizeEvent* event)
{
    CPictureView::resizeEvent(event);
    // The whole span keeps filling the window as it is resized, but a range chosen by zooming or
    // dragging is left alone.
    if (fitted_)
        Fit();
}

void CTimelineView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely sideways turn, or one without a model, goes to the base class.
    if (delta == 0 || !timeline_) {
        CPictureView::wheelEvent(event);
        return;
    }
    // The factors are inverses, 1.25 * 0.8 = 1, so a step in and a step out restore the scale
    // unless a limit was reached.
    Zoom(delta > 0 ? 1.25 : 0.8, static_cast<int>(event->position().x()));
    event->accept();
}

void CTimelineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CPictureView::mousePressEvent(event);
        return;
    }
    // Whether this becomes a click or a drag is decided by the moves that follow; the start is
    // kept as the base of a drag.
    pressedAt_ = event->position().toPoint();
    pressedStart_ = start_;
    dragged_ = false;
}

void CTimelineView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (pressedAt_ && (event->buttons() & Qt::LeftButton)) {
        const int dx = at.x() - pressedAt_->x();
        // Up to 3 pixels still count as a click. Once set, the flag stays until the next press,
        // even if the mouse comes back.
        if (std::abs(dx) > 3)
            dragged_ = true;
        if (dragged_) {
            // Computed from the position at the press, not from the last move, so no rounding adds
            // up. At 10 pixels per second, 50 pixels to the right show 5 s earlier.
            start_ = pressedStart_ - dx / pixelsPerSecond_;
            fitted_ = false;
            update();
        }
        return;
    }
    setCursor(BarAt(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CTimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressedAt_) {
        CPictureView::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the return for a drag, so that later moves are treated as hovering again.
    pressedAt_.reset();
    if (dragged_)
        return;
    if (auto bar = BarAt(event->position().toPoint())) {
        const cTimelineXact& x = timeline_->xacts[bar->second];
        emit transactionChosen(x.page, x.row);
    }
}

bool CTimelineView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (auto bar = BarAt(help->pos())) {
            const cTimelineXact& x = timeline_->xacts[bar->second];
            QString tables;
            for (const std::string& t : x.tables)
                tables += (tables.isEmpty() ? "" : ", ") + QString::fromStdString(t);
            const QString text =
                QString("(%1, %2) %3 by %4\nbegan %5\n%6\n%7, %8 rows%9")
                    .arg(x.page)
                    .arg(x.row)
                    .arg(QString::fromStdString(x.name), QString::fromStdString(x.user),
                         QString::fromStdString(TimeText(SecondsOf(x.start), true)),
                         x.ended ? "ended " + QString::fromStdString(TimeText(SecondsOf(x.end), true))
                                 : QString("no end in the log"),
                         QString::fromStdString(OutcomeText(x)))
                    .arg(x.rows)
                    .arg(tables.isEmpty() ? QString() : "\ntables: " + tables);
            // The bar was looked up in widget coordinates, but showText expects the position on
            // the screen.
            QToolTip::showText(help->globalPos(), text, this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return CPictureView::event(event);
}
