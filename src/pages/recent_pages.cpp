/*
 * Serves page reads from a small array of entries, stamping a successful use with the running read
 * count, so that the smallest stamp marks the entry to replace.
 */
#include "pages/recent_pages.h"

#include "base/progress.h"

Result cRecentPages::Read(DBPROCESS* connection, const char* database, int32_t n, const cPage*& page, bool* kept)
{
    ++reads_;
    if (kept)
        *kept = false;
    Entry* oldest = &entries_[0];
    for (Entry& entry : entries_) {
        // Empty entries carry the number -1, which a request for page -1 must not match.
        if (entry.number == n && n >= 0) {
            if (!PumpMessages() || CancelFlag())
                return kStopped;
            CountPageRead();
            entry.used = reads_;
            page = &entry.page;
            if (kept)
                *kept = true;
            return kDone;
        }
        if (entry.used < oldest->used)
            oldest = &entry;
    }
    // The place is given up before the read: a read that fails leaves no page in it.
    oldest->number = -1;
    // After a failed read this place is the first to be reused.
    oldest->used = 0;
    const Result read = oldest->page.ReadPage(connection, database, n);
    if (read != kDone)
        return read;
    oldest->number = n;
    oldest->used = reads_;
    page = &oldest->page;
    return kDone;
}
