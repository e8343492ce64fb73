// The data pages that a pass read last, kept for the records that name them again.
//
// The insind records of a transaction name the same few data pages over and over: a
// pass over a log keeps the last kRecentPages of them instead of reading each again
// from the server. A page is kept only when its read succeeded, so a page that cannot
// be read is asked for every time, as it would be without the cache. A page found here
// counts as read (the progress count) and still stops the pass on Cancel.
#pragma once

#include "base/result.h"
#include "pages/page.h"
#include "server/dblib_fwd.h"

#include <array>
#include <cstdint>

class cRecentPages {
public:
    static constexpr int kRecentPages = 16;

    // Page n as cPage::ReadPage gives it (kDone, kFailed, kStopped): the kept copy, or
    // the page read into the place of the one used longest ago. The page stays valid
    // until the next Read. kept (when given): whether it was the kept copy, whose bytes
    // are those it had when it was read into that place.
    Result Read(DBPROCESS* connection, const char* database, int32_t n, const cPage*& page, bool* kept = nullptr);

private:
    struct Entry {
        int32_t number = -1;  // -1: holds no page
        uint64_t used = 0;    // the Read that asked for it last
        cPage page;
    };
    std::array<Entry, kRecentPages> entries_;
    uint64_t reads_ = 0;
};
