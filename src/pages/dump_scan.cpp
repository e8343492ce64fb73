#include "pages/dump_scan.h"

#include "pages/dump_file.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "base/ui.h"

#include <algorithm>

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

Result ScanDumpFile(cDumpFile& file)
{
    if (IsBusy(kBusyDumpScan))
        return kFailed;
    if (!file.Seek(LogFile().firstPageOffset)) {
        CurrentUi().MessageBox("1st fseek failed", "", MsgButtons::Ok, MsgIcon::None);
        return kFailed;
    }
    cLoadingProgress progress(DatabaseDescriptor().pages);
    PageIndex().reserve(static_cast<std::size_t>(std::max(0, DatabaseDescriptor().pages)));

    cPage& current = CurrentPage();
    cPage page;
    long pagesRead = 0;
    bool recorded = false;        // a first log page has been recorded
    bool chainComplete = false;   // a recorded log page had nextpage 0
    int32_t expectedNext = -1;
    while (page.ReadFromFile(file, -1) == 1) {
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
