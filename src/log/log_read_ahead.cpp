#include "log/log_read_ahead.h"

#include "log/shard_of.h"

#include "log/record_types.h"

#include <exception>
#include <system_error>

namespace {

// The pages go between the two threads in batches of about this many, not one by one.
constexpr std::size_t kBatch = cLogReadAhead::kPages / 8;
// The most pages read from the file in one system call.
constexpr std::size_t kReadTogether = 16;

}  // namespace

cLogReadAhead::cLogReadAhead(const cDumpFile& file, const cPageIndex& index, const ServerDialect& dialect,
                             int32_t first, Records records, std::size_t shards)
    : file_(file.Duplicate()), index_(index), dialect_(dialect), records_(records), shards_(shards)
{
    if (!file_) {
        over_ = true;
        return;
    }
    file_->SetReadAhead(true);
    try {
        thread_ = std::thread([this, first] { Run(first); });
    } catch (const std::system_error&) {
        over_ = true;  // no thread to be had: the walk reads by itself
    }
}

cLogReadAhead::~cLogReadAhead()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void cLogReadAhead::Room(std::vector<std::unique_ptr<Ahead>>& into, std::size_t most)
{
    std::size_t make = 0;
    {
        std::unique_lock lock(mutex_);
        const auto free = [&] { return !spare_.empty() || made_ < kPages; };
        if (walkWaits_ && !ready_.empty() && !free())
            changed_.notify_all();  // the pages there are, before this thread waits for room
        aheadWaits_ = true;
        changed_.wait(lock, [&] { return stop_ || free(); });
        aheadWaits_ = false;
        if (stop_)
            return;
        while (into.size() < most && !spare_.empty()) {
            into.push_back(std::move(spare_.back()));
            spare_.pop_back();
        }
        make = std::min(most - into.size(), kPages - made_);
        made_ += make;
    }
    for (std::size_t i = 0; i < make; ++i)
        into.push_back(std::make_unique<Ahead>());
}

void cLogReadAhead::GiveBack(std::vector<std::unique_ptr<Ahead>>& read, std::size_t from)
{
    std::lock_guard lock(mutex_);
    for (std::size_t i = from; i < read.size(); ++i)
        spare_.push_back(std::move(read[i]));
    read.clear();
}

