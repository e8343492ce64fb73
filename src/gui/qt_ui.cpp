/*
 * Carries the core's requests to the Qt windows: message boxes, progress windows, pane texts, the
 * wait cursor and the frame's views. Progress windows are kept by operation bit, and calls for a
 * bit without a visible window do nothing. A long operation calls PumpMessages regularly, which
 * lets Qt handle events and reports whether to go on; the event filter on the application turns a
 * quit request during such a pump into that stop signal. Pane texts and the enabled state are
 * remembered, so they may be set before AttachFrame.
 */
#include "gui/qt_ui.h"

#include "gui/main_frame.h"
#include "gui/shell_dialogs.h"
#include "gui/progress_windows.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QScreen>

#include <vector>

namespace {

QMessageBox::Icon BoxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QtUi::QtUi()
{
    qApp->installEventFilter(this);
    sincePump_.start();
}

QtUi::~QtUi()
{
    // qApp is null once the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
    for (auto& [bit, window] : progress_)
        delete window.data();
    delete loading_.data();
    if (waitCursor_)
        QApplication::restoreOverrideCursor();
}

void QtUi::AttachFrame(CMainFrame* frame)
{
    frame_ = frame;
    if (!frame)
        return;
    // Replays what was set while no frame was attached, so the new frame starts with the current
    // pane texts and enabled state.
    for (const auto& [pane, text] : panes_)
        frame->SetPane(pane, text);
    frame->SetCommandsEnabled(exitEnabled_);
}

MsgAnswer QtUi::MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                           MsgIcon icon)
{
    QString title = caption.empty() ? QStringLiteral("KELVORIN Tessarok") : QString::fromStdString(caption);
    QMessageBox box(BoxIcon(icon), title, QString::fromStdString(text), QMessageBox::NoButton,
                    frame_ ? static_cast<QWidget*>(frame_.data()) : nullptr);
    box.setObjectName("messageBox");
    switch (buttons) {
    case MsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    // Must come before exec(), which blocks until the box is closed.
    KeepClearOfProgress(&box);
    int pressed = box.exec();
    switch (pressed) {
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    default: break;
    }
    // Closing a question box without a button counts as its negative answer.
    if (pressed != QMessageBox::Ok && buttons == MsgButtons::YesNo)
        return MsgAnswer::No;
    // The same rule for Ok/Cancel. A box with Ok alone ends as Ok however it was closed.
    if (pressed != QMessageBox::Ok && buttons == MsgButtons::OkCancel)
        return MsgAnswer::Cancel;
    return MsgAnswer::Ok;
}

void QtUi::ProgressOpened(uint32_t bit, const std::string& caption, const std::string& text)
{
    // Keeps one window per bit: overwriting the entry would leave the earlier window on screen
    // with nothing here to close it.
    ProgressClosed(bit);
    auto* window = new CProgressDlg(QString::fromStdString(caption), QString::fromStdString(text), frame_);
    progress_[bit] = window;
    window->show();
}

void QtUi::ProgressText(uint32_t bit, const std::string& text)
{
    if (CProgressDlg* window = ProgressWindow(bit))
        window->SetText(QString::fromStdString(text));
}

void QtUi::ProgressClosed(uint32_t bit)
{
    auto it = progress_.find(bit);
    if (it == progress_.end())
        return;
    // The pointer may be null when Cancel has already destroyed the window; deleting null does
    // nothing, and the entry still has to go.
    delete it->second.data();
    progress_.erase(it);
}

void QtUi::ProgressCount(uint32_t bit, long pages, long total)
{
    if (CProgressDlg* window = ProgressWindow(bit))
        window->SetCount(pages, total);
}

// Moves a box that is not yet shown off the visible progress windows. With none visible it returns
// early and leaves the placement to Qt.
void QtUi::KeepClearOfProgress(QWidget* box) const
{
    std::vector<QRect> windows;
    for (const auto& [bit, window] : progress_)
        if (window && window->isVisible())
            windows.push_back(window->frameGeometry());
    if (loading_ && loading_->isVisible())
        windows.push_back(loading_->frameGeometry());
    if (windows.empty())
        return;
    box->adjustSize();
    // The box has not been laid out on screen yet, so the larger of its hint and its current size
    // is taken.
    const QSize size = box->sizeHint().expandedTo(box->size());
    const QRect around = frame_ ? frame_->frameGeometry()
                                : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                    : QRect(0, 0, 1024, 768));
    QRect place(QPoint(0, 0), size);
    place.moveCenter(around.center());
    constexpr int kGap = 12;
    for (const QRect& w : windows) {
        if (!place.intersects(w))
            continue;
        // Below the window when the box fits there, else above it.
        QRect below = place;
        below.moveTop(w.bottom() + kGap);
        QRect above = place;
        above.moveBottom(w.top() - kGap);
        // Above is chosen only if below overruns the frame and above fits. With w from 300 to 400
        // and a box 100 high, below spans 412 to 511; in a frame from 0 to 500 that is too low, so
        // the box goes to 189 to 288. If neither fits, below wins.
        place = (below.bottom() <= around.bottom() || above.top() < around.top()) ? below : above;
    }
    box->move(place.topLeft());
}

