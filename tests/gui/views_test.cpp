// The pictures of the windowed program on a generated Sybase 11 image of five
// allocation units, their models checked against what the generator wrote:
//   - the allocation map against the image's own pages (each extent's owner and index
//     from the stored pages' headers, read here; its pages in use from the pages stored)
//     and the ground truth's catalog names and page lists; its cell hover, click and
//     PNG export;
//   - the activity timeline against the ground truth's transactions (xactid, login,
//     begin and end, outcome, tables, rows, lanes), of its own pass and of a report pass
//     the user ran; a bar clicked shows its begin page and fills the Recover dialog;
//   - the statistics of the log against the ground truth's transactions (by outcome,
//     by user, row changes by table) and its log record count; the bars of the counts in
//     the picture exported; a pass stopped from its progress window shows no figures;
//   - all three follow Change Database.
#include "connected_frame.h"
#include "image_extents.h"
#include "window_watcher.h"

#include "base/progress.h"
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"
#include "gui/allocation_map_view.h"
#include "gui/file_choice.h"
#include "gui/progress_windows.h"
#include "gui/statistics_view.h"
#include "gui/timeline_view.h"

#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolTip>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

using namespace report_e2e;
using nlohmann::json;

namespace {

XactOutcome OutcomeOf(const json& x)
{
    const std::string status = x["status"].get<std::string>();
    return status == "C" ? XactOutcome::Committed
           : status == "R" ? XactOutcome::RolledBack
           : status == "X" ? XactOutcome::Unrecognized
                           : XactOutcome::Open;
}

// "owner.name" of each table a transaction changed, in order of first change.
std::vector<std::string> TablesOf(const json& x)
{
    std::vector<std::string> tables;
    for (const json& c : x["changes"]) {
        const std::string t = c["owner"].get<std::string>() + "." + c["table"].get<std::string>();
        if (std::find(tables.begin(), tables.end(), t) == tables.end())
            tables.push_back(t);
    }
    return tables;
}

}  // namespace

class ViewsTest : public QObject {
    Q_OBJECT
    ScriptedUi scripted;
    std::unique_ptr<GeneratedImage> image;
    std::optional<ExpectedReport> expected;
    std::unique_ptr<WatchedUi> ui;
    std::unique_ptr<CMainFrame> frame;
    WindowWatcher watcher;

    CAllocationMapView* Map()
    {
        frame->Action(cmd::kAllocationMap)->trigger();
        CViewDock* dock = frame->Dock(cmd::kAllocationMap);
        return dock ? qobject_cast<CAllocationMapView*>(dock->View()) : nullptr;
    }
    CTimelineView* Timeline()
    {
        frame->Action(cmd::kTimeline)->trigger();
        CViewDock* dock = frame->Dock(cmd::kTimeline);
        return dock ? qobject_cast<CTimelineView*>(dock->View()) : nullptr;
    }

    CStatisticsView* Statistics()
    {
        frame->Action(cmd::kStatistics)->trigger();
        CViewDock* dock = frame->Dock(cmd::kStatistics);
        return dock ? qobject_cast<CStatisticsView*>(dock->View()) : nullptr;
    }
    // The table of the view under the title, or null.
    static const cStatisticsTable* TableTitled(const CStatisticsView& view, const std::string& title)
    {
        for (const cStatisticsTable& t : view.TableList())
            if (t.title == title)
                return &t;
        return nullptr;
    }
    // The rows of a table by their first cell, each the texts of its other cells.
    static std::map<std::string, std::vector<std::string>> RowsByName(const cStatisticsTable& table)
    {
        std::map<std::string, std::vector<std::string>> rows;
        for (const cStatisticsRow& r : table.rows)
            if (!r.total)
                rows.emplace(r.cells[0], std::vector<std::string>(r.cells.begin() + 1, r.cells.end()));
        return rows;
    }

