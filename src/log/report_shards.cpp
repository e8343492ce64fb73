#include "log/report_shards.h"

#include "base/errors.h"
#include "base/progress.h"
#include "base/ui.h"
#include "log/log_read_ahead.h"
#include "log/output_file.h"
#include "log/record_types.h"
#include "log/shard_of.h"
#include "log/report_criteria.h"
#include "log/report_state.h"
#include "log/sql_text.h"
#include "pages/byte_order.h"

#include <algorithm>
#include <cstring>
#include <new>

struct cReportShards::Shard {
    int index = 0;
    cDbObjectArray objects;
    cSuserArray users;
    cXactArray xacts;
    std::string text;  // what the record in hand wrote
    cOutputFile file{text};
    ShardCounts counts;
    cMessageRecorder messages;
    std::unique_ptr<cReportRun> run;
    Queue items;  // handed over, not yet written (under mutex_)
    // Under mutex_: the page count the shard waits for (kEndKey: it does not wait), its
    // next page, and where it waits.
    uint64_t waitsFor = kEndKey;
    uint64_t waitsAt = 0;
    std::condition_variable wake;
    // Every later item of the shard has a key at least this (kEndKey: the shard is done).
    alignas(64) std::atomic<uint64_t> progress = 0;
    std::thread thread;

    explicit Shard(Ui* pumps) : messages(pumps) {}
};

cReportShards::cReportShards(cReportRun& run, int shards, cMessageRecorder& readerMessages, bool fetch)
    : run_(run),
      pages_(std::max<std::size_t>(run.rings.pages, 1)),
      shardWakePages_(std::max<uint64_t>(run.rings.shardWakePages, 1)),
      walkWakePages_(std::clamp<uint64_t>(run.rings.walkWakePages, 1, pages_)),
      writerWakePages_(std::max<uint64_t>(run.rings.writerWakePages, 1)),
      readerMessages_(readerMessages),
      fetches_(fetch),
      ring_(pages_),
      dataPages_(std::max(run.rings.dataPages, kLeastDataPages)),
      roomUntil_(pages_),
      fetchMessages_(&CurrentUi())
{
    const int count = std::max(shards, 1);
    for (int i = 0; i < count; ++i) {
        auto shard = std::make_unique<Shard>(&CurrentUi());
        shard->index = i;
        shard->objects = run.objects;
        shard->users = run.users;
        shard->run = std::make_unique<cReportRun>(run.connection, &shard->file, shard->objects, shard->users,
                                                  shard->xacts, run.criteria);
        shard->run->shardCounts = &shard->counts;
        shard->run->pageReads = &pageReads_;
        shards_.push_back(std::move(shard));
    }
    try {
        writer_ = std::thread([this] { Write(); });
        if (fetches_)
            fetcherThread_ = std::thread([this] { RunFetcher(); });
        for (auto& shard : shards_)
            shard->thread = std::thread([this, s = shard.get()] { RunShard(*s); });
    } catch (...) {
        // No thread to be had: those that started end, and the pass fails as it would
        // without memory.
        EndThreads();
        throw;
    }
}

void cReportShards::EndThreads()
{
    StopAll(kStopped);
    walkEnded_ = true;
    if (fetcherThread_.joinable())
        fetcherThread_.join();
    for (auto& shard : shards_)
        if (shard->thread.joinable())
            shard->thread.join();
    if (writer_.joinable())
        writer_.join();
}

cReportShards::~cReportShards()
{
    // Left without Finish (an exception on the pass's thread): the threads end without
    // writing more.
    if (writer_.joinable())
        EndThreads();
}

const cReportShards::Queue& cReportShards::QueueOf(int producer) const
{
    return producer == kWalk ? walkItems_ : shards_[static_cast<std::size_t>(producer)]->items;
}

const std::atomic<uint64_t>& cReportShards::ProgressOf(int producer) const
{
    return producer == kWalk ? walkProgress_ : shards_[static_cast<std::size_t>(producer)]->progress;
}

uint64_t cReportShards::Bound(int producer) const
{
    const Queue& queue = QueueOf(producer);
    const uint64_t progress = ProgressOf(producer).load();
    return queue.empty() ? progress : std::min(queue.front()->key, progress);
}

