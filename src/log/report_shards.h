// The report pass on several threads, split by transaction (the report tool's --jobs N
// over a file output): the pass's own thread walks the log as one thread does and hands
// each log page it reads to a ring that every shard thread reads. Shard s handles the
// records whose xactid falls to it (all records of a transaction fall to one shard; a
// slot without a readable header falls to shard 0) with the record handler of one
// thread, on catalog lists, transactions and caches of its own: it decodes the rows as
// they come and writes the text of each transaction that ends into memory. A writer
// thread takes those texts in the order of their records in the log (the page's place in
// the walk, then the slot) and writes them to the output; so the output is byte for byte
// that of one thread.
//
// What one thread does at a record is done at that record's place in the order: a
// shard records its messages, its bad records and the rows that did not decode with the
// text of the record, and the writer shows, counts (the question of more than 20 errors)
// and writes them in the log's order. A stop that one thread makes at a record (a data
// page that cannot be read, memory that ran out, a Cancel) stops the writer at that
// record; what later records made is not written. The pass's thread stops reading once
// the writer stopped. A page goes back to the ring when every shard is done with it and
// its records' texts are written: the pass reads at most a ring of pages (1024 unless
// the run says otherwise) ahead of the output.
//
// Every page the pass reads is read in the order one thread reads them: the log pages,
// and the data pages of the insind records that the assembly will decode (the walk keeps
// the set of open transactions by the record handler's own tests and names them), handed
// to the shards with the log page. So a read that fails, or a connection that drops, stops
// the pass at the record where one thread stops. Page reads take one lock (PageReads): a
// shard that had to read a data page itself would share the connection, the dump file and
// the progress count.
//
// With the log read from a dump file and jobs enough (fetch, ShardRings::fetcherJobs),
// the walk only names the data pages, and a thread of their own (the fetcher) reads them,
// page after page of the log, and hands each log page to the shards once its data pages
// are there: the connection then serves the fetcher alone. It also counts each log page
// read ahead and looks for Cancel there, where one thread reads the page. A log page that
// the walk reads itself (not one read ahead) waits until the fetcher has read everything
// named before it. A failed data page read or a Cancel stops the fetcher where it would
// stop one thread: nothing named after it is read.
#pragma once

#include "base/message_recorder.h"
#include "base/result.h"
#include "log/report_pass.h"
#include "log/xact.h"
#include "pages/page.h"
#include "pages/recent_pages.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

class cReportShards {
public:
    // Starts the shards (each with copies of the run's catalog objects and users, loaded
    // already) and the writer, with rings of the run's sizes (cReportRun::rings).
    // readerMessages: the recorder of the pass's own thread. fetch: the data pages are
    // read on a thread of their own (the log comes from a dump file).
    cReportShards(cReportRun& run, int shards, cMessageRecorder& readerMessages, bool fetch = false);
    ~cReportShards();
    cReportShards(const cReportShards&) = delete;
    cReportShards& operator=(const cReportShards&) = delete;

    // The walk's next log page (copied), with the data pages of its insind records that
    // the assembly reads (read here, in the order one thread reads them): waits while the
    // ring is full. False when the pass stops at a record of the page (a data page that
    // cannot be read, a Cancel): the walk reads no further.
    // The page of the ring that the walk reads its next page into, once it is free (so
    // that Page need not copy it); null when the pass stopped.
    cPage* PageToFill();
    // records: the page's beginxact, endxact and insind records, parsed already
    // (cLogReadAhead::Records::WalkLooksAt); null: found and parsed here. shardOf: the
    // shard of each slot (ShardOfSlot), found already (taken: it gets the contents of an
    // earlier page's); null: each shard finds them.
    bool Page(const cPage& page, const std::vector<cParsedRecord>* records = nullptr,
              std::vector<uint16_t>* shardOf = nullptr);
    // The shards the pass is split into.
    std::size_t ShardCount() const { return shards_.size(); }
    // A text of the walk's own (the mark of a bad page) before the next page's records.
    void Text(std::string text, long damaged);
    // The writer stopped (a failed write, a stop at a record, a cancelled question).
    bool Stopped() const { return stopped_; }
    // Before the walk reads a page itself: waits until every data page named so far is
    // read (at once without a fetcher). False when the fetcher stopped at one of them.
    bool AwaitFetched();
    // The walk ended with walkResult: waits until every shard is done and every text is
    // written, then ends the threads. The result of the pass so far: that of a stop the
    // writer made, else walkResult. When it is kDone the transactions still open are in
    // open, in xactid order. Throws std::bad_alloc when the fetcher ran out of memory.
    Result Finish(Result walkResult, cXactArray& open);
    // The lock that page reads take while the pass runs.
    std::mutex& PageReads() { return pageReads_; }
    // The data pages are read by a fetcher of their own.
    bool Fetches() const { return fetches_; }

private:
    // How an item stops the pass.
    enum class Stop : uint8_t { None, Stopped, UnreadPage, OutOfMemory };
    struct Item {
        uint64_t key = 0;  // its record's place (KeyOf); the walk's own: (page << 16)
        cMessageRecorder messages;
        std::string text;
        long damaged = 0;
        long parseFailures = 0;
        Stop stop = Stop::None;
        int32_t unreadPage = -1;
    };
    using Queue = std::deque<std::unique_ptr<Item>>;
    struct Shard;
    // The producers of items: the walk (kWalk) and the shards (0 ..).
    static constexpr int kWalk = -1;
    static constexpr int kNone = -2;

