// The Ui of the windowed program: message boxes, the progress windows by busy bit, the
// loading window of the dump scan, event pumping during page reads, and the frame's
// panes, Exit item and cursor.
#pragma once

#include "gui/progress_windows.h"
#include "base/ui.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <map>

class CLoadingDlg;
class CMainFrame;
class CProgressDlg;

class QtUi : public QObject, public Ui {
    Q_OBJECT
public:
    QtUi();
    ~QtUi() override;

    // The frame receives panes and texts from now on (null: none yet).
    void AttachFrame(CMainFrame* frame);

    MsgAnswer MessageBox(const std::string& text, const std::string& caption,
                         MsgButtons buttons, MsgIcon icon) override;
    void ProgressOpened(uint32_t bit, const std::string& caption, const std::string& text) override;
    void ProgressText(uint32_t bit, const std::string& text) override;
    void ProgressClosed(uint32_t bit) override;
    void ProgressCount(uint32_t bit, long pages, long total) override;
    void LoadingOpened(long total) override;
    void LoadingStep(long page, int percent) override;
    void LoadingClosed() override;
    bool PumpMessages() override;
    void SetPaneText(int pane, const std::string& text) override;
    void SetExitEnabled(bool enabled) override;
    void SetWaitCursor(bool on) override;
    void ShowText(const std::string& body, const std::vector<int>& tabStops) override;
    void ShowHeader(const std::string& header) override;
    void ShowStatus(const std::string& status) override;

    // The progress window of a busy bit, or null.
    CProgressDlg* ProgressWindow(uint32_t bit) const;
    CLoadingDlg* LoadingWindow() const { return loading_; }
    // Pumping is skipped when the last pump was less than this long ago.
    static constexpr qint64 kPumpIntervalMs = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Pump();
    // Moves a message box that would open over a progress window below (or above) it.
    void KeepClearOfProgress(QWidget* box) const;

    QPointer<CMainFrame> frame_;
    std::map<uint32_t, QPointer<CProgressDlg>> progress_;
    QPointer<CLoadingDlg> loading_;
    std::map<int, std::string> panes_;
    bool exitEnabled_ = true;
    bool waitCursor_ = false;
    int pumpDepth_ = 0;
    bool quitRequested_ = false;
    QElapsedTimer sincePump_;
};
