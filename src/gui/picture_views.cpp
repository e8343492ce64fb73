#include "gui/picture_views.h"

#include "gui/dialog_parts.h"
#include "gui/file_choice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

CViewDock::CViewDock(const QString& title, const QString& name, CPictureView* view, QWidget* parent)
    : QDockWidget(title, parent), view_(view)
{
    setObjectName(name);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    tools_ = new QHBoxLayout;
    // No mnemonics here: Alt and a letter belong to the menu bar.
    auto* refresh = new QPushButton("Refresh");
    refresh->setObjectName("refresh");
    refresh->setToolTip("Read the pages again");
    auto* exportPng = new QPushButton("Export PNG...");
    exportPng->setObjectName("exportPng");
    exportPng->setToolTip("Save the picture as a PNG file");
    tools_->addWidget(refresh);
    tools_->addWidget(exportPng);
    tools_->addStretch(1);
    layout->addLayout(tools_);
    summary_ = new QLabel;
    summary_->setObjectName("summary");
    summary_->setWordWrap(true);
    layout->addWidget(summary_);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("scroll");
    scroll->setWidget(view);
    scroll->setWidgetResizable(view->FillsWidth());
    scroll->setBackgroundRole(QPalette::Base);
    layout->addWidget(scroll, 1);
    setWidget(body);
    connect(refresh, &QPushButton::clicked, this, [this] { view_->Refresh(true); });
    connect(exportPng, &QPushButton::clicked, this, &CViewDock::Export);
    connect(view, &CPictureView::summaryChanged, this, &CViewDock::ShowSummary);
    // Shown again: the view fetches its model (read once, then kept by the core).
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            view_->Refresh(false);
    });
}

void CViewDock::AddTool(QWidget* tool)
{
    tools_->insertWidget(tools_->count() - 1, tool);
}

bool CViewDock::ExportPng(const QString& path) const
{
    const QImage image = view_->Render();
    return !image.isNull() && image.save(path, "PNG");
}

void CViewDock::Export()
{
    QString path = ChooseFile(this, FileRequest{windowTitle() + " as PNG", "PNG pictures(*.png)|*.png|All Files(*.*)|*.*||",
                                                QString(), true});
    if (path.isEmpty())
        return;
    const std::string name = CompleteSaveName(S(path), ".png");
    if (name.empty())
        return;
    if (!ExportPng(Q(name)))
        DialogMessage("The picture could not be written to " + name + ".");
}

void CViewDock::ShowSummary()
{
    summary_->setText(view_->Summary());
}

QColor ObjectColour(int32_t objid)
{
    // The id scattered by Knuth's multiplicative hash, then golden-ratio steps around
    // the hue circle: ids that the servers hand out at even distances (16003088,
    // 32003145, ...) land far apart, and the same id always lands on the same colour.
    // Saturation and value take one of three levels each, from other bits of the hash,
    // so that hues that come close still differ.
    const uint32_t h = static_cast<uint32_t>(objid) * 2654435761u;
    const double golden = 0.6180339887498949;
    const double hue = std::fmod((h >> 8) * golden, 1.0);
    const double saturation = 0.42 + 0.14 * static_cast<double>((h >> 3) % 3);
    const double value = 0.74 + 0.1 * static_cast<double>((h >> 5) % 3);
    return QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(saturation), static_cast<float>(value));
}