uint64_t cReportShards::Frontier() const
{
    uint64_t frontier = Bound(kWalk);
    for (int s = 0; s < static_cast<int>(shards_.size()); ++s)
        frontier = std::min(frontier, Bound(s));
    return frontier;
}

void cReportShards::Moved(uint64_t from, uint64_t to)
{
    // A producer's progress went from `from` to `to`. The writer, the walk and the
    // fetcher wait for every producer to pass a mark; the one that passes it last wakes
    // them (each producer that passes it does: a waiting thread is woken at most once by
    // each).
    const bool writer = writerWaits_ && from <= writerNeeds_ && to > writerNeeds_;
    const auto passes = [&](const Waiter& waiter) {
        return waiter.waits && from < waiter.needs && to >= waiter.needs;
    };
    const bool walk = passes(walk_);
    const bool fetcher = passes(fetcher_);
    if (!writer && !walk && !fetcher)
        return;
    { std::lock_guard lock(mutex_); }  // the waiting thread is in its wait, or sees the new bound
    if (writer)
        itemsReady_.notify_one();
    if (walk)
        walk_.room.notify_one();
    if (fetcher)
        fetcher_.room.notify_one();
}

void cReportShards::StopAll(Result result)
{
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            stopResult_ = result;
            stopped_ = true;
        }
    }
    WakeEveryShard();
    walk_.room.notify_all();
    fetcher_.room.notify_all();
    fetchWake_.notify_all();
    fetched_.notify_all();
    itemsReady_.notify_all();
}

void cReportShards::WakeEveryShard()
{
    for (auto& shard : shards_)
        shard->wake.notify_one();
}

bool cReportShards::MayGoOn(const Shard& shard) const
{
    return stopped_ || walkEnded_ || published_ >= shard.waitsFor ||
           ((walk_.waits || fetcher_.waits) && published_ > shard.waitsAt);
}

void cReportShards::WakeShards(std::size_t from)
{
    // One waiting shard at a time: each one woken wakes the next (a broadcast would have
    // the walk wake them all itself, a dozen wake-ups in its own time).
    uint64_t wakeAt = kEndKey;
    bool woken = false;
    for (std::size_t s = from; s < shards_.size(); ++s) {
        Shard& shard = *shards_[s];
        if (shard.waitsFor == kEndKey)
            continue;
        if (!MayGoOn(shard)) {
            wakeAt = std::min(wakeAt, shard.waitsFor);
        } else if (!woken) {
            shard.waitsFor = kEndKey;
            shard.wake.notify_one();
            woken = true;
        }
    }
    // What the shards before `from` wait for stays asked.
    for (std::size_t s = 0; s < from && s < shards_.size(); ++s)
        wakeAt = std::min(wakeAt, shards_[s]->waitsFor);
    shardsWakeAt_ = wakeAt;
}

// ---- the walk's side -------------------------------------------------------------

std::unique_ptr<cReportShards::Item> cReportShards::WalkItem(uint64_t key)
{
    if (walkText_.empty() && walkDamaged_ == 0 && readerMessages_.empty())
        return nullptr;
    auto item = std::make_unique<Item>();
    item->key = key;
    readerMessages_.MoveTo(item->messages);
    item->text = std::move(walkText_);
    item->damaged = walkDamaged_;
    walkText_.clear();
    walkDamaged_ = 0;
    return item;
}

void cReportShards::PushItem(std::unique_ptr<Item> item)
{
    if (!item)
        return;
    std::lock_guard lock(mutex_);
    walkItems_.push_back(std::move(item));
}

void cReportShards::Text(std::string text, long damaged)
{
    walkText_ += text;
    walkDamaged_ += damaged;
}

void cReportShards::NameDataPages(const cPage& page, Slot& slot, const std::vector<cParsedRecord>* records)
{
    slot.readCount = 0;
    if (records) {
        for (const cParsedRecord& parsed : *records)
            if (const cLogRecord* header = parsed.Header())
                LookAt(parsed, header->slot, slot);
        return;
    }
    const bool big = run_.dialect.bigEndian;
    const int slots = page.SlotCount(big);
    for (int n = 0; n < slots; ++n)
        if (cLogReadAhead::WalkLooksAt(page, n, big))
            LookAt(ParseLogRecord(page, n, run_.dialect), n, slot);
}

