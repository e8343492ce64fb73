// A log dump file open for reading, the page index over it, and log-file mode.
//
// Dump file layout as the program reads it:
//
//   BYTES                          CONTENTS
//   0 .. H-1                       header of the dump, not interpreted
//   H + 2048k .. H + 2048k + 2047  page k of the dump (pages are found by thispage)
//   (end)                          a partial last page, ignored
//
// H is 2048 below server version 600, 2130 at 600 and 14336 above. The file may hold
// pages of several objects and several copies of one page; the log is recognised by
// objid 8.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class cPage;

// The open file. Two ways in:
//  - sequential (Seek, Tell, Read): the scan's pass over the whole file and the search
//    for one page from the first page on; served from large blocks (kBlockSize), so the
//    file is read once, in order, in few system calls;
//  - positioned (ReadAt): one page at a recorded offset, in one read, without moving
//    the sequential position. While a walk over the log has read-ahead on
//    (cReadAheadScope), a read that follows the one before it in the file reads a
//    block from there, and the next pages come from that block while the file is
//    still long enough to hold them (its size seen at most a millisecond before); a
//    jump is one read again. A walk that ends
//    drops the block, so a file changed since is read anew.
// Only regular files are opened: a device or a pipe would never end a scan, and cannot
// be read at an offset.
class cDumpFile {
public:
    // Few system calls (4096 per GiB), and a block that stays in the processor's cache
    // while its pages are copied out.
    static constexpr std::size_t kBlockSize = 256u << 10;

    explicit cDumpFile(const std::string& path);
    ~cDumpFile();
    cDumpFile(const cDumpFile&) = delete;
    cDumpFile& operator=(const cDumpFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    // The sequential position, from the start of the file. A position past the end is
    // allowed (reads there give 0 bytes); a negative one is refused.
    bool Seek(int64_t offset);
    int64_t Tell() const { return IsOpen() ? position_ : -1; }
    // Up to count bytes from the sequential position, which moves past them. Fewer at
    // the end of the file or on a read error (which sets the error state).
    std::size_t Read(uint8_t* buffer, std::size_t count);
    // Exactly count bytes from the sequential position, or nothing: false (buffer and
    // position unchanged) when fewer are left.
    bool ReadExactly(uint8_t* buffer, std::size_t count);
    // Up to count bytes at offset; the sequential position stays where it is.
    std::size_t ReadAt(int64_t offset, uint8_t* buffer, std::size_t count);
    // The whole pages from offset on into pages[0 .. count - 1], in few system calls: how
    // many were read whole (fewer at the end of the file or on an error). It touches no
    // position, block or error state: threads may read beside one another with it.
    std::size_t ReadPagesAt(int64_t offset, cPage* pages, std::size_t count) const;
    // The same into pages that lie apart: *pages[0 .. count - 1].
    std::size_t ReadPagesAt(int64_t offset, cPage* const* pages, std::size_t count) const;
    // Exactly count bytes at offset, or false with buffer as it was (and the error state
    // set after a failed read). A read-ahead block that holds them is copied straight
    // into buffer.
    bool ReadWholeAt(int64_t offset, uint8_t* buffer, std::size_t count);
    // Read-ahead of the positioned reads on or off (off drops the block read ahead).
    void SetReadAhead(bool on);

    bool Error() const { return error_; }
    void ClearError() { error_ = false; }
    int64_t Size() const;  // -1 when unknown
    // The file (as its size was last seen, at most a millisecond ago) reaches end.
    bool StillHolds(int64_t end);

    // The same open file through a descriptor of its own (dup), with positions and
    // blocks of its own: for a thread that reads it beside this one. Null when the file
    // is not open or no descriptor is left.
    std::unique_ptr<cDumpFile> Duplicate() const;

private:
    cDumpFile() = default;
    std::size_t FillBlock();  // reads the block that starts at the sequential position
    // The count bytes at offset in the positioned reads' block (read now when the read
    // follows the one before it), or null: they are to be read from the file.
    const uint8_t* FromBlock(int64_t offset, std::size_t count);
    // Up to count bytes at offset read from the file, past the block.
    std::size_t ReadPast(int64_t offset, uint8_t* buffer, std::size_t count);

    std::string path_;
    int fd_ = -1;
    int64_t position_ = 0;
    std::vector<uint8_t> block_;  // bytes [blockStart_, blockStart_ + blockLength_)
    int64_t blockStart_ = 0;
    std::size_t blockLength_ = 0;
    bool error_ = false;
    // The positioned reads' block: bytes [aheadStart_, aheadStart_ + aheadLength_), and
    // the end of the last positioned read (-1: none yet).
    bool readAhead_ = false;
    std::vector<uint8_t> ahead_;
    int64_t aheadStart_ = 0;
    std::size_t aheadLength_ = 0;
    int64_t lastReadEnd_ = -1;
    // The file's size when it was last asked for (-1: not yet), and when (the steady
    // clock's count).
    std::atomic<int64_t> knownSize_ = -1;
    std::atomic<std::chrono::steady_clock::rep> sizeAskedAt_ = 0;
};

// Read-ahead on for the life of the scope (a walk over the log), when there is a file.
class cReadAheadScope {
public:
    explicit cReadAheadScope(cDumpFile* file) : file_(file)
    {
        if (file_)
            file_->SetReadAhead(true);
    }
    ~cReadAheadScope()
    {
        if (file_)
            file_->SetReadAhead(false);
    }
    cReadAheadScope(const cReadAheadScope&) = delete;
    cReadAheadScope& operator=(const cReadAheadScope&) = delete;

private:
    cDumpFile* file_;
};

// The page index: page number to byte offset in the open file (constant-time lookups).
using cPageIndex = std::unordered_map<int32_t, int64_t>;

struct LogFileState {
    bool mode = false;                  // log-file mode: reads try the file first
    std::unique_ptr<cDumpFile> file;    // open while log-file mode is on
    cPageIndex index;
    int64_t firstPageOffset = 2048;     // H, set when a database is opened
    int32_t savedFirstLogPage = -1;     // the page slots before the file was opened
    int32_t savedLastLogPage = -1;
    int32_t savedDatabasePages = 0;     // the database's page count before the file was opened
    std::string label;                  // status-bar label of the file (30 characters)
    // The walk to the start of the log stopped at a link that does not hold (a page whose
    // prevpage does not name it back, a chain that loops): the first log page recorded,
    // before which the log cannot be read. -1 when the walk reached the log's start.
    int32_t brokenStart = -1;
};

LogFileState& LogFile();
bool LogFileMode();
cPageIndex& PageIndex();

// H for a server version: 2048 below 600, 2130 at 600, 14336 above.
int64_t FirstPageOffsetForVersion(int32_t version);
// Whole pages in a file of size bytes whose first page is at offset H: (size - H) / 2048
// rounded down, 0 when the file ends before H, at most INT32_MAX.
int32_t DumpPageCount(int64_t size, int64_t firstPageOffset);