CProgressDlg* QtUi::ProgressWindow(uint32_t bit) const
{
    auto it = progress_.find(bit);
    // After Cancel the window is hidden before it is destroyed, so a hidden one counts as gone and
    // gets no more updates.
    if (it == progress_.end() || !it->second || !it->second->isVisible())
        return nullptr;
    return it->second;
}

void QtUi::LoadingOpened(long total)
{
    LoadingClosed();
    loading_ = new CLoadingDlg(total, frame_);
    loading_->show();
}

void QtUi::LoadingStep(long page, int percent)
{
    if (loading_)
        loading_->Step(page, percent);
}

void QtUi::LoadingClosed()
{
    delete loading_.data();
    loading_ = nullptr;
}

bool QtUi::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Quit && watched == qApp) {
        if (pumpDepth_ > 0) {
            // Asked to quit in the middle of a long operation: the operation stops at its
            // next page read, and the request is posted again for the main loop.
            quitRequested_ = true;
            QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
            return true;
        }
        // Outside a pump the request goes on to Qt, and the flag is cleared so that a later
        // operation is not stopped by it.
        quitRequested_ = false;
    }
    return QObject::eventFilter(watched, event);
}

void QtUi::Pump()
{
    // A depth rather than a flag, since a handler run by processEvents may pump again; the outer
    // pump must still count as active afterwards.
    ++pumpDepth_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --pumpDepth_;
    // Restarted after the events are handled, so the interval runs from the end of a pump and slow
    // handlers do not use it up.
    sincePump_.restart();
}

bool QtUi::PumpMessages()
{
    // Once a quit is noted no further pump starts here; it would only fetch the reposted Quit
    // event and post it again. Between pumps the call costs just a timer check, so it suits tight
    // loops.
    if (!quitRequested_ && sincePump_.elapsed() >= kPumpIntervalMs)
        Pump();
    return !quitRequested_;
}

void QtUi::SetPaneText(int pane, const std::string& text)
{
    panes_[pane] = text;
    if (frame_)
        frame_->SetPane(pane, text);
}

void QtUi::SetExitEnabled(bool enabled)
{
    // Despite the name, this switches all of the frame's commands, not Exit alone.
    exitEnabled_ = enabled;
    if (frame_)
        frame_->SetCommandsEnabled(enabled);
}

void QtUi::SetWaitCursor(bool on)
{
    // Qt stacks override cursors, so a repeated request must not push a second one that a single
    // restore would leave behind.
    if (on == waitCursor_)
        return;
    waitCursor_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtUi::ShowText(const std::string& body, const std::vector<int>& tabStops)
{
    // Unlike pane texts, the body, header and status are not stored: without a frame they are
    // dropped.
    if (frame_)
        frame_->TextView()->ShowText(body, tabStops);
}

void QtUi::ShowHeader(const std::string& header)
{
    if (frame_)
        frame_->HeaderView()->ShowHeader(header);
}

void QtUi::ShowStatus(const std::string& status)
{
    if (frame_)
        frame_->ShowStatusText(status);
}
