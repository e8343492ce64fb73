// Helpers of the GUI tests: a fresh program state per case with a ScriptedUi that
// records message boxes, finding controls by their resource ids, and acting on the
// next modal dialog from inside its exec().
#pragma once

#include "pages/page.h"
#include "base/errors.h"
#include "support/page_builder.h"
#include "gui/dialog_parts.h"
#include "gui/file_choice.h"
#include "app/open_database.h"
#include "app/program_state.h"
#include "base/scripted_ui.h"
#include "base/shared_block.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>

// A fresh state: ScriptedUi installed, memory profile, shared block filled.
inline void FreshState(ScriptedUi& ui)
{
    ResetProgramState();
    ui = ScriptedUi();
    SetUi(&ui);
    SetExitHook([](int code) { throw ProgramExit{code}; });
    AllocateSharedBlock();
    FillSharedBlock("server", "sa", "sales", "");
}

// The end of a case: the system's file dialog back, no Ui installed.
inline void EndState()
{
    SetFileChooser({});
    SetUi(nullptr);
}

template <class T = QWidget>
T* Control(QWidget* parent, int id)
{
    return parent->findChild<T*>(ControlName(id));
}

inline void Click(QWidget* parent, int id)
{
    auto* b = Control<QAbstractButton>(parent, id);
    QVERIFY2(b, qPrintable(ControlName(id)));
    b->click();
}

// Runs action on the next modal widget once it is shown (polls the event loop). The
// action must close it, or the exec() that shows it goes on.
inline void WhenModal(std::function<void(QWidget*)> action, int timeoutMs = 5000)
{
    auto* timer = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action, elapsed, timeoutMs] {
        *elapsed += 10;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (*elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// The texts of the messages that the ScriptedUi recorded.
inline QStringList MessageTexts(const ScriptedUi& ui)
{
    QStringList texts;
    for (const auto& m : ui.messages)
        texts << QString::fromStdString(m.text);
    return texts;
}

// Puts a page with these links into the current page's buffer (big-endian, as the
// program reads pages by default).
inline void PutCurrentPage(int32_t thispage, int32_t nextpage, int32_t prevpage, int32_t objid)
{
    PageBuilder page(true);
    page.Header(thispage, nextpage, prevpage, objid);
    std::memcpy(CurrentPage().Buffer(), page.bytes.data(), page.bytes.size());
}
