// CSplashWindow: a borderless picture centred on the screen that goes after 2500 ms,
// or at the first key press or mouse button press anywhere in the application (that
// press is consumed).
#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

class CSplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMs = 2500;

    CSplashWindow();
    ~CSplashWindow() override;
    // Shows the splash unless one is showing already.
    static void ShowSplash();
    static CSplashWindow* Current();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish();
    QPixmap picture_;
    QTimer timer_;
};