    // The model's transactions match the ground truth's, one for one.
    void CompareTimeline(const cActivityTimeline& model, const std::vector<const json*>& want)
    {
        std::map<std::pair<int32_t, int32_t>, const cTimelineXact*> byId;
        for (const cTimelineXact& x : model.xacts)
            QVERIFY2(byId.emplace(std::pair<int32_t, int32_t>{x.page, x.row}, &x).second, "a transaction twice");
        QCOMPARE(model.xacts.size(), want.size());
        for (const json* x : want) {
            const int32_t page = (*x)["xactid"]["page"].get<int32_t>(), row = (*x)["xactid"]["row"].get<int32_t>();
            const QString id = QString("(%1, %2)").arg(page).arg(row);
            auto it = byId.find({page, row});
            QVERIFY2(it != byId.end(), qPrintable(id + " missing"));
            const cTimelineXact& got = *it->second;
            QCOMPARE(got.user, expected->User(*x));
            QCOMPARE(got.start.days, (*x)["start"]["days"].get<int32_t>());
            QCOMPARE(got.start.ticks, (*x)["start"]["ticks"].get<int32_t>());
            // The time texts of the picture are the ground truth's.
            QCOMPARE(TimeText(SecondsOf(got.start), true), (*x)["start"]["text"].get<std::string>());
            QCOMPARE(got.outcome, OutcomeOf(*x));
            QCOMPARE(got.ended, !(*x)["end"].is_null());
            if (got.ended) {
                QCOMPARE(got.end.days, (*x)["end"]["days"].get<int32_t>());
                QCOMPARE(got.end.ticks, (*x)["end"]["ticks"].get<int32_t>());
            }
            QCOMPARE(got.tables, TablesOf(*x));
            QCOMPARE(got.rows, (*x)["changes"].size());
        }
    }

private slots:
    void initTestCase()
    {
        image = std::make_unique<GeneratedImage>();
        QVERIFY(Generate(*image, {"--seed", "5", "--transactions", "80", "--rows", "1-4", "--outcomes", "60,15,15,10",
                                  "--initial-rows", "300", "--guest"}));
        QVERIFY(image->truth["database"]["size"].get<int>() >= 4 * 256);
        expected.emplace(image->truth);
        qApp->installEventFilter(&watcher);
    }
    void cleanupTestCase() { qApp->removeEventFilter(&watcher); }

    void init()
    {
        FreshState(scripted);
        watcher.Reset();
        ui = std::make_unique<WatchedUi>();
        frame = OpenFrame(*ui, image->image.parent_path().string(), image->image.filename().string(), image->database,
                          "");
        QVERIFY(frame);
        frame->resize(1200, 900);
    }
    void cleanup()
    {
        SetFileChooser({});
        CloseFrame(frame, scripted);
        ui.reset();
        QCOMPARE(watcher.unexpected, QStringList{});
    }

    // Every extent's owner, index and pages in use are those of the pages the image
    // stores; the legend names the catalog's objects.
    void allocationMapIsTheImagesExtents()
    {
        CAllocationMapView* view = Map();
        QVERIFY(view && view->Model());
        const cAllocationMap& map = *view->Model();
        const int32_t size = image->truth["database"]["size"].get<int32_t>();
        QCOMPARE(map.databasePages, size);
        QCOMPARE(map.Units(), size / 256);
        QVERIFY(map.unreadUnits.empty());
        QCOMPARE(map.database, image->database);

        const std::map<int32_t, StoredExtent> stored = StoredExtents(image->truth);
        // The ground truth's page lists name exactly the pages stored.
        std::set<int32_t> listed;
        for (const auto& [kind, pages] : image->truth["pages"].items())
            for (const json& p : pages)
                listed.insert(p.get<int32_t>());
        long storedPages = 0;
        for (const auto& [first, e] : stored)
            storedPages += e.pages;
        QCOMPARE(static_cast<long>(listed.size()), storedPages);

        long inUse = 0;
        for (const cMapExtent& e : map.extents) {
            const QString where = QString("extent %1").arg(e.firstPage);
            auto it = stored.find(e.firstPage);
            if (it == stored.end()) {
                QVERIFY2(!e.InUse(), qPrintable(where + " is free in the image"));
                continue;
            }
            QVERIFY2(e.InUse(), qPrintable(where));
            QCOMPARE(e.objid, it->second.objid);
            QCOMPARE(int(e.indid), it->second.indid);
            QCOMPARE(e.PagesUsed(), it->second.pages);
            inUse += e.PagesUsed();
        }
        QCOMPARE(inUse, storedPages);
        // The log's extents hold its pages and its OAM page.
        QVERIFY(LogPagesInUse(image->truth) > static_cast<long>(image->truth["pages"]["log"].size()));
        QCOMPARE(map.PagesUsed(kSyslogsObjectId), LogPagesInUse(image->truth));

        // One legend entry per owner, named as the catalog names it, each its own colour.
        std::map<int64_t, std::string> names;
        for (const json& o : image->truth["catalog"])
            names[o["id"].get<int64_t>()] = o["owner"].get<std::string>() + "." + o["name"].get<std::string>();
        std::set<int32_t> owners;
        for (const auto& [first, e] : stored)
            owners.insert(e.objid);
        QCOMPARE(map.objects.size(), owners.size());
        std::set<QRgb> colours;
        for (const cMapObject& o : map.objects) {
            QVERIFY(owners.count(o.objid));
            QCOMPARE(o.ShownName(), names.at(o.objid));
            colours.insert(ObjectColour(o.objid).rgb());
        }
        QCOMPARE(colours.size(), map.objects.size());
    }