void cReportShards::LookAt(const cParsedRecord& parsed, int n, Slot& slot)
{
    // The assembly's own tests, in its order: a record it handles (whole, not bad), a
    // begin that the criteria take and that opens no open transaction again, an end that
    // closes one, an insind of a user table of an open transaction whose columns are
    // not refused.
    if (!parsed.ok())
        return;
    const cLogRecord& header = *parsed.Header();
    const uint64_t xactid = (static_cast<uint64_t>(static_cast<uint32_t>(header.xactPage)) << 16) |
                            static_cast<uint16_t>(header.xactRow);
    if (const auto* b = parsed.As<cBeginXactRecord>()) {
        if (!IsBefore(b->start, run_.criteria.start) && b->UserIndex(run_.criteria.users) >= 0)
            open_.insert(xactid);
        return;
    }
    if (parsed.As<cEndXactRecord>()) {
        open_.erase(xactid);
        return;
    }
    const auto* insind = parsed.As<cInsindRecord>();
    const cDbObject* object = insind ? run_.UserTable(insind->doampg) : nullptr;
    if (!object || !open_.count(xactid) || object->columnsRefused)
        return;
    if (slot.readCount == slot.reads.size())
        slot.reads.emplace_back();
    PrereadPage& read = slot.reads[slot.readCount++];
    read.slot = n;
    read.number = insind->DataPage();
    read.page = nullptr;
}

bool cReportShards::ReadDataPages(Slot& slot, uint64_t ordinal, Waiter& waiter, cMessageRecorder& messages)
{
    PushItem(std::move(slot.walkItem));
    for (std::size_t i = 0; i < slot.readCount; ++i) {
        PrereadPage& read = slot.reads[i];
        const cPage* data = nullptr;
        bool kept = false;
        read.unreadPage = -1;  // the shard stops there, in its place in the output
        {
            const std::lock_guard reads(pageReads_);
            read.result = ReadDataPage(run_, read.number, data, &kept, read.unreadPage);
        }
        // The read's messages go before the record's own.
        if (!messages.empty()) {
            auto item = std::make_unique<Item>();
            item->key = WalkKey(ordinal, read.slot);
            messages.MoveTo(item->messages);
            PushItem(std::move(item));
        }
        bool goesOn = read.result != 3 && read.unreadPage < 0;
        if (read.result == 1) {
            DataPage* copy = CopyOf(data, read.number, kept, ordinal, waiter);
            read.page = copy ? &copy->page : nullptr;
            goesOn = goesOn && copy;
        }
        if (!goesOn) {
            slot.readCount = i + 1;  // one thread reads nothing after it
            return false;
        }
    }
    return true;
}

cReportShards::DataPage* cReportShards::CopyOf(const cPage* data, int32_t number, bool kept, uint64_t ordinal,
                                               Waiter& waiter)
{
    // The copy made when the recent pages' entry was read (or taken) last, while the
    // entry holds the same bytes and the ring the same copy: the log page's records hold
    // it too from now on.
    Copied* copied = nullptr;
    for (Copied& c : copied_) {
        if (c.source == data || !c.source) {
            copied = &c;
            break;
        }
    }
    if (copied && kept && copied->source == data && copied->number == number &&
        dataPages_[copied->dataPage].generation == copied->generation) {
        DataPage& copy = dataPages_[copied->dataPage];
        copy.ordinal = ordinal;
        return &copy;
    }
    // A place in the ring: one that no record of this log page holds (the ring is larger
    // than the records of a page), once the output is past the log page that held it.
    DataPage* copy = nullptr;
    do
        copy = &dataPages_[nextDataPage_++ % dataPages_.size()];
    while (copy->used && copy->ordinal == ordinal);
    if (copy->used && copy->ordinal >= waiter.pagesDone &&
        !AwaitPagesDone(waiter, copy->ordinal + 1, copy->ordinal + 1 + walkWakePages_))
        return nullptr;
    std::memcpy(copy->page.Buffer(), data->Buffer(), kPageSize);
    copy->ordinal = ordinal;
    copy->used = true;
    ++copy->generation;
    if (copied)
        *copied = Copied{data, number, static_cast<std::size_t>(copy - dataPages_.data()), copy->generation};
    return copy;
}

