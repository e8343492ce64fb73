#include "log/output_file.h"

#include "base/errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <new>
#include <filesystem>
#include <random>
#include <vector>

// A replacement's bytes go to the disk 1 MiB at a time while it is written.
constexpr uint64_t kWriteBehind = uint64_t{1} << 20;

// The descriptor under a stream of this class's own. Its write function keeps the
// system's reason of a failed write, whoever wrote into the stream (the page listings
// write into it directly), so that the message names it.
struct cOutputFile::Sink {
    int fd = -1;
    bool ownsFd = false;
    bool discarding = false;  // the output is not kept: what the stream still holds is dropped
    int error = 0;            // errno of the first write that failed
    uint64_t written = 0;
    // A replacement, which reaches the disk before it takes the target's place: its
    // bytes are sent to the disk as they come (kWriteBehind at a time), so that little
    // is left to wait for then. The bytes before writtenBack have been sent.
    bool writeBehind = false;
    uint64_t writtenBack = 0;
    bool lineStart = true;
    // The stream's buffer: a report writes in few system calls (see Write for how a
    // failure is still found at the first write).
    std::unique_ptr<char[]> buffer;
};

namespace {

// What a write of done bytes, the last of them `last`, leaves in the sink.
void Wrote(cOutputFile::Sink* sink, std::size_t done, char last)
{
    sink->written += done;
    sink->lineStart = last == '\n';
    if (sink->writeBehind && sink->written - sink->writtenBack >= kWriteBehind) {
        // Starts the writing and does not wait for it; a failure shows at the fsync.
        (void)::sync_file_range(sink->fd, static_cast<off64_t>(sink->writtenBack),
                                static_cast<off64_t>(sink->written - sink->writtenBack), SYNC_FILE_RANGE_WRITE);
        sink->writtenBack = sink->written;
    }
}

// The parts (none empty) written one after the other in few system calls: the bytes
// written, fewer than the parts hold after a failure (whose errno the sink keeps).
std::size_t SinkWriteGathered(cOutputFile::Sink* sink, iovec* parts, std::size_t count)
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += parts[i].iov_len;
    if (sink->discarding) {
        sink->written += total;
        return total;
    }
    std::size_t done = 0;
    char last = 0;
    while (count > 0) {
        const ssize_t n = ::writev(sink->fd, parts, static_cast<int>(std::min<std::size_t>(count, IOV_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (!sink->error)
                sink->error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
        // Past the parts written whole, into the one written in part.
        auto left = static_cast<std::size_t>(n);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            last = static_cast<const char*>(parts->iov_base)[parts->iov_len - 1];
            ++parts;
            --count;
        }
        if (left > 0) {
            last = static_cast<const char*>(parts->iov_base)[left - 1];
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    if (done > 0)
        Wrote(sink, done, last);
    return done;
}

ssize_t SinkWrite(void* cookie, const char* data, std::size_t size)
{
    if (size == 0)
        return 0;
    iovec part{const_cast<char*>(data), size};
    // What was written, less than asked after a failure (never a negative count: the
    // stream would take it for bytes).
    return static_cast<ssize_t>(SinkWriteGathered(static_cast<cOutputFile::Sink*>(cookie), &part, 1));
}

int SinkClose(void* cookie)
{
    auto* sink = static_cast<cOutputFile::Sink*>(cookie);
    if (!sink->ownsFd || sink->fd < 0)
        return 0;
    const int fd = sink->fd;
    sink->fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        if (!sink->error)
            sink->error = errno;
        return -1;
    }
    return 0;
}

// The file a replacement takes the place of: the target of a symbolic link (followed
// to its end), else the path itself.
std::filesystem::path ReplacedFile(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code error;
        std::filesystem::path resolved = std::filesystem::canonical(path, error);
        if (!error)
            return resolved;
    }
    return path;
}

// A new file beside target, named after it: .NAME.tmp-XXXXXXXX. -1 (errno set) when
// none can be made.
int CreateBeside(const std::filesystem::path& target, std::string& name)
{
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    const std::string base = target.filename().string().substr(0, 200);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        name = (folder / ("." + base + ".tmp-" + suffix)).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::unique_ptr<cOutputFile> cOutputFile::OverDescriptor(int fd, bool owned, std::string name)
{
    auto sink = std::make_unique<Sink>();
    sink->fd = fd;
    sink->ownsFd = owned;
    const cookie_io_functions_t functions{nullptr, SinkWrite, nullptr, SinkClose};
    std::FILE* stream = ::fopencookie(sink.get(), "w", functions);
    if (!stream) {
        const int error = errno;
        if (owned)
            ::close(fd);
        errno = error;
        return nullptr;
    }
    // A regular file takes the large buffer, and so does a device that is no terminal
    // (/dev/null): nobody reads them as they are written. A pipe, a socket or a terminal
    // keeps the stream's own, so that a reader gets the output as it comes. Without the
    // memory for it the stream's own buffer does too.
    struct stat status;
    if (::fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || (S_ISCHR(status.st_mode) && !::isatty(fd)))) {
        sink->buffer.reset(new (std::nothrow) char[kPendingSize]);
        if (sink->buffer)
            std::setvbuf(stream, sink->buffer.get(), _IOFBF, kPendingSize);
    }
    std::unique_ptr<cOutputFile> file(new cOutputFile(stream, std::move(name), true));
    file->sink_ = std::move(sink);
    return file;
}

std::unique_ptr<cOutputFile> cOutputFile::Create(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    return OverDescriptor(fd, true, path);
}

std::unique_ptr<cOutputFile> cOutputFile::CreateReplacement(const std::string& path)
{
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        return fd < 0 ? nullptr : OverDescriptor(fd, true, path);
    }
    // A file that could not be written in place is not replaced either.
    if (exists && ::access(path.c_str(), W_OK) != 0)
        return nullptr;
    const std::filesystem::path target = ReplacedFile(path);
    std::string temporary;
    const int fd = CreateBeside(target, temporary);
    if (fd < 0)
        return nullptr;
    if (exists) {
        // The new file keeps what it replaces: its permission bits and, where we may, its owner.
        (void)::fchown(fd, existing.st_uid, existing.st_gid);
        (void)::fchmod(fd, existing.st_mode & 07777);
    }
    std::unique_ptr<cOutputFile> file = OverDescriptor(fd, true, path);
    if (!file) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return nullptr;
    }
    file->temporary_ = temporary;
    file->target_ = target.string();
    file->sink_->writeBehind = true;
    return file;
}