    // Hovering over a cell names the extent; clicking it shows its first page; the
    // PNG export is the whole picture with the owners' colours.
    void allocationMapHoverClickAndExport()
    {
        CAllocationMapView* view = Map();
        QVERIFY(view && view->Model());
        const cAllocationMap& map = *view->Model();
        const int32_t firstLog = image->truth["log"]["first_page"].get<int32_t>();
        const std::size_t index = static_cast<std::size_t>(firstLog / 8);
        const cMapExtent& e = map.extents[index];
        const int used = StoredExtents(image->truth).at(e.firstPage).pages;

        QHelpEvent hover(QEvent::ToolTip, view->CellCentre(index), view->mapToGlobal(view->CellCentre(index)));
        QApplication::sendEvent(view, &hover);
        QTRY_COMPARE(QToolTip::text(), QString("Extent %1 (pages %1-%2): dbo.syslogs, data, %3 of 8 pages in use")
                                            .arg(e.firstPage)
                                            .arg(e.firstPage + 7)
                                            .arg(used));

        // A data page of a user table, through a click on its cell.
        const json& dataPage = image->truth["data_rows"][0];
        const int32_t page = dataPage["page"].get<int32_t>();
        QTest::mouseClick(view, Qt::LeftButton, {}, view->CellCentre(static_cast<std::size_t>(page / 8)));
        QCOMPARE(SharedBlock().currentPage, page / 8 * 8);
        QCOMPARE(frame->Pane(4)->text().trimmed(), QString::number(page / 8 * 8));

        QTemporaryDir dir;
        const QString png = dir.filePath("map.png");
        QVERIFY(frame->Dock(cmd::kAllocationMap)->ExportPng(png));
        const QImage picture(png);
        QCOMPARE(picture.size(), view->sizeHint());
        // A fully used extent is its owner's colour; a free one is white.
        for (std::size_t i = 0; i < map.extents.size(); ++i) {
            const cMapExtent& x = map.extents[i];
            if (x.InUse() && x.alloc == 0xFF) {
                QCOMPARE(picture.pixel(view->CellCentre(i)), ObjectColour(x.objid).rgb());
                break;
            }
        }
        const auto free = std::find_if(map.extents.begin(), map.extents.end(), [](const cMapExtent& x) { return !x.InUse(); });
        QVERIFY(free != map.extents.end());
        QCOMPARE(picture.pixel(view->CellCentre(static_cast<std::size_t>(free - map.extents.begin()))),
                 QColor(Qt::white).rgb());
    }

