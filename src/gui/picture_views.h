// The pictures of the database and its log. Each is a CPictureView: a widget that draws
// a model of the core (app/) with QPainter and reads it through a function the frame
// gives, so that it knows nothing of the catalog or the page source. The frame shows
// each in a CViewDock (a dock window with Refresh and Export PNG) and tells it when the
// database or the log it shows has changed. A new picture is a CPictureView subclass, a
// command, a helper of the frame that makes its dock, and one entry in the frame's table
// of pictures (CMainFrame::OnView).
#pragma once

#include <QDockWidget>
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QLabel;

// What a view's Refresh takes: the model fetch gives (reread as Refresh was asked), or
// null when there is none or it is the one the view holds already, which the view keeps
// as it is (the user's zoom and lanes stay).
template <class Model, class Fetch>
std::shared_ptr<const Model> FetchedAnew(const Fetch& fetch, bool reread, const std::shared_ptr<const Model>& held)
{
    if (!fetch)
        return nullptr;
    std::shared_ptr<const Model> model = fetch(reread);
    return model != held ? model : nullptr;
}

class CPictureView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Fetches the model again: reread true when the user asks for it (the core reads
    // the pages again), false when the view is shown or its source changed. The model
    // it already holds fetched again changes nothing (the user's zoom or lanes stay).
    virtual void Refresh(bool reread) = 0;
    // The database or the log it shows changed: the model it holds is no longer true.
    virtual void Forget() = 0;
    // The picture as an image: all of it where the view scrolls, what is shown where
    // the view zooms.
    virtual QImage Render() const = 0;
    // A line about what is shown, for the dock's caption line.
    virtual QString Summary() const = 0;
    // The view lies in a scroll area. One that fills its width (and scrolls up and
    // down only) follows the area's width; the others are as large as their picture.
    virtual bool FillsWidth() const { return false; }

signals:
    // The summary line changed.
    void summaryChanged();
};

class CViewDock : public QDockWidget {
    Q_OBJECT
public:
    CViewDock(const QString& title, const QString& name, CPictureView* view, QWidget* parent);
    CPictureView* View() const { return view_; }
    // A control of the view's own (lane choice, zoom) on the dock's tool row.
    void AddTool(QWidget* tool);
    // The picture into a PNG file; false when it cannot be written.
    bool ExportPng(const QString& path) const;

private:
    void Export();
    void ShowSummary();

    CPictureView* view_;
    QHBoxLayout* tools_;
    QLabel* summary_;
};

// A stable colour per object id (the same id has the same colour every time), far
// enough from its neighbours' to tell them apart.
QColor ObjectColour(int32_t objid);
