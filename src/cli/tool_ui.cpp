/*
 * Turns the boxes, progress and pane text of a report into console output on top of ScriptedUi.
 * The signal handler only records a number; PumpMessages later turns it into the cancel flag, so
 * the work stops at a point of its own choosing. ShowText remembers the latest body, the pane-full
 * question writes it out, and FinishScreenOutput writes the body it is given at the end. Pane text
 * is dropped while no screen output is set, so SetScreenOutput has to come first.
 */
#include "cli/tool_ui.h"

#include "base/progress.h"

#include <csignal>
#include <iostream>

namespace {

// The type a signal handler may write. Nothing here sets it back to 0, so after one signal later
// calls of PumpMessages ask for the cancel again.
volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal)
{
    stopSignal = signal;
}

// The question a report asks when the text pane is full (screen output).
bool IsPaneFullQuestion(const std::string& text)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return text.rfind("Report requested is too large to display.", 0) == 0;
}

}  // namespace

ToolUi::ToolUi(bool progress) : progress_(progress)
{
    echo = &std::cerr;
    keepMessages = false;
}

MsgAnswer ToolUi::MessageBox(const std::string& text, const std::string& caption,
                             MsgButtons buttons, MsgIcon icon)
{
    if (IsPaneFullQuestion(text)) {
        // The pane is full: its text goes out now, and the report goes on in a cleared
        // pane, unless the output can take nothing more.
        WritePaneText(lastShown_);
        // Emptied so that a second question with no ShowText in between does not write the same
        // body twice.
        lastShown_.clear();
        return screen_ && screen_->Failed() ? MsgAnswer::Cancel : MsgAnswer::Ok;
    }
    return ScriptedUi::MessageBox(text, caption, buttons, icon);
}

void ToolUi::ProgressOpened(uint32_t bit, const std::string& caption, const std::string& text)
{
    ScriptedUi::ProgressOpened(bit, caption, text);
    if (progress_)
        std::cerr << (caption.empty() ? "" : caption + " ") << text << '\n';
}

void ToolUi::ProgressText(uint32_t bit, const std::string& text)
{
    ScriptedUi::ProgressText(bit, text);
    if (progress_)
        std::cerr << text << '\n';
}

void ToolUi::LoadingStep(long page, int percent)
{
    ScriptedUi::LoadingStep(page, percent);
    // A negative percentage prints nothing, though the base class still gets the step.
    if (progress_ && percent >= 0)
        std::cerr << "Loading page : " << page << "  Progress (%) : " << percent << '\n';
}

bool ToolUi::PumpMessages()
{
    // Set before the base class pumps, so that a signal already recorded counts in this very call.
    if (stopSignal)
        SetCancelFlag();
    return ScriptedUi::PumpMessages();
}

void ToolUi::ShowText(const std::string& body, const std::vector<int>& stops)
{
    ScriptedUi::ShowText(body, stops);
    lastShown_ = body;
}

void ToolUi::WritePaneText(const std::string& text)
{
    if (!screen_)
        return;
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a "\r" directly before "\n" is dropped: "a\r\nb" becomes "a\nb", while a lone "\r",
        // also one at the very end, stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        plain += text[i];
    }
    screen_->Write(plain);
    screen_->Flush();
}

void ToolUi::FinishScreenOutput(const std::string& body)
{
    WritePaneText(body);
}

void ToolUi::InstallSignalHandlers()
{
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    stop.sa_flags = SA_RESTART;  // a write or read in progress goes on; the next page read stops
    sigemptyset(&stop.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &stop, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

int ToolUi::StopSignal()
{
    return stopSignal;
}