bool cReportShards::AwaitPagesDone(Waiter& waiter, uint64_t ordinal, uint64_t wanted)
{
    // The output cannot pass the pages not handed over yet: no more is asked for (but the
    // page needed, which the fetcher may not have handed over yet).
    wanted = std::max(ordinal, std::min(wanted, published_.load()));
    const uint64_t done = WalkKey(ordinal, -1);
    std::unique_lock lock(mutex_);
    uint64_t frontier = Frontier();
    while (!stopped_ && frontier < done) {
        waiter.needs = WalkKey(wanted, -1);
        waiter.waits = true;
        frontier = Frontier();
        if (frontier >= done)
            break;
        // Shards that wait for a whole batch of pages take those there are; so does the
        // fetcher, when the walk waits.
        if (shardsWakeAt_ != kEndKey)
            WakeShards(0);
        if (&waiter == &walk_ && fetcherIdle_)
            fetchWake_.notify_one();
        waiter.room.wait(lock);
        frontier = Frontier();
    }
    waiter.waits = false;
    waiter.pagesDone = frontier >> 16;
    if (&waiter == &walk_)
        roomUntil_ = waiter.pagesDone + pages_;
    return !stopped_;
}

cPage* cReportShards::PageToFill()
{
    const uint64_t ordinal = prepared_.load();
    // The slot goes back once every shard is done with its page and the output is past
    // it; the walk waits for a few slots at a time.
    if (stopped_ || fetcherStopped_ ||
        (ordinal >= roomUntil_ && !AwaitPagesDone(walk_, ordinal - pages_ + 1, ordinal - pages_ + walkWakePages_)))
        return nullptr;
    return &ring_[ordinal % pages_].page;
}

bool cReportShards::Page(const cPage& page, const std::vector<cParsedRecord>* records,
                         std::vector<uint16_t>* shardOf)
{
    if (!PageToFill())
        return false;
    const uint64_t ordinal = prepared_.load();
    Slot& slot = ring_[ordinal % pages_];
    // The walk's marks and messages since the last page go before this page's records.
    slot.walkItem = WalkItem(WalkKey(ordinal, -1));
    NameDataPages(page, slot, records);
    slot.routed = shardOf != nullptr;
    if (shardOf)
        slot.shardOf.swap(*shardOf);
    if (&page != &slot.page)
        std::memcpy(slot.page.Buffer(), page.Buffer(), kPageSize);
    slot.readAhead = fetches_ && records;
    if (fetches_) {
        Prepared(ordinal + 1);
        return !fetcherStopped_;
    }
    prepared_ = ordinal + 1;
    const bool goesOn = ReadDataPages(slot, ordinal, walk_, readerMessages_);
    Publish(ordinal);
    return goesOn;
}

void cReportShards::Publish(uint64_t ordinal)
{
    const uint64_t before = walkProgress_.exchange(WalkKey(ordinal + 1, -1));
    published_ = ordinal + 1;
    if (ordinal + 1 >= shardsWakeAt_) {
        std::lock_guard lock(mutex_);
        WakeShards(0);
    }
    Moved(before, WalkKey(ordinal + 1, -1));
}

bool cReportShards::AwaitFetched()
{
    if (!fetches_)
        return true;
    std::unique_lock lock(mutex_);
    walkAwaitsFetcher_ = true;
    if (fetcherIdle_)
        fetchWake_.notify_one();
    fetched_.wait(lock, [this] { return stopped_ || fetcherStopped_ || published_ == prepared_; });
    walkAwaitsFetcher_ = false;
    return !fetcherStopped_;
}