    // Without a report, the timeline's own pass: every transaction that changed a user
    // table, the open ones too, with lanes by login and by table.
    void timelineOfItsOwnPass()
    {
        CTimelineView* view = Timeline();
        QVERIFY(view && view->Model());
        const cActivityTimeline& model = *view->Model();
        QCOMPARE(model.source, std::string("its own pass over the log"));
        Selection all;
        all.all = true;
        const ExpectedReport::Chosen chosen = expected->Choose(all);
        std::vector<const json*> want = chosen.ended;
        want.insert(want.end(), chosen.open.begin(), chosen.open.end());
        QVERIFY(!chosen.open.empty());
        CompareTimeline(model, want);

        // Lanes by login: one per login, each holding exactly that login's transactions.
        std::map<std::string, std::size_t> perUser, perTable;
        for (const json* x : want) {
            ++perUser[expected->User(*x)];
            for (const std::string& t : TablesOf(*x))
                ++perTable[t];
        }
        for (auto [kind, counts] : {std::pair{LaneKind::User, &perUser}, std::pair{LaneKind::Table, &perTable}}) {
            view->SetLaneKind(kind);
            std::map<std::string, std::size_t> lanes;
            for (const cTimelineLane& lane : view->LaneList()) {
                lanes[lane.name] = lane.xacts.size();
                for (std::size_t i : lane.xacts) {
                    const cTimelineXact& x = model.xacts[i];
                    QVERIFY(kind == LaneKind::User ? x.user == lane.name
                                                   : std::count(x.tables.begin(), x.tables.end(), lane.name) == 1);
                }
            }
            QCOMPARE(lanes, *counts);
        }
        // Zoom keeps the transaction under the mouse where it is; panning moves the bars.
        view->SetLaneKind(LaneKind::User);
        view->resize(1000, view->minimumHeight());
        view->Fit();
        const std::size_t some = view->LaneList()[0].xacts[view->LaneList()[0].xacts.size() / 2];
        const QPoint at = view->BarRect(0, some).center();
        QVERIFY(view->BarAt(at).has_value());
        const std::size_t under = view->BarAt(at)->second;
        const double span = view->ViewEnd() - view->ViewStart();
        view->Zoom(4, at.x());
        // (seconds since 1900 are large: their differences hold microseconds)
        QVERIFY(qAbs((view->ViewEnd() - view->ViewStart()) * 4 - span) < 1e-5);
        QVERIFY(view->BarAt(at).has_value());
        QCOMPARE(view->BarAt(at)->second, under);
        const int left = view->BarRect(0, under).left();
        view->Pan(120);
        QVERIFY(qAbs(view->BarRect(0, under).left() - (left + 120)) <= 1);

        // The span runs from the first begin to the last end the log holds.
        double first = 1e300, last = 0;
        for (const json* x : want) {
            first = std::min(first, (*x)["start"]["days"].get<double>() * 86400 + (*x)["start"]["ticks"].get<double>() / 300);
            const json& end = (*x)["end"].is_null() ? (*x)["start"] : (*x)["end"];
            last = std::max(last, end["days"].get<double>() * 86400 + end["ticks"].get<double>() / 300);
        }
        QCOMPARE(model.SpanStart(), first);
        QCOMPARE(model.SpanEnd(), last);
    }

    // The user's zoom and pan stay when the timeline's dock is hidden and shown again
    // through its command, and when its tab is left for another and chosen again: the
    // model it holds is fetched again, not shown anew.
    void timelineKeepsItsZoomShownAgain()
    {
        CTimelineView* view = Timeline();
        QVERIFY(view && view->Model());
        const cActivityTimeline* model = view->Model();
        CViewDock* dock = frame->Dock(cmd::kTimeline);
        view->resize(1000, view->minimumHeight());
        view->Fit();
        const std::size_t some = view->LaneList()[0].xacts.front();
        view->Zoom(4, view->BarRect(0, some).center().x());
        view->Pan(-40);
        const QRect zoomed = view->BarRect(0, some);
        view->Fit();
        QVERIFY(view->BarRect(0, some) != zoomed);  // what a fresh model would show
        view->Zoom(4, view->BarRect(0, some).center().x());
        view->Pan(-40);
        QCOMPARE(view->BarRect(0, some), zoomed);

        QSignalSpy shown(dock, &QDockWidget::visibilityChanged);
        dock->hide();
        QVERIFY(!dock->isVisible());
        QCOMPARE(Timeline(), view);
        QVERIFY(dock->isVisible());
        QVERIFY(shown.contains(QVariantList{true}));
        QCOMPARE(view->Model(), model);
        QCOMPARE(view->BarRect(0, some), zoomed);

        QVERIFY(Statistics());
        CViewDock* other = frame->Dock(cmd::kStatistics);
        frame->tabifyDockWidget(other, dock);
        shown.clear();
        other->raise();  // the timeline's tab left: out of sight, not hidden
        QVERIFY(shown.contains(QVariantList{false}));
        shown.clear();
        dock->raise();
        QVERIFY(shown.contains(QVariantList{true}));
        QCOMPARE(view->Model(), model);
        QCOMPARE(view->BarRect(0, some), zoomed);
    }

