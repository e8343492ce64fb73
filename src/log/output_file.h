// A text file that a report or a save writes. Every write is checked: a full disk, a
// closed stream or a failed close must never pass for a finished file. The first
// failure is kept with the system's reason; later writes do nothing.
//
// The program's outputs (CreateOutputFile) are written under a temporary name in the
// target's folder and put in place only when the run that writes them finishes: a run
// that fails or is stopped leaves the target as it was, never a cut file that looks
// whole. A target that is no regular file (a device, a pipe) cannot be replaced: it is
// written in place, as standard output is.
#pragma once

#include "base/result.h"

#include <sys/uio.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

class cOutputFile {
public:
    // Creates (or empties) the file for writing, in place; null (errno set) when it
    // cannot be opened.
    static std::unique_ptr<cOutputFile> Create(const std::string& path);
    // An output that replaces path when it is kept: a new file under a temporary name
    // beside the file that path names (through symbolic links), taking its permission
    // bits when it exists. A path that names a device or pipe is opened in place.
    // Null (errno set) when no file can be made there.
    static std::unique_ptr<cOutputFile> CreateReplacement(const std::string& path);
    // Writes to a descriptor that stays open (standard output): Close flushes.
    static std::unique_ptr<cOutputFile> ForDescriptor(int fd, std::string name);
    // Writes to a stream that somebody else owns; Close flushes it and leaves it open.
    cOutputFile(std::FILE* stream, std::string name);
    // Appends to a text in memory, which never fails (the texts that a report pass's
    // other threads make, written later in order).
    explicit cOutputFile(std::string& memory);
    // A replacement that was not kept has its temporary file removed.
    ~cOutputFile();
    cOutputFile(const cOutputFile&) = delete;
    cOutputFile& operator=(const cOutputFile&) = delete;

    // False once any write has failed (this one or an earlier one). A text that the
    // pending buffer can take is copied there and nothing else is done.
    bool Write(std::string_view text)
    {
        if (text.size() <= kPendingSize - pendingSize_ && pending_) {
            std::memcpy(pending_.get() + pendingSize_, text.data(), text.size());
            pendingSize_ += text.size();
            return true;
        }
        return WriteMore(text);
    }
    // Writes a text that the output may keep until it writes its pending texts, in their
    // order, instead of copying it (a long text; a short one is copied as Write does).
    // False once any write has failed.
    bool WriteTaken(std::string&& text);
    // Room for size bytes after what was written, which the caller fills at once, before
    // any other write: in the pending buffer or the text in memory. Null when there is
    // none (the text then goes through Write).
    char* Room(std::size_t size)
    {
        if (pending_ && size <= kPendingSize - pendingSize_) {
            char* at = pending_.get() + pendingSize_;
            pendingSize_ += size;
            return at;
        }
        if (memory_) {
            const std::size_t start = memory_->size();
            memory_->resize(start + size);
            return memory_->data() + start;
        }
        return nullptr;
    }
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Pushes what the stream buffers to the file (standard output to a reader).
    bool Flush();
    // Flushes and closes (or, for a stream owned elsewhere, flushes). False when that
    // or an earlier write failed. A replacement is not in place yet.
    bool Close();
    // Close, then a replacement goes in place of its target. False when anything
    // failed; the target is then left as it was.
    bool Commit();
    // Closes without keeping: a replacement's temporary file is removed.
    void Discard();

    bool Failed() const { return failed_; }
    // "Writing NAME failed: REASON" and what became of the output: the message shown
    // when a write failed.
    std::string FailureText() const;
    // ReportWriteFailure showed FailureText.
    bool FailureShown() const { return failureShown_; }
    const std::string& Name() const { return name_; }
    // The stream, for a writer that writes into it itself: it holds every text written
    // before.
    std::FILE* Stream()
    {
        PushPending();
        return stream_;
    }
    // Made by CreateReplacement under a temporary name (false: written in place, as a
    // device or standard output is).
    bool Replaces() const { return !target_.empty(); }
    // Bytes that reached the file, and whether the last of them ended a line (after a
    // Flush: what is still pending is not counted).
    uint64_t BytesWritten() const;
    bool AtLineStart() const;

    struct Sink;

private:
    // The texts that the pending buffer takes, gathered and written to the descriptor
    // in blocks of kPendingSize (after what the stream holds): a short text costs a copy
    // and no call. The stream's own buffer, for the writers that write into it, is of
    // that size too.
    static constexpr std::size_t kPendingSize = std::size_t{1} << 20;
    // WriteTaken keeps texts from this length on, this many at most (one gathered write
    // takes them with the pending bytes between them).
    static constexpr std::size_t kTakenFrom = 512;
    static constexpr std::size_t kMostTaken = 500;

    cOutputFile(std::FILE* stream, std::string name, bool owned);
    bool WriteMore(std::string_view text);
    bool WriteToStream(std::string_view text);
    // Writes the pending texts after what the stream holds; false when that failed.
    bool PushPending();
    void Fail(int error);
    static std::unique_ptr<cOutputFile> OverDescriptor(int fd, bool owned, std::string name);
    friend Result ReportWriteFailure(const cOutputFile& file);

    std::FILE* stream_;
    std::string* memory_ = nullptr;
    bool firstFlushed_ = false;  // the first text written went to the file at once
    std::string name_;
    bool owned_;
    bool failed_ = false;
    mutable bool failureShown_ = false;
    std::string reason_;
    std::unique_ptr<char[]> pending_;  // kPendingSize bytes, once the first text went to the file
    std::size_t pendingSize_ = 0;
    // Texts taken (WriteTaken), written with the pending buffer in one gathered write,
    // each after the pending bytes that came before it.
    struct Taken {
        std::size_t pendingBefore;  // the pending bytes written before the text
        std::string text;
    };
    std::vector<Taken> taken_;
    std::size_t takenBytes_ = 0;
    std::vector<iovec> parts_;  // of the gathered write, made room for with taken_
    std::unique_ptr<Sink> sink_;  // the descriptor behind a stream of this class's own
    std::string temporary_;       // a replacement's temporary file, until it is kept or removed
    std::string target_;          // the file it replaces (symbolic links followed)
};

// Creates the file of an output as a replacement of the target; null when it cannot be
// made, after the warning of numbered error 17 with its name and the system's reason.
std::unique_ptr<cOutputFile> CreateOutputFile(const std::string& path);

// Shows the failure of a file write (ReportError) and returns 0, the result of a pass
// that could not write its output.
Result ReportWriteFailure(const cOutputFile& file);

// The end of an output. Kept: a replacement goes in place of its target, unless a
// write or the close failed: then the failure is shown (once), the replacement is
// removed and the result is false. Not kept: a replacement is removed (when it held
// output and no write had failed, a message says that the target is left as it was).
bool FinishOutputFile(cOutputFile& file, bool keep);
