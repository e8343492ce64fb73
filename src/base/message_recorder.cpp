/*
 * Stores the messages of a worker thread so that another thread can show them later in order. A
 * scope object points two thread-local variables at a recorder, and message boxes raised on that
 * thread then become entries instead of windows. Progress calls and message pumping are not stored
 * but passed on at once to the optional second Ui. Afterwards recorders can be joined with MoveTo
 * and shown with Replay.
 */
#include "base/message_recorder.h"

#include <iterator>

namespace {

// The thread's own Ui and recorder while a cThreadUiScope is in place (see CurrentUi).
thread_local Ui* tThreadUi = nullptr;
// Set and restored together with tThreadUi; it keeps the recorder's own type, so callers can reach
// RecordKeyed.
thread_local cMessageRecorder* tRecorder = nullptr;

}  // namespace

Ui* ThreadUi() { return tThreadUi; }

MsgAnswer cMessageRecorder::MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                                       MsgIcon icon)
{
    Entry entry;
    entry.text = text;
    entry.caption = caption;
    entry.buttons = buttons;
    entry.icon = icon;
    entries_.push_back(std::move(entry));
    return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
}

void cMessageRecorder::RecordKeyed(const std::string& key, const std::string& text)
{
    Entry entry;
    entry.keyed = true;
    entry.key = key;
    entry.text = text;
    entries_.push_back(std::move(entry));
}

// Entries land behind those already in the other recorder, so calls must be made in the order of
// the work. The other recorder must not be this one, since the insert would read from the vector
// it is growing.
void cMessageRecorder::MoveTo(cMessageRecorder& other)
{
    if (other.entries_.empty())
        other.entries_ = std::move(entries_);
    else
        other.entries_.insert(other.entries_.end(), std::make_move_iterator(entries_.begin()),
                              std::make_move_iterator(entries_.end()));
    entries_.clear();
}

// Call this once the scope for this recorder has ended on the calling thread. Otherwise CurrentUi
// would be this recorder, and each message shown would be added to the list being walked.
void cMessageRecorder::Replay(void (*showKeyed)(const std::string& key, const std::string& text))
{
    for (const Entry& e : entries_) {
        if (e.keyed)
            showKeyed(e.key, e.text);
        else
            CurrentUi().MessageBox(e.text, e.caption, e.buttons, e.icon);
    }
    entries_.clear();
}

// Runs directly on the recording thread, as do the other forwarded calls, so the second Ui must
// cope with calls from there and outlive the recorder.
void cMessageRecorder::ProgressOpened(uint32_t bit, const std::string& caption, const std::string& text)
{
    if (pumps_)
        pumps_->ProgressOpened(bit, caption, text);
}

void cMessageRecorder::ProgressText(uint32_t bit, const std::string& text)
{
    if (pumps_)
        pumps_->ProgressText(bit, text);
}

void cMessageRecorder::ProgressCount(uint32_t bit, long pages, long total)
{
    if (pumps_)
        pumps_->ProgressCount(bit, pages, total);
}

void cMessageRecorder::ProgressClosed(uint32_t bit)
{
    if (pumps_)
        pumps_->ProgressClosed(bit);
}

void cMessageRecorder::LoadingOpened(long total)
{
    if (pumps_)
        pumps_->LoadingOpened(total);
}

void cMessageRecorder::LoadingStep(long page, int percent)
{
    if (pumps_)
        pumps_->LoadingStep(page, percent);
}

void cMessageRecorder::LoadingClosed()
{
    if (pumps_)
        pumps_->LoadingClosed();
}

bool cMessageRecorder::PumpMessages()
{
    return pumps_ ? pumps_->PumpMessages() : true;
}

// The earlier pointers are saved so that scopes can nest, provided they end in reverse order. The
// recorder must outlive the scope.
cThreadUiScope::cThreadUiScope(cMessageRecorder& recorder) : previousUi_(tThreadUi), previousRecorder_(tRecorder)
{
    tThreadUi = &recorder;
    tRecorder = &recorder;
}

// Has to run on the thread that created the scope, because the variables it restores are
// thread-local.
cThreadUiScope::~cThreadUiScope()
{
    tThreadUi = previousUi_;
    tRecorder = previousRecorder_;
}

cMessageRecorder* ThreadMessageRecorder() { return tRecorder; }
