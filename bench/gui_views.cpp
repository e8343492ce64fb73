// The windowed program's pictures and its text pane at size, offscreen:
//   - the allocation map of a database: reading its allocation pages through the image
//     server, drawing the part a 1280x960 window shows and drawing all of it (the PNG
//     export), against the one-second budget of a drawing and against sqlite3 reading
//     the same allocation pages from the image;
//   - the activity timeline of its log: the timeline's own pass and a drawing of every
//     bar;
//   - the statistics of its log: the Statistics window's pass and a drawing of all its
//     tables (the PNG export);
//   - the text pane holding a report of the "Display"/"TextLimit" default size: showing
//     it, scrolling through it and a Find of its last line, against a plain
//     QPlainTextEdit given the same text.
//
//   gui-views-bench IMAGE_DIR [DATABASE]     (DATABASE: testdb)
//
// The image is a server image (tessarok-mkimage --out IMAGE_DIR); bench/run makes one of
// about 100,000 pages. Figures are printed, never checked.
#include "app/commands.h"
#include "app/log_statistics_pass.h"
#include "app/open_database.h"
#include "base/document.h"
#include "base/shared_block.h"
#include "gui/allocation_map_view.h"
#include "gui/statistics_view.h"
#include "gui/text_views.h"
#include "gui/timeline_view.h"
#include "server/catalog.h"
#include "server/connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

double Seconds(QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e9;
}

// sqlite3 reading the allocation pages from the image: the floor of the map's reads.
double SqliteFloor(const std::filesystem::path& file)
{
    // The file name goes to sqlite3 as one argument, never through a shell.
    QProcess sqlite;
    sqlite.setStandardOutputFile(QProcess::nullDevice());
    sqlite.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    sqlite.start("sqlite3", {QString::fromStdString(file.string()),
                             "select length(data) from pages where pageno % 256 = 0"});
    if (!sqlite.waitForFinished(-1) || sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0)
        return -1;
    return Seconds(clock);
}

void BenchAllocationMap(const std::filesystem::path& image, const std::string& database)
{
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<const cAllocationMap> map = AllocationMapCommand(true);
    const double read = Seconds(clock);
    if (!map) {
        std::printf("allocation map: not read\n");
        return;
    }
    CAllocationMapView view([map](bool) { return map; });
    view.Refresh(false);
    const QSize whole = view.sizeHint();
    QImage window(1280, 960, QImage::Format_RGB32);
    clock.restart();
    {
        QPainter p(&window);
        view.PaintMap(p, window.rect());
    }
    const double shown = Seconds(clock);
    clock.restart();
    const QImage all = view.Render();
    const double everything = Seconds(clock);
    const double floor = SqliteFloor(image / (database + ".db"));
    std::printf("allocation map: %d pages in %d units, %ld pages in use by %zu objects\n", map->databasePages,
                map->Units(), map->PagesUsed(), map->objects.size());
    std::printf("  read the allocation pages   %8.3f s   (sqlite3 reads them in %.3f s: %.1fx)\n", read, floor,
                floor > 0 ? read / floor : 0.0);
    std::printf("  draw a 1280x960 window      %8.3f s   (%.1f%% of the 1 s budget)\n", shown, shown * 100);
    std::printf("  draw all of it %5dx%-6d  %8.3f s   (%.1f%% of the 1 s budget)\n", whole.width(), whole.height(),
                everything, everything * 100);
    std::printf("  read and draw the window    %8.3f s   (%.1f%% of the 1 s budget)\n", read + shown,
                (read + shown) * 100);
    (void)all;
}

void BenchTimeline()
{
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<const cActivityTimeline> timeline = TimelineCommand(true);
    const double pass = Seconds(clock);
    if (!timeline) {
        std::printf("activity timeline: no pass\n");
        return;
    }
    CTimelineView view([timeline](bool) { return timeline; });
    view.resize(1280, 400);
    view.Refresh(false);
    clock.restart();
    const QImage image = view.Render();
    const double drawn = Seconds(clock);
    view.SetLaneKind(LaneKind::Table);
    clock.restart();
    const QImage tables = view.Render();
    const double byTable = Seconds(clock);
    std::printf("activity timeline: %zu transactions\n", timeline->xacts.size());
    std::printf("  its own pass over the log   %8.3f s\n", pass);
    std::printf("  draw every bar by login     %8.3f s   (%.1f%% of a second)\n", drawn, drawn * 100);
    std::printf("  draw every bar by table     %8.3f s   (%.1f%% of a second)\n", byTable, byTable * 100);
    (void)image;
    (void)tables;
}

