#include "pages/log_file.h"

#include "pages/dump_file.h"
#include "pages/dump_scan.h"
#include "pages/navigation.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/errors.h"
#include "base/profile.h"
#include "base/progress.h"
#include "base/shared_block.h"
#include "base/ui.h"

#include <algorithm>

namespace {

constexpr std::size_t kLabelLimit = 30;

// The chain's first page as the scan recorded it, into the current page: through the
// index (the copy that won), else by a search of the file from its first page. The
// current page's buffer changes only when the page is found.
bool ReadRecordedFirstPage(cDumpFile& file, int32_t first)
{
    cPage page;
    if (page.ReadFromIndex(file, first) != 1 && page.ReadFromFile(file, first) != 1)
        return false;
    std::copy(page.Buffer(), page.Buffer() + kPageSize, CurrentPage().Buffer());
    return true;
}

}  // namespace

int OpenLogFile(const std::string& name)
{
    if (LogFile().file)
        return 0;  // one file at a time: the open one is closed on the way back to the server
    auto file = std::make_unique<cDumpFile>(name);
    if (!file->IsOpen()) {
        ReportError("fopenLog: failed to open %s\n", name.c_str());
        return 0;
    }
    cPage& current = CurrentPage();
    const int32_t savedFirst = current.firstLogPage;
    const int32_t savedLast = current.lastLogPage;
    const int32_t savedPages = DatabaseDescriptor().pages;
    current.firstLogPage = current.lastLogPage = -1;

    LogFileState& logFile = LogFile();
    DatabaseDescriptor().pages = DumpPageCount(file->Size(), logFile.firstPageOffset);
    logFile.file = std::move(file);
    const bool scanned = ScanDumpFile(*logFile.file) == kDone && current.firstLogPage != -1 &&
                         current.lastLogPage != -1;
    // Log-file mode is on before the first page is searched for: a search of the file
    // starts at its first page (offset H), not at the header.
    logFile.mode = scanned;
    if (!scanned || !ReadRecordedFirstPage(*logFile.file, current.firstLogPage)) {
        CloseLogFile();
        current.firstLogPage = savedFirst;
        current.lastLogPage = savedLast;
        DatabaseDescriptor().pages = savedPages;
        logFile.mode = false;
        return 0;
    }
    bool broken = false;
    WalkToStart(Connection(), SharedBlock().database.c_str(), &broken);
    current.firstLogPage = current.thispage();
    logFile.brokenStart = broken ? current.firstLogPage : -1;
    return 1;
}

void CloseLogFile()
{
    LogFileState& logFile = LogFile();
    if (!logFile.file)
        return;
    logFile.file.reset();
    logFile.brokenStart = -1;
    cPageIndex().swap(logFile.index);  // the memory goes too
}

std::string LogFileLabel(const std::string& name)
{
    const std::size_t slash = name.find_last_of("/\\:");
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string label = file.substr(0, file.find('.'));
    // The extension is the file name's own: a dot in a folder's name does not count.
    if (const std::size_t dot = file.rfind('.'); dot != std::string::npos && dot + 1 < file.size())
        label += "." + file.substr(dot + 1);
    return label.substr(0, kLabelLimit);
}

std::string LogFileDialogName()
{
    return CurrentProfile().GetString(profile_key::kDump, profile_key::kLog, "");
}

const char* ReadLogMenuText()
{
    return LogFileMode() ? "Read &Log from Server" : "Read &Log from File";
}

int EnterLogFileMode(const std::string& name)
{
    if (LogFileMode() || IsBusy(kBusyDumpScan))
        return 0;
    LogFileState& logFile = LogFile();
    logFile.savedFirstLogPage = CurrentPage().firstLogPage;
    logFile.savedLastLogPage = CurrentPage().lastLogPage;
    logFile.savedDatabasePages = DatabaseDescriptor().pages;
    if (OpenLogFile(name) != 1) {
        CurrentUi().MessageBox(kUnableToParseLogFile, "", MsgButtons::Ok, MsgIcon::Question);
        return 0;
    }
    DatabaseDescriptor().pages = DumpPageCount(logFile.file->Size(), logFile.firstPageOffset);
    logFile.label = LogFileLabel(name);
    CurrentProfile().WriteString(profile_key::kDump, profile_key::kLog, name);
    FindLogStart();
    return 1;
}

bool LeaveLogFileMode()
{
    LogFileState& logFile = LogFile();
    if (!logFile.mode)
        return false;
    logFile.mode = false;
    CloseLogFile();
    CurrentPage().firstLogPage = logFile.savedFirstLogPage;
    CurrentPage().lastLogPage = logFile.savedLastLogPage;
    DatabaseDescriptor().pages = logFile.savedDatabasePages;
    return true;
}
