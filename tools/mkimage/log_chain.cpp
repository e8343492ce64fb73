/*
 * Turns a stream of encoded records into linked pages and hands the pages to the sink. The
 * constructor opens the first page, Append fills the current one and passes it on as final when
 * the next record will not fit, and Finish passes on the last. Finish has to follow the last
 * Append, or that page never reaches the sink.
 */
#include "log_chain.h"

#include <stdexcept>

namespace mkimage {

LogChain::LogChain(ByteOrder order, SpaceMap& space, Clock& clock, Sink sink, CopyPolicy copies)
    : order_(order), space_(space), clock_(clock), sink_(std::move(sink)), copies_(std::move(copies)), current_(order) {
    first_ = space_.NewPage(kLogObjectId, 0);
    StartPage(first_, 0);
}

void LogChain::StartPage(int32_t number, int32_t prev) {
    current_ = PageImage(order_);
    current_.SetThisPage(number);
    current_.SetPrevPage(prev);
    current_.SetObjId(kLogObjectId);
    current_.SetStatus(pagestatus::kData);
    current_.SetFreeOff(kHeaderSize);
    current_.SetTimestamp(clock_.Next());
    ++index_;
    PlanCopies();
}

void LogChain::PlanCopies() {
    thresholds_.clear();
    nextThreshold_ = 0;
    int k = copies_ ? copies_(index_) : 0;
    // Spaces k thresholds evenly between the header and 200 bytes short of the page end: k = 2
    // gives 637 and 1242.
    for (int j = 1; j <= k; ++j) thresholds_.push_back(kHeaderSize + (kPageSize - 200 - kHeaderSize) * j / (k + 1));
}

LogPosition LogChain::Append(LogRecord& r) {
    if (r.length < 16 || r.length > kMaxRecord) throw std::logic_error("log record length out of range");
    const int space = (r.length + 3) & ~3;
    if (!current_.Fits(space)) {
        int32_t next = space_.NewPage(kLogObjectId, 0);
        current_.SetNextPage(next);
        sink_(current_, index_, true);
        StartPage(next, current_.ThisPage());
    }
    // An older copy of the page as it stands, before the record that passes a threshold.
    if (nextThreshold_ < thresholds_.size() && current_.NextRno() > 0 &&
        current_.FreeOff() + space >= thresholds_[nextThreshold_]) {
        sink_(current_, index_, false);
        // A record that passes several thresholds at once yields one copy, not several identical
        // ones.
        while (nextThreshold_ < thresholds_.size() && current_.FreeOff() + space >= thresholds_[nextThreshold_])
            ++nextThreshold_;
    }
    LogPosition pos{current_.ThisPage(), current_.NextRno()};
    r.bytes[1] = static_cast<uint8_t>(pos.slot);
    if (r.selfXact) {
        Put32(r.bytes + 4, static_cast<uint32_t>(pos.page), order_);
        Put16(r.bytes + 8, static_cast<uint32_t>(pos.slot), order_);
    }
    int off = current_.FreeOff();
    current_.AppendRow(r.bytes, r.length);
    // AppendRow advanced freeoff by the unpadded length; this moves it to the 4-byte boundary, so
    // a 30-byte record takes 32.
    current_.SetFreeOff(off + space);
    current_.SetTimestamp(clock_.Next());
    return pos;
}

void LogChain::Finish() { sink_(current_, index_, true); }

}  // namespace mkimage