std::unique_ptr<cOutputFile> cOutputFile::ForDescriptor(int fd, std::string name)
{
    return OverDescriptor(fd, false, std::move(name));
}

cOutputFile::cOutputFile(std::FILE* stream, std::string name) : cOutputFile(stream, std::move(name), false) {}

cOutputFile::cOutputFile(std::string& memory) : stream_(nullptr), memory_(&memory), name_("memory"), owned_(false) {}

cOutputFile::cOutputFile(std::FILE* stream, std::string name, bool owned)
    : stream_(stream), name_(std::move(name)), owned_(owned)
{
}

cOutputFile::~cOutputFile()
{
    if (stream_ && owned_) {
        if (!temporary_.empty() && sink_)
            sink_->discarding = true;
        else
            PushPending();
        std::fclose(stream_);
    }
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

void cOutputFile::Fail(int error)
{
    if (failed_)
        return;
    failed_ = true;
    // Later writes take the way that refuses them.
    pending_.reset();
    pendingSize_ = 0;
    taken_.clear();
    takenBytes_ = 0;
    if (sink_ && sink_->error)
        error = sink_->error;
    reason_ = error ? std::strerror(error) : "the stream refused the data";
}

bool cOutputFile::WriteMore(std::string_view text)
{
    if (memory_) {
        memory_->append(text);
        return true;
    }
    if (failed_ || !stream_) {
        Fail(EBADF);
        return false;
    }
    if (text.empty())
        return true;
    if (pending_) {
        // The pending buffer is full: it goes to the stream, and the text after it
        // (past the stream's buffer too when it is as long as a block).
        if (!PushPending())
            return false;
        if (text.size() >= kPendingSize)
            return WriteToStream(text);
        std::memcpy(pending_.get(), text.data(), text.size());
        pendingSize_ = text.size();
        return true;
    }
    if (!WriteToStream(text))
        return false;
    // With the large buffer the first text goes to the file at once: a file that takes
    // nothing (a full disk, a size limit) stops the run at its first write, whatever the
    // buffer holds later. The texts after it gather in the pending buffer.
    if (!firstFlushed_ && sink_ && sink_->buffer) {
        firstFlushed_ = true;
        if (!Flush())
            return false;
        pending_.reset(new (std::nothrow) char[kPendingSize]);
    }
    return true;
}

bool cOutputFile::WriteToStream(std::string_view text)
{
    errno = 0;
    // One thread writes an output at a time: the stream's lock would only cost.
    const std::size_t written = ::fwrite_unlocked(text.data(), 1, text.size(), stream_);
    if (written != text.size() || ::ferror_unlocked(stream_)) {
        Fail(errno);
        return false;
    }
    return true;
}

bool cOutputFile::WriteTaken(std::string&& text)
{
    if (!pending_ || text.size() < kTakenFrom)
        return Write(text);
    if (taken_.capacity() < kMostTaken) {
        // Room for the most there can be, so that writing them takes no memory.
        taken_.reserve(kMostTaken);
        parts_.reserve(2 * kMostTaken + 1);
    }
    takenBytes_ += text.size();
    taken_.push_back(Taken{pendingSize_, std::move(text)});
    if (takenBytes_ + pendingSize_ >= kPendingSize || taken_.size() >= kMostTaken)
        return PushPending();
    return true;
}

bool cOutputFile::PushPending()
{
    if (pendingSize_ == 0 && taken_.empty())
        return !failed_;
    const std::size_t size = pendingSize_;
    pendingSize_ = 0;
    if (failed_ || !stream_) {
        Fail(EBADF);
        return false;
    }
    // The block goes to the descriptor itself (through the stream, it would be copied
    // into the stream's buffer first), after what a writer put into the stream.
    errno = 0;
    if (std::fflush(stream_) != 0 || ::ferror_unlocked(stream_)) {
        Fail(errno);
        return false;
    }
    bool written;
    if (taken_.empty()) {
        written = SinkWrite(sink_.get(), pending_.get(), size) == static_cast<ssize_t>(size);
    } else {
        // The texts taken between the pending bytes that came before and after them.
        std::vector<iovec>& parts = parts_;
        parts.clear();
        std::size_t from = 0;
        for (Taken& t : taken_) {
            if (t.pendingBefore > from)
                parts.push_back(iovec{pending_.get() + from, t.pendingBefore - from});
            from = t.pendingBefore;
            parts.push_back(iovec{t.text.data(), t.text.size()});
        }
        if (size > from)
            parts.push_back(iovec{pending_.get() + from, size - from});
        written = SinkWriteGathered(sink_.get(), parts.data(), parts.size()) == size + takenBytes_;
        taken_.clear();
        takenBytes_ = 0;
    }
    if (!written) {
        Fail(EIO);  // the sink's reason, when it has one
        return false;
    }
    return true;
}

bool cOutputFile::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    bool ok;
    if (n < 0) {
        Fail(EINVAL);
        ok = false;
    } else if (static_cast<std::size_t>(n) < sizeof small) {
        ok = Write(std::string_view(small, static_cast<std::size_t>(n)));
    } else {
        std::vector<char> large(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(large.data(), large.size(), format, copy);
        ok = Write(std::string_view(large.data(), static_cast<std::size_t>(n)));
    }
#pragma GCC diagnostic pop
    va_end(copy);
    return ok;
}

bool cOutputFile::Flush()
{
    if (memory_ || !stream_)
        return !failed_;
    PushPending();
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_))
        Fail(errno);
    return !failed_;
}

