#include "pages/dump_scan.h"

#include "pages/dump_file.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "base/ui.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <new>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

cLoadingProgress::cLoadingProgress(long total) : busy_(kBusyDumpScan), total_(total)
{
    CurrentUi().LoadingOpened(total);
}

cLoadingProgress::~cLoadingProgress()
{
    Close();
}

void cLoadingProgress::Close()
{
    if (!open_)
        return;
    open_ = false;
    CurrentUi().LoadingClosed();
    busy_.Close();
}

int cLoadingProgress::StepLoading(long n)
{
    if (!PumpMessages())
        return 0;
    if (CancelFlag() || total_ <= 0)
        return 0;
    ++steps_;
    const int64_t total = total_;
    const int percent = static_cast<int>(std::min<int64_t>(100, (steps_ * int64_t{200} + total) / (2 * total)));
    const bool changed = percent != shown_;
    if (changed)
        shown_ = percent;
    CurrentUi().LoadingStep(n, changed ? percent : -1);
    return 1;
}

namespace {

// The pages of [start, start + pages x 2048) read by threads of their own, a chunk at a
// time, a few chunks ahead of the scan, which takes them in file order (by swapping page
// buffers: no page is copied). A chunk read short (the end of the file came sooner, or an
// error) ends what it gives: the scan reads on by itself from there.
class cScanAhead {
public:
    cScanAhead(const cDumpFile& file, int64_t start, int64_t pages, const DumpScanReaders& readers)
        : file_(file), start_(start), pages_(pages), chunkPages_(std::max<std::size_t>(readers.chunkPages, 1)),
          chunks_(static_cast<std::size_t>(readers.threads) * 2), end_(start)
    {
        for (Chunk& chunk : chunks_)
            chunk.pages.resize(chunkPages_);
        chunkCount_ = (pages_ + static_cast<int64_t>(chunkPages_) - 1) / static_cast<int64_t>(chunkPages_);
        try {
            for (int t = 0; t < readers.threads; ++t)
                threads_.emplace_back([this] { Read(); });
        } catch (const std::system_error&) {
            // Fewer threads (none: the scan reads by itself, from the start).
        }
        if (threads_.empty() || chunkCount_ == 0)
            over_ = true;  // nothing read ahead: the scan reads by itself
    }
    ~cScanAhead()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        free_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }
    cScanAhead(const cScanAhead&) = delete;
    cScanAhead& operator=(const cScanAhead&) = delete;

    // The next page in file order, swapped into page (fileOffset set); false once the
    // pages read ahead are all given (End: where the scan reads on).
    bool Next(cPage& page)
    {
        if (over_)
            return false;
        Chunk& chunk = chunks_[static_cast<std::size_t>(taking_ % static_cast<int64_t>(chunks_.size()))];
        if (taken_ == 0) {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return chunk.index == taking_ && chunk.read; });
        }
        if (taken_ == chunk.got) {
            over_ = true;  // read short: the scan reads on from here
            return false;
        }
        page.SwapBytes(chunk.pages[taken_]);
        page.fileOffset = end_;
        end_ += kPageSize;
        if (++taken_ == chunkPages_) {
            // The chunk goes back to the readers.
            {
                std::lock_guard lock(mutex_);
                chunk.read = false;
                chunk.index = -1;
                ++taking_;  // (under the lock: a reader waits for it to pass its chunk)
            }
            free_.notify_all();
            taken_ = 0;
            over_ = taking_ == chunkCount_;
        }
        return true;
    }
    int64_t End() const { return end_; }