    // An item's key: the place of its page among the pages handed over, then its slot
    // (-1 before the page's records), then the walk's before the shard's.
    static uint64_t WalkKey(uint64_t ordinal, int slot)
    {
        return (ordinal << 16) | (static_cast<uint64_t>(slot + 1) << 2);
    }
    static uint64_t ShardKey(uint64_t ordinal, int slot) { return WalkKey(ordinal, slot) | 1; }
    struct Slot {
        cPage page;
        std::vector<uint16_t> shardOf;  // of each slot's record, when routed
        bool routed = false;
        std::vector<PrereadPage> reads;  // the first readCount are this page's
        std::size_t readCount = 0;
        // The walk's marks and messages since the page before, which go before this
        // page's records (null: none).
        std::unique_ptr<Item> walkItem;
        // Read ahead: the fetcher counts it and looks for Cancel when it hands it over.
        bool readAhead = false;
    };
    // A thread that waits for the output to pass a page (the walk for a free slot of the
    // ring, the one that reads data pages for a free place of theirs), and the page count
    // the output was past when it looked last.
    struct Waiter {
        std::atomic<bool> waits = false;
        std::atomic<uint64_t> needs = 0;  // the frontier it needs
        std::condition_variable room;
        uint64_t pagesDone = 0;
    };
    // The data pages read go round a ring of their own, each held until the log page
    // whose record read it goes back: more than the records of one log page.
    static constexpr std::size_t kLeastDataPages = kPageSize / 16 + 1;
    struct DataPage {
        cPage page;
        uint64_t ordinal = 0;     // of the last log page whose record it was read for
        uint64_t generation = 0;  // copies made into it
        bool used = false;
    };
    // The walk's copies of the pages its recent pages hold (cRecentPages), one for each
    // of their entries (source): the ring's copy of the bytes the entry held when read.
    struct Copied {
        const cPage* source = nullptr;
        int32_t number = -1;
        std::size_t dataPage = 0;
        uint64_t generation = 0;
    };
    // Waits until the output is past every page before the given one (wanted: a few
    // more); false when the pass stopped.
    bool AwaitPagesDone(Waiter& waiter, uint64_t ordinal, uint64_t wanted);
    // The data pages that the records of the page read, named in slot.
    void NameDataPages(const cPage& page, Slot& slot, const std::vector<cParsedRecord>* records);
    // One such record (parsed from slot n).
    void LookAt(const cParsedRecord& parsed, int n, Slot& slot);
    // Reads the data pages named in the ring's slot of the log page, after handing over
    // the walk's item of the page; messages: the recorder of the reading thread. False
    // when the pass stops at one of them (the reads after it are dropped).
    bool ReadDataPages(Slot& slot, uint64_t ordinal, Waiter& waiter, cMessageRecorder& messages);
    // Hands the log page over to the shards.
    void Publish(uint64_t ordinal);
    // The ring's copy of a data page read for a record of the log page (kept: the recent
    // pages gave the bytes they had); null when the pass stopped while waiting for room.
    DataPage* CopyOf(const cPage* data, int32_t number, bool kept, uint64_t ordinal, Waiter& waiter);
    // The walk's marks and messages since the last item, as an item of the key (null: none).
    std::unique_ptr<Item> WalkItem(uint64_t key);
    void PushItem(std::unique_ptr<Item> item);
    // The fetcher's thread: reads the data pages of the pages the walk named, in order.
    void RunFetcher();
    void FetchLoop();
    // The fetcher stops at a record or a Cancel: nothing is handed over after.
    void StopFetching();
    // Under mutex_: the fetcher may go on.
    bool FetcherMayGoOn(uint64_t ordinal, uint64_t wanted) const;
    // After the walk named the pages of one more log page.
    void Prepared(uint64_t count);
    static constexpr uint64_t kEndKey = ~uint64_t{0};