Result cReportShards::Finish(Result walkResult, cXactArray& open)
{
    if (fetcherThread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            namingEnded_ = true;
        }
        fetchWake_.notify_one();
        fetcherThread_.join();
        if (fetcherOutOfMemory_)
            throw std::bad_alloc();
    }
    // (After a stop of the fetcher's, they come after the record it stopped at.)
    if (!fetcherStopped_)
        PushItem(WalkItem(WalkKey(published_.load(), -1)));
    const uint64_t before = walkProgress_.exchange(kEndKey);
    {
        std::lock_guard lock(mutex_);
        walkEnded_ = true;
    }
    WakeEveryShard();
    Moved(before, kEndKey);
    for (auto& shard : shards_)
        shard->thread.join();
    writer_.join();
    if (stopped_)
        return stopResult_;
    if (walkResult == kDone) {
        for (auto& shard : shards_) {
            while (!shard->xacts.empty())
                open.Insert(shard->xacts.Take(&*shard->xacts.begin()));
        }
    }
    return walkResult;
}

// ---- the fetcher -----------------------------------------------------------------

void cReportShards::Prepared(uint64_t count)
{
    prepared_ = count;
    if (fetcherIdle_ && count >= fetcherWants_) {
        { std::lock_guard lock(mutex_); }  // the fetcher is in its wait, or sees the count
        fetchWake_.notify_one();
    }
}

bool cReportShards::FetcherMayGoOn(uint64_t ordinal, uint64_t wanted) const
{
    // A batch of pages at a time, or those there are when the walk waits (for the output
    // or for the fetcher) or has named its last page.
    return stopped_ || namingEnded_ || prepared_ >= wanted ||
           ((walk_.waits || walkAwaitsFetcher_) && prepared_ > ordinal);
}

void cReportShards::StopFetching()
{
    // No page is handed over after this one: the pass has ended for the shards.
    {
        std::lock_guard lock(mutex_);
        fetcherStopped_ = true;
        walkEnded_ = true;
        fetched_.notify_one();
    }
    WakeEveryShard();
}

void cReportShards::RunFetcher()
{
    try {
        FetchLoop();
    } catch (const std::bad_alloc&) {
        // The walk's own reads ran out of memory here: the pass ends as it did then
        // (Finish throws it on the walk's thread).
        fetcherOutOfMemory_ = true;
        StopAll(kStopped);
    }
    {
        std::lock_guard lock(mutex_);
        fetcherIdle_ = false;
    }
    fetched_.notify_all();
}

void cReportShards::FetchLoop()
{
    cThreadUiScope scope(fetchMessages_);
    uint64_t ordinal = 0;
    uint64_t named = 0;  // the pages named, as seen last
    while (!stopped_) {
        if (ordinal >= named)
            named = prepared_;
        if (ordinal >= named) {
            std::unique_lock lock(mutex_);
            const uint64_t wanted = ordinal + shardWakePages_;
            fetcherWants_ = wanted;
            fetcherIdle_ = true;
            // Everything named is handed over: the walk that waits for that goes on, and
            // shards that wait for a batch take what there is when the walk waits.
            if (walkAwaitsFetcher_)
                fetched_.notify_one();
            if (walk_.waits && shardsWakeAt_ != kEndKey)
                WakeShards(0);
            fetchWake_.wait(lock, [&] { return FetcherMayGoOn(ordinal, wanted); });
            fetcherIdle_ = false;
            if (ordinal >= prepared_ && namingEnded_)
                break;
            continue;
        }
        Slot& slot = ring_[ordinal % pages_];
        bool readOn = true;
        if (slot.readAhead) {
            const std::lock_guard reads(pageReads_);
            readOn = cPage::ReadGoesOn();
            if (readOn)
                CountPageRead();
        }
        if (!readOn) {
            // Cancelled as the page is read: the walk's marks before it go out, then the
            // pass stops there.
            PushItem(std::move(slot.walkItem));
            auto stop = std::make_unique<Item>();
            stop->key = WalkKey(ordinal, -1);
            stop->stop = Stop::Stopped;
            PushItem(std::move(stop));
            // Nothing comes after it: the shards end with the pages handed over, and the
            // writer that waits for more goes on to it.
            StopFetching();
            Moved(walkProgress_.exchange(kEndKey), kEndKey);
            break;
        }
        const bool goesOn = ReadDataPages(slot, ordinal, fetcher_, fetchMessages_);
        Publish(ordinal);
        if (!goesOn) {
            StopFetching();
            break;
        }
        ++ordinal;
    }
}