    // A transaction at a damaged date (a day near 2^31) beside one of 1998: fitted to
    // the whole span, and zoomed in as far as it goes at the damaged time (where 1/100 s
    // added to the time leaves it as it was), the time axis has no more ticks than the
    // width holds, each later than the one before, and the picture is drawn. The
    // damaged time is named as no date.
    void timelineAxisOfADamagedDate()
    {
        auto model = std::make_shared<cActivityTimeline>();
        model->database = "sales";
        model->source = "a test";
        cTimelineXact x;
        x.page = 500;
        x.row = 1;
        x.user = "dbo";
        x.ended = true;
        x.outcome = XactOutcome::Committed;
        x.start = {35868, 300};
        x.end = {35868, 600};
        model->xacts.push_back(x);
        x.row = 2;
        x.start = {INT32_MAX - 1, 0};
        x.end = {INT32_MAX - 1, 300};
        model->xacts.push_back(x);

        CTimelineView view(CTimelineView::Fetch{});
        view.resize(1000, 300);
        view.Show(model);
        QVERIFY(view.Summary().contains("from 1998-03-16 00:00:01 to invalid"));
        QCOMPARE(view.LaneList().size(), std::size_t{1});
        const int most = (view.width() - CTimelineView::kLabelWidth) / CTimelineView::kMinimumTickSpacing + 1;
        auto axisIsBounded = [&](bool someTick) {
            const std::vector<double> ticks = view.AxisTicks(view.width());
            QVERIFY2(static_cast<int>(ticks.size()) <= most, qPrintable(QString::number(ticks.size())));
            QVERIFY(!someTick || !ticks.empty());
            for (std::size_t i = 1; i < ticks.size(); ++i)
                QVERIFY(ticks[i] > ticks[i - 1]);
            for (double t : ticks)
                QVERIFY(t >= view.ViewStart() - 1 && t <= view.ViewEnd() + 1);
            QVERIFY(!view.Render().isNull());
        };
        axisIsBounded(true);

        const double damaged = SecondsOf(x.start);
        for (int i = 0; i < 20; ++i)  // as the wheel zooms, the mouse on the bar's begin
            view.Zoom(100, view.BarRect(0, 1).left());
        QVERIFY(view.ViewStart() > damaged - 1 && view.ViewStart() < damaged + 2);
        QVERIFY(damaged + 0.01 == damaged);  // what the axis must not sum
        QVERIFY(view.ViewEnd() - view.ViewStart() < 1);
        axisIsBounded(false);
    }

    // A report the user runs makes the timeline of what it reported; clicking a bar
    // shows its begin page and the Recover dialog takes its id.
    void timelineOfAReportAndABarClicked()
    {
        watcher.dialogs["dlg114"] = [](QDialog* d) {
            Control<QRadioButton>(d, 1012)->click();  // Screen, committed transactions
            Click(d, 1);
        };
        frame->Action(cmd::kReportData)->trigger();
        CTimelineView* view = Timeline();
        QVERIFY(view && view->Model());
        QCOMPARE(view->Model()->source, std::string("Report > Data, committed transactions"));
        CompareTimeline(*view->Model(), expected->Choose(Selection{}).ended);

        view->resize(1100, view->minimumHeight());
        view->Fit();
        const cTimelineLane& lane = view->LaneList().front();
        const std::size_t chosen = lane.xacts.back();
        const cTimelineXact& x = view->Model()->xacts[chosen];
        QTest::mouseClick(view, Qt::LeftButton, {}, view->BarRect(0, chosen).center());
        QCOMPARE(SharedBlock().currentPage, x.page);
        QCOMPARE(QString::fromStdString(frame->TextView()->SelectionText()),
                 QString("(%1, %2)").arg(x.page, 4).arg(x.row, 2, 10, QChar('0')));
        QString pageText, rowText;
        watcher.dialogs["dlg105"] = [&](QDialog* d) {
            pageText = Control<QLineEdit>(d, 1001)->text();
            rowText = Control<QLineEdit>(d, 1002)->text();
            d->reject();
        };
        frame->Action(cmd::kRecover)->trigger();
        QCOMPARE(pageText.trimmed().toInt(), x.page);
        QCOMPARE(rowText.trimmed().toInt(), int(x.row));
    }

