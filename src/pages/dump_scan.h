// The scan of a log dump file: one pass over the whole file from its first page, every
// page given to the page index, the log chain's first and last page found on the way,
// and the "Loading Log File" progress while it runs.
#pragma once

#include "base/result.h"
#include "base/progress.h"

#include <cstddef>
#include <cstdint>

class cDumpFile;

// The "Loading Log File" progress (dialog 134: "Loading page :", "Pages to load :",
// "Progress (%) :", the bar and Cancel) with the scan's busy bit 0x200. Opening adds the
// bit and shows 0, the total and 0; closing removes the bit.
class cLoadingProgress {
public:
    explicit cLoadingProgress(long total);
    ~cLoadingProgress();
    cLoadingProgress(const cLoadingProgress&) = delete;
    cLoadingProgress& operator=(const cLoadingProgress&) = delete;

    // One more page read, n in all: 1 to go on, 0 to stop (the application is quitting,
    // Cancel was pressed, or the total is 0 or less). The percentage is steps x 100 /
    // total to the nearest integer (a half goes up), at most 100, shown when it changes.
    int StepLoading(long n);
    void Close();

private:
    cProgressDialog busy_;
    long total_;
    long steps_ = 0;
    int shown_ = 0;
    bool open_ = true;
};

// Reads every whole page of the file from offset H in order, indexes it, and records in
// the current page the first and last page of the log chain: the first log page met is
// both; after it each log page whose thispage is the nextpage of the last one recorded
// becomes the last, until a recorded page has nextpage 0. Other log pages are only
// indexed. The total shown is the database descriptor's page count.
// 1 when at least one page was read; 0 when none was, when a scan is already running, or
// when the seek to H fails ("1st fseek failed"); 3 when stopped (Cancel, quitting), with
// the pages recorded so far left in the current page.
// The pages pass through a page of the scan's own: the current page's buffer stays as it was.
// A large file's pages are read ahead of the scan on threads of their own (readers), the
// scan taking them in file order: what it finds, shows and stops at is the same. Without
// readers given, a file of at least kScanReadersFrom pages has some.
struct DumpScanReaders {
    int threads = 0;              // 0: the scan reads by itself
    std::size_t chunkPages = 256;  // pages each read of a reader takes
};
inline constexpr int64_t kScanReadersFrom = 16384;
Result ScanDumpFile(cDumpFile& file);
Result ScanDumpFile(cDumpFile& file, const DumpScanReaders& readers);
