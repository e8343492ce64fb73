#include "cli/tool_ui.h"

#include "base/progress.h"

#include <csignal>
#include <iostream>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int)
{
    interrupted = 1;
}

// The question a report asks when the text pane is full (screen output).
bool IsPaneFullQuestion(const std::string& text)
{
    return text.rfind("Report requested is too large to display.", 0) == 0;
}

}  // namespace

ToolUi::ToolUi(bool progress, std::ostream& out) : progress_(progress), out_(out)
{
    echo = &std::cerr;
    keepMessages = false;
}

MsgAnswer ToolUi::MessageBox(const std::string& text, const std::string& caption,
                             MsgButtons buttons, MsgIcon icon)
{
    if (IsPaneFullQuestion(text)) {
        // The pane is full: its text goes out now, and the report goes on in a cleared pane.
        WritePaneText(lastShown_);
        lastShown_.clear();
        return MsgAnswer::Ok;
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
    if (progress_ && percent >= 0)
        std::cerr << "Loading page : " << page << "  Progress (%) : " << percent << '\n';
}

bool ToolUi::PumpMessages()
{
    if (interrupted)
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
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        plain += text[i];
    }
    out_ << plain;
    out_.flush();
}

void ToolUi::FinishScreenOutput(const std::string& body)
{
    WritePaneText(body);
}

void ToolUi::InstallInterruptHandler()
{
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
}