    // Report > Statistics: the figures of --stats --all over the whole log. Transactions
    // by outcome, by user and the row changes by table are the ground truth's, as the
    // window's tables show them; the records are those the generator wrote.
    void statisticsOfTheWholeLog()
    {
        const QMenu* report = frame->findChild<QMenu*>("menuReport");
        QVERIFY(report && report->actions().contains(frame->Action(cmd::kStatistics)));
        const int32_t onDisplay = SharedBlock().currentPage;
        CStatisticsView* view = Statistics();
        QVERIFY(view && view->Model());
        QCOMPARE(view->Model()->result, kDone);
        QCOMPARE(view->Model()->database, image->database);
        QCOMPARE(SharedBlock().currentPage, onDisplay);
        QCOMPARE(ui->countedTotal, LogPagesInUse(image->truth));  // its progress window's count
        const cLogStatistics& figures = view->Model()->figures;

        Selection all;
        all.all = true;
        const ExpectedReport::Chosen chosen = expected->Choose(all);
        std::map<std::string, uint64_t> outcomes = {{"committed", 0}, {"rolled back", 0}, {"unrecognized", 0}};
        std::map<int, uint64_t> codes;
        struct User {
            uint64_t transactions = 0, rows = 0;
            std::string first, last;
        };
        std::map<std::string, User> users;
        std::map<std::string, std::array<uint64_t, 3>> tables;  // inserts, deletes, transactions
        auto count = [&](const json& x) {
            User& u = users[expected->User(x)];
            const std::string begin = x["start"]["text"].get<std::string>();
            u.first = u.transactions == 0 ? begin : std::min(u.first, begin);
            u.last = u.transactions == 0 ? begin : std::max(u.last, begin);
            ++u.transactions;
            u.rows += x["changes"].size();
            std::set<std::string> touched;
            for (const json& c : x["changes"]) {
                const std::string table = c["table"].get<std::string>();
                ++tables[table][c["op"] == "delete" ? 1 : 0];
                if (touched.insert(table).second)
                    ++tables[table][2];
            }
        };
        for (const json* x : chosen.ended) {
            ++outcomes[(*x)["outcome"].get<std::string>()];
            if ((*x)["outcome"] == "unrecognized")
                ++codes[(*x)["outcome_code"].get<int>()];
            count(*x);
        }
        for (const json* x : chosen.open)
            count(*x);
        QVERIFY(outcomes["committed"] > 0 && outcomes["rolled back"] > 0 && outcomes["unrecognized"] > 0);
        QVERIFY(!chosen.open.empty());

        const cLogStatistics::Outcomes& o = figures.TransactionOutcomes();
        QCOMPARE(o.committed, outcomes["committed"]);
        QCOMPARE(o.rolledBack, outcomes["rolled back"]);
        QCOMPARE(o.unrecognized, outcomes["unrecognized"]);
        QCOMPARE(o.open, static_cast<uint64_t>(chosen.open.size()));
        QCOMPARE(o.unrecognizedCodes, codes);
        QCOMPARE(figures.RecordCount(), image->truth["summary"]["log_records"].get<uint64_t>());

        // The tables of the window say the same.
        const cStatisticsTable* byOutcome = TableTitled(*view, "Transactions by outcome");
        QVERIFY(byOutcome);
        const auto outcomeRows = RowsByName(*byOutcome);
        for (const auto& [outcome, n] : outcomes)
            QCOMPARE(outcomeRows.at(outcome), std::vector<std::string>{std::to_string(n)});
        QCOMPARE(outcomeRows.at("open"), std::vector<std::string>{std::to_string(chosen.open.size())});

        const cStatisticsTable* byUser = TableTitled(*view, "Transactions by user");
        QVERIFY(byUser);
        std::map<std::string, std::vector<std::string>> wantUsers;
        for (const auto& [name, u] : users)
            wantUsers[name] = {std::to_string(u.transactions), std::to_string(u.rows), u.first, u.last};
        QCOMPARE(byUser->rows.size(), wantUsers.size());
        QCOMPARE(RowsByName(*byUser), wantUsers);

        // Tables by the names the text output gives them (the catalog name).
        const cStatisticsTable* byTable = TableTitled(*view, "Row changes by table");
        QVERIFY(byTable);
        std::map<std::string, std::vector<std::string>> wantTables;
        for (const auto& [name, n] : tables)
            wantTables[name] = {std::to_string(n[0]), std::to_string(n[1]), std::to_string(n[2])};
        QVERIFY(wantTables.size() > 1);
        QCOMPARE(byTable->rows.size(), wantTables.size());
        QCOMPARE(RowsByName(*byTable), wantTables);

        const cStatisticsTable* byKind = TableTitled(*view, "Log records by kind");
        QVERIFY(byKind && !byKind->rows.empty() && byKind->rows.back().total);
        QCOMPARE(byKind->rows.back().cells[2], std::to_string(image->truth["summary"]["log_records"].get<uint64_t>()));
        QVERIFY(view->Summary().startsWith(QString("Database %1: %2 log records, %3 transactions, from ")
                                               .arg(QString::fromStdString(image->database))
                                               .arg(figures.RecordCount())
                                               .arg(chosen.ended.size() + chosen.open.size())));
        // The caption's first and last times are those of the time span table.
        const cStatisticsTable* span = TableTitled(*view, "Time span");
        QVERIFY(span && span->rows.size() == 2);
        QVERIFY2(view->Summary().endsWith(QString(", from %1 to %2.")
                                              .arg(QString::fromStdString(span->rows[0].cells[1]),
                                                   QString::fromStdString(span->rows[1].cells[1]))),
                 qPrintable(view->Summary()));
    }

