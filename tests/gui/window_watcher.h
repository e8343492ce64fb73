// What the GUI tests that drive whole commands watch: a windowed Ui that reports the
// status bar's panes and each page read, and a watcher of the windows the commands open.
#pragma once

#include "gui/progress_windows.h"
#include "gui/qt_ui.h"

#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>

// The windowed Ui, with a look at the status bar as the core fills it and at each page
// read (every read pumps the events first).
class WatchedUi : public QtUi {
public:
    std::function<void(int pane, const std::string& text)> onPane;
    std::function<void()> onPump;
    long countedPages = -1, countedTotal = -1;  // the last count a progress window was given
    void ProgressCount(uint32_t bit, long pages, long total) override
    {
        QtUi::ProgressCount(bit, pages, total);
        countedPages = pages;
        countedTotal = total;
    }
    void SetPaneText(int pane, const std::string& text) override
    {
        QtUi::SetPaneText(pane, text);
        if (onPane)
            onPane(pane, text);
    }
    bool PumpMessages() override
    {
        const bool going = QtUi::PumpMessages();
        if (onPump)
            onPump();
        return going;
    }
};

// Acts on the windows that the commands open, as each is shown: records and answers
// every message box ("caption: text"), records the text of every progress window, runs
// the action given for a dialog (by its object name, once) and turns away any other
// dialog, counting it.
class WindowWatcher : public QObject {
public:
    QStringList boxes;
    QList<QMessageBox::StandardButton> answers;  // for the next boxes; OK after them
    QStringList progress;
    std::map<QString, std::function<void(QDialog*)>> dialogs;
    QStringList unexpected;
    std::function<void(QMessageBox*)> onBox;  // a look at each box as it shows

    void Reset()
    {
        onBox = nullptr;
        boxes.clear();
        answers.clear();
        progress.clear();
        dialogs.clear();
        unexpected.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            boxes << box->windowTitle() + ": " + box->text();
            if (onBox)
                onBox(box);
            const QMessageBox::StandardButton answer = answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
            QTimer::singleShot(0, box, [box, answer] { box->button(answer)->click(); });
        } else if (auto* window = qobject_cast<CProgressDlg*>(watched)) {
            progress << window->Text();
        } else if (qobject_cast<CLoadingDlg*>(watched)) {
            // the dump scan's window: it closes by itself
        } else if (auto* dialog = qobject_cast<QDialog*>(watched)) {
            auto it = dialogs.find(dialog->objectName());
            if (it == dialogs.end()) {
                unexpected << dialog->objectName();
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
            } else {
                std::function<void(QDialog*)> action = std::move(it->second);
                dialogs.erase(it);
                QTimer::singleShot(0, dialog, [dialog, action] { action(dialog); });
            }
        }
        return false;
    }
};