// ---- the shards ------------------------------------------------------------------

int cReportShards::ShardOf(const Slot& slot, int n) const
{
    if (slot.routed && static_cast<std::size_t>(n) < slot.shardOf.size())
        return slot.shardOf[static_cast<std::size_t>(n)];
    return ShardOfSlot(slot.page, n, run_.dialect.bigEndian, shards_.size());
}

bool cReportShards::HandOver(Shard& shard, uint64_t key, Stop stop, int32_t unreadPage)
{
    if (shard.text.empty() && shard.messages.empty() && shard.counts.damaged == 0 &&
        shard.counts.parseFailures == 0 && stop == Stop::None)
        return false;
    auto item = std::make_unique<Item>();
    item->key = key;
    shard.messages.MoveTo(item->messages);
    item->text = std::move(shard.text);
    shard.text.clear();
    item->damaged = shard.counts.damaged;
    item->parseFailures = shard.counts.parseFailures;
    shard.counts = ShardCounts{};
    item->stop = stop;
    item->unreadPage = unreadPage;
    {
        std::lock_guard lock(mutex_);
        shard.items.push_back(std::move(item));
    }
    return stop != Stop::None;
}

bool cReportShards::ProcessPage(Shard& shard, const Slot& slot, uint64_t ordinal)
{
    cReportRun& run = *shard.run;
    const cPage& page = slot.page;
    const int slots = page.SlotCount(run.dialect.bigEndian);
    std::size_t read = 0;  // the next of the page's data pages
    for (int n = 0; n < slots; ++n) {
        while (read < slot.readCount && slot.reads[read].slot < n)
            ++read;
        if (ShardOf(slot, n) != shard.index)
            continue;
        run.preread = read < slot.readCount && slot.reads[read].slot == n ? &slot.reads[read] : nullptr;
        Stop stop = Stop::None;
        try {
            const int result = HandleParsedRecord(run, page, n, ParseLogRecord(page, n, run.dialect));
            if (run.unreadPage >= 0)
                stop = Stop::UnreadPage;
            else if (result == 3)
                stop = Stop::Stopped;
        } catch (const std::bad_alloc&) {
            shard.xacts.Clear();
            stop = Stop::OutOfMemory;
        }
        if (HandOver(shard, ShardKey(ordinal, n), stop, run.unreadPage))
            return false;  // nothing of it is written past its stop
    }
    return true;
}

void cReportShards::RunShard(Shard& shard)
{
    try {
        ShardLoop(shard);
    } catch (const std::bad_alloc&) {
        // Not even the item of its stop could be made: the pass ends here.
        StopAll(kStopped);
    }
    Moved(shard.progress.exchange(kEndKey), kEndKey);
}

void cReportShards::ShardLoop(Shard& shard)
{
    cThreadUiScope scope(shard.messages);
    uint64_t ordinal = 0;
    while (!stopped_) {
        if (ordinal >= published_) {
            std::unique_lock lock(mutex_);
            // Shards that wait ask for the same counts (a whole batch of pages more) and
            // are woken one after the other once the lowest count asked is handed over;
            // a shard that wakes too early asks again. A walk that waits for the output
            // (for the shards, then) gets the pages handed over taken at once.
            const uint64_t wanted = (ordinal / shardWakePages_ + 1) * shardWakePages_;
            shard.waitsAt = ordinal;
            shard.waitsFor = wanted;
            while (!MayGoOn(shard)) {
                shardsWakeAt_ = std::min(shardsWakeAt_.load(), wanted);
                if (published_ >= wanted)
                    break;  // handed over while the count was asked
                shard.wake.wait(lock);
                shard.waitsFor = wanted;  // (the shard that woke it took the count back)
            }
            shard.waitsFor = kEndKey;
            WakeShards(static_cast<std::size_t>(shard.index) + 1);
            if (!stopped_ && walkEnded_ && ordinal >= published_)
                break;
            continue;
        }
        const bool goesOn = ProcessPage(shard, ring_[ordinal % pages_], ordinal);
        shard.run->preread = nullptr;
        if (!goesOn)
            break;
        ++ordinal;
        Moved(shard.progress.exchange(ShardKey(ordinal, -1)), ShardKey(ordinal, -1));
    }
}

