// The log of a database: a chain of syslogs pages (objid 8) linked by nextpage and
// prevpage, each holding log records as its rows, in slot order. Records are appended at
// freeoff, 4-byte aligned; a record that does not fit starts the next page. Each append
// gives the page a new timestamp.
//
// A page can also be taken while it is still filling ("older copies" of a dump file): such
// a copy has fewer records, nextpage 0 and a smaller timestamp than the page's final form.
#pragma once

#include "log_records.h"
#include "page_image.h"
#include "space_map.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace mkimage {

struct Clock {
    uint64_t ts = 0;
    uint64_t Next() { return ++ts; }
};

struct LogPosition {
    int32_t page = 0;
    int slot = 0;
};

class LogChain {
public:
    // `sink` receives each page once it is complete (final) and each older copy (final false).
    using Sink = std::function<void(const PageImage& page, int chainIndex, bool final)>;
    // How many older copies the page with this chain index gets.
    using CopyPolicy = std::function<int(int chainIndex)>;

    LogChain(ByteOrder order, SpaceMap& space, Clock& clock, Sink sink, CopyPolicy copies);

    // Appends the record, filling in its row number (and its xactid when the record is its
    // own transaction's start); returns where it went.
    LogPosition Append(LogRecord& record);
    // Completes the last page.
    void Finish();

    int32_t FirstPage() const { return first_; }
    int32_t CurrentPage() const { return current_.ThisPage(); }
    int PageCount() const { return index_ + 1; }
    const PageImage& Current() const { return current_; }

private:
    void StartPage(int32_t number, int32_t prev);
    void PlanCopies();

    ByteOrder order_;
    SpaceMap& space_;
    Clock& clock_;
    Sink sink_;
    CopyPolicy copies_;
    PageImage current_;
    int32_t first_ = 0;
    int index_ = -1;
    std::vector<int> thresholds_;  // freeoff values at which an older copy is taken
    size_t nextThreshold_ = 0;
};

}  // namespace mkimage