bool cOutputFile::Close()
{
    if (!stream_)
        return !failed_;
    Flush();
    // A replacement reaches the disk before it takes the place of the target.
    if (!failed_ && !temporary_.empty() && sink_ && !sink_->discarding && ::fsync(sink_->fd) != 0)
        Fail(errno);
    if (owned_) {
        errno = 0;
        if (std::fclose(stream_) != 0)
            Fail(errno);
    }
    stream_ = nullptr;
    pending_.reset();
    return !failed_;
}

bool cOutputFile::Commit()
{
    const bool closed = Close();
    if (temporary_.empty())
        return closed;
    if (closed && ::rename(temporary_.c_str(), target_.c_str()) == 0) {
        temporary_.clear();
        return true;
    }
    if (closed)
        Fail(errno);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
}

void cOutputFile::Discard()
{
    if (stream_ && sink_ && !temporary_.empty())
        sink_->discarding = true;
    const bool failed = failed_;
    Close();
    failed_ = failed;  // closing what is thrown away is no failure of the output
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

uint64_t cOutputFile::BytesWritten() const
{
    return sink_ ? sink_->written : 0;
}

bool cOutputFile::AtLineStart() const
{
    return !sink_ || sink_->lineStart;
}

std::string cOutputFile::FailureText() const
{
    return "Writing " + name_ + " failed: " + reason_ + "\n" +
           (Replaces() ? "The output is removed: " + name_ + " is left as it was.\n" : "The output is incomplete.\n");
}

std::unique_ptr<cOutputFile> CreateOutputFile(const std::string& path)
{
    errno = 0;
    std::unique_ptr<cOutputFile> file = cOutputFile::CreateReplacement(path);
    if (!file)
        WarnFileNotOpened(path, errno);
    return file;
}

Result ReportWriteFailure(const cOutputFile& file)
{
    file.failureShown_ = true;
    ReportErrorText(file.FailureText());
    return kFailed;
}

bool FinishOutputFile(cOutputFile& file, bool keep)
{
    const bool failed = file.Failed();
    if (keep && !failed && file.Commit())
        return true;
    if (keep) {
        if (!file.FailureShown())
            ReportWriteFailure(file);
        file.Discard();
        return false;
    }
    file.Discard();
    // A failed write said so already; after Discard the count holds what the stream
    // still buffered as well.
    if (file.Replaces() && !failed && file.BytesWritten() > 0)
        ReportErrorText("The output is removed: " + file.Name() + " is left as it was.\n");
    return true;
}
