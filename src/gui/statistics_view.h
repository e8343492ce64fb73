// The Statistics window: the figures of tessarok-report --stats over the whole log, as
// tables under their titles (log records by kind, the log's time span, transactions by
// outcome, by user, row changes by table, transactions by hour, the transactions that
// stand out), one below the other. Each column of counts has a bar beside each count,
// as long against the column's longest bar as the count is against the column's largest
// count. The view follows the width of its dock and scrolls up and down. A pass that
// was stopped or could not read the whole log shows a line that says so, and no figures.
#pragma once

#include "app/log_statistics_pass.h"
#include "gui/picture_views.h"

#include <QFont>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CStatisticsView : public CPictureView {
    Q_OBJECT
public:
    using Fetch = std::function<std::shared_ptr<const cStatisticsOfLog>(bool ownPass)>;
    explicit CStatisticsView(Fetch fetch, QWidget* parent = nullptr);

    void Refresh(bool reread) override;
    void Forget() override;
    QImage Render() const override;
    QString Summary() const override;
    bool FillsWidth() const override { return true; }
    QSize sizeHint() const override;

    // Statistics handed over directly.
    void Show(std::shared_ptr<const cStatisticsOfLog> statistics);
    const cStatisticsOfLog* Model() const { return statistics_.get(); }
    // The tables shown (none without figures).
    const std::vector<cStatisticsTable>& TableList() const { return tables_; }

    // Where the bar of a count is drawn: table, row and column indexes into TableList;
    // an empty rectangle for a count of 0 or a column without bars.
    QRect BarRect(std::size_t table, std::size_t row, std::size_t column) const;
    static QColor BarColour() { return {70, 120, 180}; }

    static constexpr int kBarWidth = 120;  // the bar of a column's largest count
    static constexpr int kMargin = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where a table lies: its top and right edge, the left edge and width of each
    // column's text, and the left edge of each column's bars with the largest count
    // they are measured against.
    struct Placed {
        int top = 0, right = 0;
        std::vector<int> left, width, barLeft;
        std::vector<uint64_t> largest;
    };
    void Relayout();
    int RowTop(std::size_t table, std::size_t row) const;
    QFont TitleFont() const;
    void Paint(QPainter& painter, const QSize& size, const QRect& area) const;

    Fetch fetch_;
    std::shared_ptr<const cStatisticsOfLog> statistics_;
    std::vector<cStatisticsTable> tables_;
    std::vector<Placed> placed_;
    int rowHeight_ = 20;
    int titleHeight_ = 28;
    QSize content_;
};
