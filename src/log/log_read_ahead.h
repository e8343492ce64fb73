// The log pages of a dump file read ahead of a report pass's walk, on a thread of their
// own: it follows the chain from page to page as the walk does (cPage::NextInWalk),
// finds each page through the page index, reads it from the file and parses the records
// of a log page there. The pass's thread then only assembles.
//
// The walk still decides everything: it takes a page read ahead only when it is the page
// it would read itself, and only while its own file still holds the page (as its own
// read-ahead asks, cDumpFile::StillHolds). Anything else (a page the index does not hold,
// a read that failed, a walk that goes elsewhere) ends the read-ahead, and the walk reads
// on as it does without one: so its pages, records, messages and stops are the same.
#pragma once

#include "log/log_record.h"
#include "pages/dump_file.h"
#include "pages/page.h"
#include "pages/server_dialect.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class cLogReadAhead {
public:
    // Pages read ahead and not yet taken, at most: with their records about 4 KiB each.
    static constexpr std::size_t kPages = 128;

    // Starts at page first of the open file; index and the file stay as they are until
    // the read-ahead is gone. A file that cannot be duplicated gives no read-ahead (Take
    // is then always false).
    // What it parses of a log page: every slot's record (one a slot), or only the
    // records that the walk of a pass split by transaction looks at itself (beginxact,
    // endxact and insind, in slot order; report_shards.h).
    enum class Records { EverySlot, WalkLooksAt };
    // Slot n holds a record of the kinds that walk looks at (read from its header as the
    // parse reads it).
    static bool WalkLooksAt(const cPage& page, int n, bool bigEndian);
    // shards (with WalkLooksAt): the shard of every slot's record is found too, for a
    // pass split into that many (ShardOfSlot); 0: not.
    cLogReadAhead(const cDumpFile& file, const cPageIndex& index, const ServerDialect& dialect, int32_t first,
                  Records records = Records::EverySlot, std::size_t shards = 0);
    ~cLogReadAhead();
    cLogReadAhead(const cLogReadAhead&) = delete;
    cLogReadAhead& operator=(const cLogReadAhead&) = delete;

    // Page n, when it is the next page read ahead and `file` (the walk's) still holds it:
    // its bytes go into page, its records (as the read-ahead parses them) into records and
    // its slots' shards into shardOf; each gives its old contents back. False: n is for
    // the walk to read; the read-ahead has ended.
    bool Take(int32_t n, cDumpFile& file, cPage& page, std::vector<cParsedRecord>& records,
              std::vector<uint16_t>& shardOf);

private:
    struct Ahead {
        int32_t number = 0;
        int64_t offset = 0;
        cPage page;
        std::vector<cParsedRecord> records;
        std::vector<uint16_t> shardOf;
    };
    void Run(int32_t first);
    // Slots for up to `most` pages into `into` once there is room for one; none when the
    // read-ahead stops. GiveBack: the slots of read from `from` on go back unused.
    void Room(std::vector<std::unique_ptr<Ahead>>& into, std::size_t most);
    void GiveBack(std::vector<std::unique_ptr<Ahead>>& read, std::size_t from);
    void End();
    // The walk hands back the pages it took and takes those read since (wait: until
    // there is one, or the last was read).
    void Exchange(bool wait);

    std::unique_ptr<cDumpFile> file_;
    const cPageIndex& index_;
    const ServerDialect dialect_;
    const Records records_;
    const std::size_t shards_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Ahead>> ready_;  // read ahead, in the order of the chain
    std::vector<std::unique_ptr<Ahead>> spare_;  // taken back, to be filled again
    std::size_t made_ = 0;                       // pages made, at most kPages
    bool stop_ = false;       // the walk is done with the read-ahead
    bool ended_ = false;      // the thread read its last page
    bool walkWaits_ = false;  // for a page to be read
    bool aheadWaits_ = false; // the thread, for room: woken once a quarter of kPages is free
    std::thread thread_;

    // The walk's side: the pages it holds (taken from ready_), of which the first next_
    // are done with.
    std::deque<std::unique_ptr<Ahead>> taken_;
    std::size_t next_ = 0;
    bool over_ = false;
};