void cLogReadAhead::End()
{
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

namespace {

// The walk looks at a record of this type (its header is whole).
bool WalkLooksAtType(uint8_t type)
{
    const AssemblyRole role = RecordType(type).role;
    return role == AssemblyRole::BeginsTransaction || role == AssemblyRole::EndsTransaction ||
           role == AssemblyRole::InsertsRowFromPage;
}

}  // namespace

bool cLogReadAhead::WalkLooksAt(const cPage& page, int n, bool bigEndian)
{
    const uint8_t* record = page.RowPointer(n, bigEndian);
    return record && page.BytesLeft(record) >= 16 && WalkLooksAtType(record[2]);
}

void cLogReadAhead::Run(int32_t n)
{
    const bool big = dialect_.bigEndian;
    // The file's pages from readFrom on, read together (the chain mostly goes from a page
    // to the next in the file): the first `used` of them taken, `whole` read whole. A
    // chain that leaves them after one page has fewer read together next time.
    std::vector<std::unique_ptr<Ahead>> read;
    std::vector<cPage*> buffers;
    std::size_t used = 0;
    std::size_t whole = 0;
    std::size_t together = kReadTogether;
    int64_t readFrom = 0;
    try {
        while (n != 0) {
            // The page as the walk's own read finds it (cPage::ReadFromIndex).
            const auto at = index_.find(n);
            if (at == index_.end())
                break;
            if (used == whole || at->second != readFrom + static_cast<int64_t>(used * kPageSize)) {
                if (whole > 0)
                    together = used == 1 ? std::max<std::size_t>(together / 2, 1)
                                         : std::min(together * 2, kReadTogether);
                GiveBack(read, used);
                used = 0;
                Room(read, together);
                if (read.empty())
                    break;
                buffers.clear();
                for (const std::unique_ptr<Ahead>& ahead : read)
                    buffers.push_back(&ahead->page);
                readFrom = at->second;
                whole = file_->ReadPagesAt(readFrom, buffers.data(), buffers.size());
                if (whole == 0)
                    break;
            }
            std::unique_ptr<Ahead> ahead = std::move(read[used++]);
            ahead->number = n;
            ahead->offset = at->second;
            ahead->records.clear();
            ahead->shardOf.clear();
            if (records_ == Records::WalkLooksAt && ahead->page.objid(big) == kSyslogsObjectId) {
                // WalkLooksAt and ShardOfSlot, the record found once for both.
                const cPage& page = ahead->page;
                const int slots = page.SlotCount(big);
                for (int slot = 0; slot < slots; ++slot) {
                    const uint8_t* record = page.RowPointer(slot, big);
                    const bool whole = record && page.BytesLeft(record) >= 16;
                    if (whole && WalkLooksAtType(record[2]))
                        ahead->records.push_back(ParseLogRecord(page, slot, dialect_));
                    if (shards_ > 0)
                        ahead->shardOf.push_back(
                            static_cast<uint16_t>(whole ? ShardOfHeader(record, big, shards_) : 0));
                }
            } else if (ahead->page.objid(big) == kSyslogsObjectId) {
                const int slots = ahead->page.SlotCount(big);
                ahead->records.reserve(static_cast<std::size_t>(slots));
                for (int slot = 0; slot < slots; ++slot) {
                    cParsedRecord& record = ahead->records.emplace_back(ParseLogRecord(ahead->page, slot, dialect_));
                    // The row image of a row change on this page, as the walk would find it.
                    if (auto* change = std::get_if<cRowChangeRecord>(&record.view)) {
                        const uint8_t* data = ahead->page.RowData(slot, dialect_);
                        change->rowData =
                            data ? static_cast<int16_t>(data - ahead->page.Buffer()) : int16_t{-1};
                    }
                }
            }
            n = ahead->page.NextInWalk(big);
            bool wake;
            {
                // A waiting walk is woken for a batch of pages (or the last one): each
                // wake-up costs this thread a system call.
                std::lock_guard lock(mutex_);
                ready_.push_back(std::move(ahead));
                wake = walkWaits_ && (ready_.size() >= kBatch || n == 0);
            }
            if (wake)
                changed_.notify_all();
        }
    } catch (const std::exception&) {
        // Out of memory here: the walk reads on by itself from the first page not read.
    }
    if (used < read.size())
        GiveBack(read, used);
    End();
}

void cLogReadAhead::Exchange(bool wait)
{
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        for (std::size_t i = 0; i < next_; ++i)
            spare_.push_back(std::move(taken_[i]));
        taken_.erase(taken_.begin(), taken_.begin() + static_cast<std::ptrdiff_t>(next_));
        next_ = 0;
        if (wait) {
            // The thread, if it waits for room, has the pages given back.
            walkWaits_ = true;
            if (aheadWaits_)
                changed_.notify_all();
            changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
            walkWaits_ = false;
        }
        for (std::unique_ptr<Ahead>& ahead : ready_)
            taken_.push_back(std::move(ahead));
        ready_.clear();
        // A thread that waits for room is woken for many pages at a time: each wake-up
        // costs this thread a system call.
        wake = aheadWaits_ && spare_.size() >= kPages / 4;
    }
    if (wake)
        changed_.notify_all();
}

bool cLogReadAhead::Take(int32_t n, cDumpFile& file, cPage& page, std::vector<cParsedRecord>& records,
                         std::vector<uint16_t>& shardOf)
{
    if (over_)
        return false;
    if (next_ == taken_.size() || next_ >= kBatch)
        Exchange(next_ == taken_.size());
    if (next_ == taken_.size() || taken_[next_]->number != n || !file.StillHolds(taken_[next_]->offset + kPageSize)) {
        over_ = true;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        return false;
    }
    Ahead& ahead = *taken_[next_++];
    page.SwapBytes(ahead.page);
    records.swap(ahead.records);
    shardOf.swap(ahead.shardOf);
    return true;
}