    // The picture exported: each count's bar as long against the largest count of its
    // column as the ground truth's counts are against each other.
    void statisticsBarsInTheExportedPicture()
    {
        CStatisticsView* view = Statistics();
        QVERIFY(view && !view->TableList().empty());
        QTemporaryDir dir;
        const QString png = dir.filePath("statistics.png");
        QVERIFY(frame->Dock(cmd::kStatistics)->ExportPng(png));
        const QImage picture(png);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.height(), view->sizeHint().height());
        QVERIFY(picture.width() >= view->sizeHint().width());

        Selection all;
        all.all = true;
        const ExpectedReport::Chosen chosen = expected->Choose(all);
        std::map<std::string, double> outcomes;
        for (const json* x : chosen.ended)
            ++outcomes[(*x)["outcome"].get<std::string>()];
        outcomes["open"] = static_cast<double>(chosen.open.size());
        double largest = 0;
        for (const auto& [name, n] : outcomes)
            largest = std::max(largest, n);

        const std::vector<cStatisticsTable>& tables = view->TableList();
        const std::size_t t = static_cast<std::size_t>(TableTitled(*view, "Transactions by outcome") - tables.data());
        QVERIFY(t < tables.size());
        const QRgb bar = CStatisticsView::BarColour().rgb();
        int measured = 0;
        for (std::size_t r = 0; r < tables[t].rows.size(); ++r) {
            const cStatisticsRow& row = tables[t].rows[r];
            const auto want = outcomes.find(row.cells[0]);
            if (want == outcomes.end())
                continue;
            // The bar's pixels from its left edge along its middle line.
            const QRect where = view->BarRect(t, r, 1);
            int length = 0;
            if (!where.isEmpty())
                while (where.left() + length < picture.width() &&
                       picture.pixel(where.left() + length, where.center().y()) == bar)
                    ++length;
            const int expectedLength =
                want->second == 0 ? 0
                                  : std::max(1, static_cast<int>(std::lround(want->second / largest *
                                                                             CStatisticsView::kBarWidth)));
            QCOMPARE(length, expectedLength);
            ++measured;
        }
        QCOMPARE(measured, 4);
    }

    // Cancel in the progress window: the pass stops and the window shows no figures, a
    // line saying so; Refresh reads the whole log again.
    void statisticsOfAStoppedPass()
    {
        CStatisticsView* view = Statistics();
        QVERIFY(view && view->Model() && view->Model()->HasFigures());
        bool cancelled = false;
        ui->onPump = [&] {
            CProgressDlg* window = ui->ProgressWindow(kBusyStatistics);
            if (cancelled || !window || ui->countedPages < 2)
                return;
            cancelled = true;
            Click(window, 2);
        };
        frame->Dock(cmd::kStatistics)->findChild<QPushButton*>("refresh")->click();
        ui->onPump = nullptr;
        QVERIFY(cancelled);
        QVERIFY(!IsBusy(kBusyStatistics));
        QVERIFY(view->Model());
        QCOMPARE(view->Model()->result, kStopped);
        QVERIFY(view->TableList().empty());
        QCOMPARE(view->Model()->figures.RecordCount(), uint64_t{0});
        QVERIFY(view->Summary().contains("stopped before its end; no figures are shown"));
        // Shown again it says the same: no pass starts by itself.
        frame->Dock(cmd::kStatistics)->hide();
        QCOMPARE(Statistics(), view);
        QCOMPARE(view->Model()->result, kStopped);
        frame->Dock(cmd::kStatistics)->findChild<QPushButton*>("refresh")->click();
        QCOMPARE(view->Model()->result, kDone);
        QCOMPARE(view->Model()->figures.RecordCount(), image->truth["summary"]["log_records"].get<uint64_t>());
    }

    // Another database: the pictures show it, not the one before.
    void picturesFollowTheDatabase()
    {
        QVERIFY(Map() && Timeline() && Statistics());
        // The statistics lie on a tab beside the map, docked on the same side; the
        // timeline below has its own room.
        QCOMPARE(frame->tabifiedDockWidgets(frame->Dock(cmd::kAllocationMap)),
                 QList<QDockWidget*>{frame->Dock(cmd::kStatistics)});
        QVERIFY(frame->tabifiedDockWidgets(frame->Dock(cmd::kTimeline)).isEmpty());
        QCOMPARE(Map()->Model()->database, image->database);
        watcher.dialogs["dlg113"] = [](QDialog* d) {
            auto* list = Control<QListWidget>(d, 1002);
            list->setCurrentItem(list->findItems("master", Qt::MatchExactly).value(0));
            Click(d, 1);
        };
        frame->Action(cmd::kChangeDatabase)->trigger();
        QCOMPARE(SharedBlock().database.str(), std::string("master"));
        CAllocationMapView* map = qobject_cast<CAllocationMapView*>(frame->Dock(cmd::kAllocationMap)->View());
        CTimelineView* timeline = qobject_cast<CTimelineView*>(frame->Dock(cmd::kTimeline)->View());
        QVERIFY(map->Model() && timeline->Model());
        QCOMPARE(map->Model()->database, std::string("master"));
        QCOMPARE(map->Model()->databasePages, image->truth["database"]["master_size"].get<int32_t>());
        QCOMPARE(timeline->Model()->database, std::string("master"));
        QVERIFY(timeline->Model()->xacts.empty());  // master's log: a checkpoint
        CStatisticsView* statistics = qobject_cast<CStatisticsView*>(frame->Dock(cmd::kStatistics)->View());
        QVERIFY(statistics->Model());
        QCOMPARE(statistics->Model()->database, std::string("master"));
        QCOMPARE(statistics->Model()->figures.Transactions(), uint64_t{0});
        QVERIFY(statistics->Model()->figures.RecordCount() > 0);
    }
};

QTEST_MAIN(ViewsTest)
#include "views_test.moc"
