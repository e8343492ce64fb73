/*
 * Plays the part of both screen and user: calls from the core are stored in public fields, and
 * questions are answered from a queue. The pump counters let a run be cancelled or ended at a
 * chosen moment, because PumpMessages sets the shared cancel flag or reports quitting when a
 * counter reaches zero.
 */
#include "base/scripted_ui.h"

#include "base/progress.h"

#include <algorithm>

MsgAnswer ScriptedUi::MessageBox(const std::string& text, const std::string& caption,
                                 MsgButtons buttons, MsgIcon icon)
{
    if (keepMessages)
        messages.push_back({text, caption, buttons, icon});
    if (echo) {
        std::string shown = text;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
            shown.pop_back();
        *echo << (caption.empty() ? std::string("Tessarok") : caption) << ": " << shown << '\n';
        echo->flush();
    }
    // A message with only an OK button isn't a question, so it leaves the queue untouched.
    if (buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    MsgAnswer answer = buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    return answer;
}

void ScriptedUi::ProgressOpened(uint32_t bit, const std::string& caption, const std::string& text)
{
    openProgress.push_back(bit);
    if (!caption.empty())
        progressTexts.push_back(caption);
    progressTexts.push_back(text);
}

void ScriptedUi::ProgressText(uint32_t, const std::string& text)
{
    progressTexts.push_back(text);
}

void ScriptedUi::ProgressClosed(uint32_t bit)
{
    // Removes one entry only, so a bit opened twice stays listed until its second close.
    auto it = std::find(openProgress.begin(), openProgress.end(), bit);
    if (it != openProgress.end())
        openProgress.erase(it);
}

void ScriptedUi::LoadingOpened(long total)
{
    loadingOpen = true;
    loadingTotal = total;
    loadingPage = 0;
    loadingPercent = 0;
}

void ScriptedUi::LoadingStep(long page, int percent)
{
    loadingPage = page;
    // A negative percent leaves the last known one in place, while the page still advances.
    if (percent >= 0)
        loadingPercent = percent;
}

void ScriptedUi::LoadingClosed()
{
    loadingOpen = false;
}

bool ScriptedUi::PumpMessages()
{
    ++pumps;
    // With 2, two pumps count down to 0 and the third sets the flag. That pump also moves the
    // counter to -1, which disarms it, so the flag is set once.
    if (cancelAfterPumps == 0)
        SetCancelFlag();
    if (cancelAfterPumps >= 0)
        --cancelAfterPumps;
    // Tested before the countdown, by the same rule as the cancel counter.
    bool quitting = quitAfterPumps == 0;
    if (quitAfterPumps >= 0)
        --quitAfterPumps;
    return !quitting;
}

void ScriptedUi::SetPaneText(int pane, const std::string& text)
{
    panes[pane] = text;
}

void ScriptedUi::ShowText(const std::string& body, const std::vector<int>& stops)
{
    shownText = body;
    shownTabStops = stops;
    ++showTextCount;
}