private:
    struct Chunk {
        std::vector<cPage> pages;
        int64_t index = -1;    // the chunk of the file it holds (-1: none)
        std::size_t got = 0;  // whole pages read
        bool read = false;
    };

    void Read()
    {
        while (true) {
            int64_t k = 0;
            Chunk* chunk = nullptr;
            {
                std::unique_lock lock(mutex_);
                if (stop_ || next_ == chunkCount_)
                    return;
                k = next_++;
                chunk = &chunks_[static_cast<std::size_t>(k % static_cast<int64_t>(chunks_.size()))];
                // Its place is free once the scan took the chunk before it there.
                const auto places = static_cast<int64_t>(chunks_.size());
                free_.wait(lock, [&] { return stop_ || (chunk->index == -1 && taking_ + places > k); });
                if (stop_)
                    return;
                chunk->index = k;
            }
            const int64_t first = k * static_cast<int64_t>(chunkPages_);
            const auto want = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(chunkPages_), pages_ - first));
            const std::size_t got =
                file_.ReadPagesAt(start_ + first * kPageSize, chunk->pages.data(), want);
            {
                std::lock_guard lock(mutex_);
                chunk->got = got;
                chunk->read = true;
            }
            ready_.notify_one();
        }
    }

    const cDumpFile& file_;
    const int64_t start_;
    const int64_t pages_;
    const std::size_t chunkPages_;
    std::vector<Chunk> chunks_;
    int64_t chunkCount_ = 0;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_;  // the scan waits for its chunk
    std::condition_variable free_;   // readers wait for a place
    int64_t next_ = 0;               // the next chunk a reader takes (under mutex_)
    int64_t taking_ = 0;             // the chunk the scan takes from (written under mutex_)
    bool stop_ = false;
    // The scan's: the pages taken of its chunk, where the next page lies, and the end.
    std::size_t taken_ = 0;
    int64_t end_ = 0;
    bool over_ = false;
};

DumpScanReaders ReadersFor(const cDumpFile& file)
{
    const int64_t pages = (file.Size() - LogFile().firstPageOffset) / kPageSize;
    if (pages < kScanReadersFrom)
        return {};
    // Reading from memory, a few threads take what the memory gives.
    DumpScanReaders readers;
    readers.threads = static_cast<int>(std::min(4u, std::thread::hardware_concurrency()));
    return readers;
}

}  // namespace

Result ScanDumpFile(cDumpFile& file)
{
    return ScanDumpFile(file, ReadersFor(file));
}

Result ScanDumpFile(cDumpFile& file, const DumpScanReaders& readers)
{
    if (IsBusy(kBusyDumpScan))
        return kFailed;
    if (!file.Seek(LogFile().firstPageOffset)) {
        CurrentUi().MessageBox("1st fseek failed", "", MsgButtons::Ok, MsgIcon::None);
        return kFailed;
    }
    cLoadingProgress progress(DatabaseDescriptor().pages);
    PageIndex().reserve(static_cast<std::size_t>(std::max(0, DatabaseDescriptor().pages)));

    // The whole pages the file holds now are read ahead; the scan reads by itself after
    // them (a file that grew, or a page read short).
    std::unique_ptr<cScanAhead> ahead;
    const int64_t start = LogFile().firstPageOffset;
    const int64_t size = readers.threads > 1 ? file.Size() : -1;
    if (size >= start) {
        try {
            ahead = std::make_unique<cScanAhead>(file, start, (size - start) / kPageSize, readers);
        } catch (const std::bad_alloc&) {
            // No room for the chunks: the scan reads by itself.
        }
    }
    cPage& current = CurrentPage();
    cPage page;
    auto next = [&] {
        if (ahead) {
            if (ahead->Next(page))
                return true;
            const bool sought = file.Seek(ahead->End());
            ahead.reset();
            if (!sought)
                return false;
        }
        return page.ReadFromFile(file, -1) == 1;
    };
    long pagesRead = 0;
    bool recorded = false;        // a first log page has been recorded
    bool chainComplete = false;   // a recorded log page had nextpage 0
    int32_t expectedNext = -1;
    while (next()) {
        if (!PumpMessages())
            return kStopped;
        if (!progress.StepLoading(++pagesRead))
            return kStopped;
        page.IndexPage(file);
        if (page.objid() != kSyslogsObjectId || chainComplete)
            continue;
        if (!recorded) {
            current.firstLogPage = current.lastLogPage = page.thispage();
            recorded = true;
        } else if (page.thispage() == expectedNext) {
            current.lastLogPage = page.thispage();
        } else {
            continue;  // a log page off the chain: only indexed
        }
        expectedNext = page.nextpage();
        chainComplete = expectedNext == 0;
    }
    file.ClearError();
    return pagesRead != 0 ? kDone : kFailed;
}