// ---- the writer ------------------------------------------------------------------

int cReportShards::Writable(int& blocker, uint64_t* others) const
{
    // The producer of the lowest key among the queued items, when every other
    // producer's bound is past it.
    int first = kNone;
    uint64_t firstKey = kEndKey;
    for (int p = kWalk; p < static_cast<int>(shards_.size()); ++p) {
        const Queue& queue = QueueOf(p);
        if (!queue.empty() && queue.front()->key < firstKey) {
            firstKey = queue.front()->key;
            first = p;
        }
    }
    blocker = kWalk;
    uint64_t lowest = kEndKey;
    for (int p = kWalk; p < static_cast<int>(shards_.size()); ++p) {
        if (p == first)
            continue;
        const uint64_t bound = Bound(p);
        if (bound < lowest) {
            lowest = bound;
            blocker = p;
        }
    }
    if (others)
        *others = lowest;
    return first != kNone && firstKey < lowest ? first : kNone;
}

Result cReportShards::WriteItem(Item& item)
{
    item.messages.Replay(ReportRefusedSql);
    if (item.stop == Stop::OutOfMemory) {
        CurrentUi().MessageBox(kOutOfMemoryText, "", MsgButtons::Ok, MsgIcon::None);
        return kStopped;
    }
    if (CountWrittenDamage(item.damaged, item.parseFailures) == kStopped)
        return kStopped;
    if (!item.text.empty() && run_.file)
        run_.file->WriteTaken(std::move(item.text));
    if (item.stop == Stop::UnreadPage) {
        ReportError("Failed to read page %ld\nThe report stops here.\n", static_cast<long>(item.unreadPage));
        return kFailed;
    }
    return item.stop == Stop::Stopped ? kStopped : kDone;
}

void cReportShards::Write()
{
    try {
        WriteInOrder();
    } catch (const std::bad_alloc&) {
        StopAll(kStopped);
    }
}

void cReportShards::WriteInOrder()
{
    std::vector<std::unique_ptr<Item>> batch;
    std::unique_lock lock(mutex_);
    while (!stopped_) {
        int blocker = kWalk;
        uint64_t others = kEndKey;
        const int producer = Writable(blocker, &others);
        if (producer == kNone) {
            if (Frontier() == kEndKey)
                break;  // every producer is done and every item written
            // Waits until the producer that holds the output back has gone on a little
            // (no further than the pages handed over: the walk may wait for the output).
            const uint64_t reachable = WalkKey(published_.load(), -1);
            writerNeeds_ = std::min(Bound(blocker) + (writerWakePages_ << 16), std::max(Bound(blocker), reachable));
            writerWaits_ = true;
            // Looked at again once the mark is set: a producer that went on before it saw
            // no mark. The one that holds the output back now must be the one the mark was
            // set for, and still below it; else the mark is set again (another producer,
            // one already at the mark, need not pass it before the output can go on).
            int now = kNone;
            if (!stopped_ && Writable(now) == kNone && Frontier() != kEndKey && now == blocker &&
                Bound(blocker) <= writerNeeds_)
                itemsReady_.wait(lock);
            writerWaits_ = false;
            continue;
        }
        // The producer's items before every other producer's bound, a few at a time.
        Queue& queue = QueueOf(producer);
        do {
            batch.push_back(std::move(queue.front()));
            queue.pop_front();
        } while (batch.size() < kWriteBatch && !queue.empty() && queue.front()->key < others);
        lock.unlock();
        for (std::unique_ptr<Item>& item : batch) {
            const Result result = stopped_ ? kStopped : WriteItem(*item);
            item.reset();
            if (result != kDone || (run_.file && run_.file->Failed())) {
                // Only this thread writes the file: a failed write stops the pass here.
                StopAll(result);
                return;
            }
        }
        batch.clear();
        lock.lock();
        // The walk and the fetcher wait for the producer whose bound held the output back:
        // this item's, or another one that they must look for now.
        for (Waiter* waiter : {&walk_, &fetcher_})
            if (waiter->waits && Frontier() >= waiter->needs)
                waiter->room.notify_one();
    }
}
