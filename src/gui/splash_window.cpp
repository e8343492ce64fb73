/*
 * Puts up a picture above other windows and takes it down by itself. A one-shot timer and an event
 * filter on the whole application both lead to Finish(), which closes the window; closing deletes
 * it.
 */
#include "gui/splash_window.h"

#include "gui/artwork.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

namespace {

// The QPointer turns null when the window is deleted, so Current() then returns null and
// ShowSplash() may create another.
QPointer<CSplashWindow>& Showing()
{
    static QPointer<CSplashWindow> showing;
    return showing;
}

}  // namespace

CSplashWindow::CSplashWindow()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(SplashPicture())
{
    setObjectName("CSplashWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(picture_.size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &CSplashWindow::Finish);
    timer_.start(kShowMs);
    qApp->installEventFilter(this);
}

CSplashWindow::~CSplashWindow()
{
    // The application object may already be gone when the window is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

void CSplashWindow::ShowSplash()
{
    if (Showing())
        return;
    auto* splash = new CSplashWindow;
    Showing() = splash;
    splash->show();
}

CSplashWindow* CSplashWindow::Current()
{
    return Showing();
}

void CSplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

bool CSplashWindow::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    // Qt sends this ahead of the KeyPress of the same key, so the splash goes before a shortcut
    // can act.
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        Finish();
        return true;
    default:
        return false;
    }
}

void CSplashWindow::Finish()
{
    if (qApp)
        qApp->removeEventFilter(this);
    timer_.stop();
    close();
}