void BenchStatistics()
{
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<const cStatisticsOfLog> statistics = StatisticsCommand(true);
    const double pass = Seconds(clock);
    if (!statistics || !statistics->HasFigures()) {
        std::printf("statistics: no pass\n");
        return;
    }
    CStatisticsView view([statistics](bool) { return statistics; });
    view.resize(1280, 400);
    view.Refresh(false);
    std::size_t rows = 0;
    for (const cStatisticsTable& table : view.TableList())
        rows += table.rows.size();
    clock.restart();
    const QImage image = view.Render();
    const double drawn = Seconds(clock);
    std::printf("statistics: %llu log records, %llu transactions, %zu table rows\n",
                static_cast<unsigned long long>(statistics->figures.RecordCount()),
                static_cast<unsigned long long>(statistics->figures.Transactions()), rows);
    std::printf("  its own pass over the log   %8.3f s\n", pass);
    std::printf("  draw all of it %5dx%-6d  %8.3f s   (%.1f%% of a second)\n", image.width(), image.height(), drawn,
                drawn * 100);
}

// A report of the default text limit's size, as the audit report lays out its rows.
std::string LargeReport(std::size_t characters)
{
    std::string text;
    text.reserve(characters + 256);
    char line[160];
    for (long i = 0; text.size() < characters - 200; ++i) {
        std::snprintf(line, sizeof line,
                      "insert:\t%ld\tcustomer %ld\tSpringfield\tJun 30 1998  8:03:47:377AM\t12.50\tsome text\r\n", i,
                      i % 977);
        text += line;
    }
    text += "THE-LAST-LINE\r\n";
    return text;
}

void BenchTextPane()
{
    const std::size_t size = static_cast<std::size_t>(BodyLimit()) - 1024;
    const std::string body = LargeReport(size);
    const std::vector<int> stops = ComputeTabStops(body);
    QElapsedTimer clock;

    CTxtVw pane;
    pane.resize(1200, 700);
    pane.show();
    QApplication::processEvents();
    clock.start();
    pane.ShowText(body, stops);
    QApplication::processEvents();
    const double shown = Seconds(clock);
    clock.restart();
    for (int i = 0; i < 100; ++i) {
        pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->value() + pane.VisibleLines());
        pane.repaint();
    }
    const double pages = Seconds(clock);
    clock.restart();
    pane.verticalScrollBar()->setValue(pane.verticalScrollBar()->maximum());
    pane.repaint();
    const double toEnd = Seconds(clock);
    clock.restart();
    pane.moveCursor(QTextCursor::Start);
    const bool found = pane.find("THE-LAST-LINE");
    pane.repaint();
    const double find = Seconds(clock);

    QPlainTextEdit plain;
    plain.resize(1200, 700);
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.show();
    QApplication::processEvents();
    const QString text = PaneText(body);
    clock.restart();
    plain.setPlainText(text);
    QApplication::processEvents();
    const double plainShown = Seconds(clock);
    clock.restart();
    plain.moveCursor(QTextCursor::Start);
    plain.find("THE-LAST-LINE");
    const double plainFind = Seconds(clock);

    std::printf("text pane: %zu characters (the Display/TextLimit default %ld), %d lines\n", body.size(),
                static_cast<long>(BodyLimit()), pane.document()->blockCount());
    std::printf("  show the report             %8.3f s   (a plain QPlainTextEdit: %.3f s, %.2fx)\n", shown,
                plainShown, plainShown > 0 ? shown / plainShown : 0.0);
    std::printf("  100 pages down              %8.3f s   (%.1f ms a page)\n", pages, pages * 10);
    std::printf("  to the end                  %8.3f s\n", toEnd);
    std::printf("  Find the last line          %8.3f s   (%s; a plain QPlainTextEdit: %.3f s)\n", find,
                found ? "found" : "NOT FOUND", plainFind);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui-views-bench IMAGE_DIR [DATABASE]\n");
        return 2;
    }
    const std::filesystem::path image = std::filesystem::absolute(argv[1]);
    const std::string database = argc > 2 ? argv[2] : "testdb";
    setenv("TESSAROK_IMAGE_PATH", image.parent_path().c_str(), 1);
    AllocateSharedBlock();
    FillSharedBlock(image.filename().string(), "sa", database, "");
    if (Connect() != 1) {
        std::fprintf(stderr, "gui-views-bench: cannot open %s of %s\n", database.c_str(), image.c_str());
        return 1;
    }
    BenchAllocationMap(image, database);
    BenchTimeline();
    BenchStatistics();
    BenchTextPane();
    Shutdown();
    return 0;
}