    // Under mutex_: the shard may go on (its pages are there, the walk or the fetcher
    // waits for it, or the pass ends); wakes the first waiting shard from `from` on that
    // may go on (which wakes the next) and asks for what the others wait for; wakes every
    // shard.
    bool MayGoOn(const Shard& shard) const;
    void WakeShards(std::size_t from);
    void WakeEveryShard();
    void RunShard(Shard& shard);
    void ShardLoop(Shard& shard);
    // Stops the threads and joins them.
    void EndThreads();
    // False when the shard stops at a record of the page.
    bool ProcessPage(Shard& shard, const Slot& slot, uint64_t ordinal);
    // The shard of the record in slot n of the ring's slot.
    int ShardOf(const Slot& slot, int n) const;
    // Hands the shard's item for the record at key over when it holds anything; true
    // when it stops the shard.
    bool HandOver(Shard& shard, uint64_t key, Stop stop, int32_t unreadPage);
    // The lowest key a producer may still hand over (its queued items included), and
    // the whole pass's: the lowest of them.
    uint64_t Bound(int producer) const;
    uint64_t Frontier() const;
    void Write();
    void WriteInOrder();
    // The producer whose first item can be written (no producer can hand over one
    // before it), or kNone (blocker: the producer whose bound holds the output back;
    // others: the lowest bound of the other producers).
    int Writable(int& blocker, uint64_t* others = nullptr) const;
    // The writer takes at most this many items at a time.
    static constexpr std::size_t kWriteBatch = 32;
    Result WriteItem(Item& item);
    void StopAll(Result result);
    // A producer's bound moved to at least bound: wakes the writer or the walk when they
    // wait for this producer to pass that far.
    void Moved(uint64_t from, uint64_t to);
    Queue& QueueOf(int producer) { return const_cast<Queue&>(std::as_const(*this).QueueOf(producer)); }
    const Queue& QueueOf(int producer) const;
    const std::atomic<uint64_t>& ProgressOf(int producer) const;

    cReportRun& run_;
    // The sizes of the rings, and the pages that a waiting shard lets the walk hand over
    // before it looks again, that the output must move on before a waiting walk looks
    // again, that a waiting writer lets the producer it waits for go on (ShardRings).
    const std::size_t pages_;
    const uint64_t shardWakePages_;
    const uint64_t walkWakePages_;
    const uint64_t writerWakePages_;
    cMessageRecorder& readerMessages_;
    std::mutex pageReads_;
    const bool fetches_;
    std::vector<std::unique_ptr<Shard>> shards_;
    std::vector<Slot> ring_;
    std::vector<DataPage> dataPages_;
    std::size_t nextDataPage_ = 0;
    std::array<Copied, cRecentPages::kRecentPages> copied_{};
    // The walk's: the transactions the assembly holds open (their xactids), as the
    // record handler opens and ends them.
    std::unordered_set<uint64_t> open_;

    mutable std::mutex mutex_;
    std::condition_variable itemsReady_;  // the writer waits
    // Each on a cache line of its own: the walk, the fetcher and the shards look at them
    // at every page.
    alignas(64) std::atomic<uint64_t> prepared_ = 0;   // pages the walk named the data pages of
    alignas(64) std::atomic<uint64_t> published_ = 0;  // pages handed over so far
    alignas(64) std::atomic<bool> walkEnded_ = false;
    std::atomic<uint64_t> shardsWakeAt_ = kEndKey;  // the lowest page count that a waiting shard needs
    Waiter walk_;
    Waiter fetcher_;
    std::atomic<bool> writerWaits_ = false;
    std::atomic<uint64_t> writerNeeds_ = kEndKey;  // the bound the waiting writer needs
    std::atomic<bool> stopped_ = false;
    Result stopResult_ = kDone;
    // The walk's: the pages it may hand over without looking again.
    uint64_t roomUntil_ = 0;

    // The fetcher: its messages, whether it waits for the walk to name more pages (for
    // the page count it wants), whether the walk waits for it to read them all, the walk
    // named its last page, the fetcher stopped at a record.
    cMessageRecorder fetchMessages_;
    std::condition_variable fetchWake_;
    std::condition_variable fetched_;
    std::atomic<bool> fetcherIdle_ = false;
    std::atomic<uint64_t> fetcherWants_ = 0;
    std::atomic<bool> walkAwaitsFetcher_ = false;
    std::atomic<bool> namingEnded_ = false;
    std::atomic<bool> fetcherStopped_ = false;
    std::atomic<bool> fetcherOutOfMemory_ = false;
    std::thread fetcherThread_;

    // The walk's items (marks of bad pages, its messages), in order, and what goes into
    // its next one.
    Queue walkItems_;
    alignas(64) std::atomic<uint64_t> walkProgress_ = 0;
    std::string walkText_;
    long walkDamaged_ = 0;

    std::thread writer_;
};
