#include "pages/dump_file.h"

#include "pages/page.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// pread until count bytes, the end of the file or an error; false on an error.
bool ReadFully(int fd, int64_t offset, uint8_t* buffer, std::size_t count, std::size_t& got)
{
    got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, buffer + got, count - got, static_cast<off_t>(offset + static_cast<int64_t>(got)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

namespace {

// The whole pages from offset on into the buffers bufferOf(0 .. count - 1), 64 a system
// call: how many were read whole.
template <class BufferOf>
std::size_t ReadPagesInto(int fd, int64_t offset, std::size_t count, BufferOf bufferOf)
{
    constexpr std::size_t kVectors = 64;  // pages a system call
    std::size_t done = 0;
    std::size_t partial = 0;  // bytes of page done already read
    while (done < count) {
        std::array<iovec, kVectors> vectors{};
        std::size_t used = 0;
        for (; used < kVectors && done + used < count; ++used) {
            const std::size_t skip = used == 0 ? partial : 0;
            vectors[used] = {bufferOf(done + used) + skip, kPageSize - skip};
        }
        const int64_t at = offset + static_cast<int64_t>(done * kPageSize + partial);
        const ssize_t n = ::preadv(fd, vectors.data(), static_cast<int>(used), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const std::size_t bytes = partial + static_cast<std::size_t>(n);
        done += bytes / kPageSize;
        partial = bytes % kPageSize;
    }
    return done;
}

}  // namespace

std::size_t cDumpFile::ReadPagesAt(int64_t offset, cPage* pages, std::size_t count) const
{
    if (!IsOpen() || offset < 0)
        return 0;
    return ReadPagesInto(fd_, offset, count, [pages](std::size_t i) { return pages[i].Buffer(); });
}

std::size_t cDumpFile::ReadPagesAt(int64_t offset, cPage* const* pages, std::size_t count) const
{
    if (!IsOpen() || offset < 0)
        return 0;
    return ReadPagesInto(fd_, offset, count, [pages](std::size_t i) { return pages[i]->Buffer(); });
}

cDumpFile::cDumpFile(const std::string& path) : path_(path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

std::unique_ptr<cDumpFile> cDumpFile::Duplicate() const
{
    if (!IsOpen())
        return nullptr;
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<cDumpFile> copy(new cDumpFile());
    copy->path_ = path_;
    copy->fd_ = fd;
    return copy;
}

cDumpFile::~cDumpFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool cDumpFile::Seek(int64_t offset)
{
    if (!IsOpen() || offset < 0)
        return false;
    position_ = offset;
    return true;
}

std::size_t cDumpFile::FillBlock()
{
    if (block_.empty())
        block_.resize(kBlockSize);
    blockStart_ = position_;
    blockLength_ = 0;
    if (!ReadFully(fd_, position_, block_.data(), block_.size(), blockLength_))
        error_ = true;
    return blockLength_;
}

std::size_t cDumpFile::Read(uint8_t* buffer, std::size_t count)
{
    if (!IsOpen())
        return 0;
    std::size_t done = 0;
    while (done < count) {
        const bool inBlock = position_ >= blockStart_ && position_ < blockStart_ + static_cast<int64_t>(blockLength_);
        if (!inBlock && FillBlock() == 0)
            break;
        const std::size_t at = static_cast<std::size_t>(position_ - blockStart_);
        const std::size_t n = std::min(count - done, blockLength_ - at);
        std::memcpy(buffer + done, block_.data() + at, n);
        done += n;
        position_ += static_cast<int64_t>(n);
    }
    return done;
}

bool cDumpFile::ReadExactly(uint8_t* buffer, std::size_t count)
{
    if (!IsOpen())
        return false;
    const int64_t end = blockStart_ + static_cast<int64_t>(blockLength_);
    if (position_ >= blockStart_ && position_ + static_cast<int64_t>(count) <= end) {
        // The usual case: the bytes are in the block.
        std::memcpy(buffer, block_.data() + (position_ - blockStart_), count);
        position_ += static_cast<int64_t>(count);
        return true;
    }
    const int64_t start = position_;
    std::vector<uint8_t> bytes(count);
    if (Read(bytes.data(), count) != count) {
        position_ = start;
        return false;
    }
    std::memcpy(buffer, bytes.data(), count);
    return true;
}

const uint8_t* cDumpFile::FromBlock(int64_t offset, std::size_t count)
{
    if (!readAhead_)
        return nullptr;
    const int64_t end = offset + static_cast<int64_t>(count);
    const bool inBlock = offset >= aheadStart_ && end <= aheadStart_ + static_cast<int64_t>(aheadLength_);
    if (!inBlock && offset == lastReadEnd_ && count <= kBlockSize) {
        // The walk goes on where it was: the block from here on.
        if (ahead_.empty())
            ahead_.resize(kBlockSize);
        aheadStart_ = offset;
        aheadLength_ = 0;
        if (!ReadFully(fd_, offset, ahead_.data(), ahead_.size(), aheadLength_))
            aheadLength_ = 0;  // the bytes alone are read by the caller, and fail or not by themselves
    }
    if (offset >= aheadStart_ && end <= aheadStart_ + static_cast<int64_t>(aheadLength_) && StillHolds(end)) {
        lastReadEnd_ = end;
        return ahead_.data() + (offset - aheadStart_);
    }
    // Not in a block (fewer bytes than asked for are left there, or the block could not
    // be read): read as without read-ahead.
    return nullptr;
}

std::size_t cDumpFile::ReadAt(int64_t offset, uint8_t* buffer, std::size_t count)
{
    if (!IsOpen() || offset < 0)
        return 0;
    if (const uint8_t* block = FromBlock(offset, count)) {
        std::memcpy(buffer, block, count);
        return count;
    }
    return ReadPast(offset, buffer, count);
}

std::size_t cDumpFile::ReadPast(int64_t offset, uint8_t* buffer, std::size_t count)
{
    std::size_t got = 0;
    if (!ReadFully(fd_, offset, buffer, count, got))
        error_ = true;
    lastReadEnd_ = offset + static_cast<int64_t>(got);
    return got;
}

bool cDumpFile::ReadWholeAt(int64_t offset, uint8_t* buffer, std::size_t count)
{
    if (!IsOpen() || offset < 0)
        return false;
    if (const uint8_t* block = FromBlock(offset, count)) {
        std::memcpy(buffer, block, count);
        return true;
    }
    std::vector<uint8_t> copy(count);
    if (ReadPast(offset, copy.data(), count) != count)
        return false;
    std::memcpy(buffer, copy.data(), count);
    return true;
}

bool cDumpFile::StillHolds(int64_t end)
{
    // A file cut since the block was read gives no more of what it lost: the walk stops
    // there, as it does without read-ahead. Its size is asked for again once a
    // millisecond has passed (a walk that waited for its output asks at once), not for
    // every page: the question costs about as much as a read.
    // Two threads may ask at once (a walk's read-ahead and the reads of data pages held in
    // the same file): each then asks the file itself, and the later answer stays.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto millisecond = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::milliseconds(1))
                                 .count();
    int64_t known = knownSize_;
    if (known < 0 || now - sizeAskedAt_ > millisecond) {
        known = Size();
        knownSize_ = known;
        sizeAskedAt_ = now;
    }
    return end <= known;
}

void cDumpFile::SetReadAhead(bool on)
{
    knownSize_ = -1;
    readAhead_ = on;
    aheadStart_ = 0;
    aheadLength_ = 0;
    lastReadEnd_ = -1;
    if (!on)
        std::vector<uint8_t>().swap(ahead_);
}

int64_t cDumpFile::Size() const
{
    struct stat st {};
    if (!IsOpen() || ::fstat(fd_, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t FirstPageOffsetForVersion(int32_t version)
{
    if (version < 600)
        return 2048;
    if (version == 600)
        return 2130;
    return 14336;
}

int32_t DumpPageCount(int64_t size, int64_t firstPageOffset)
{
    if (size < firstPageOffset)
        return 0;
    const int64_t pages = (size - firstPageOffset) / kPageSize;
    return static_cast<int32_t>(std::min<int64_t>(pages, std::numeric_limits<int32_t>::max()));
}
