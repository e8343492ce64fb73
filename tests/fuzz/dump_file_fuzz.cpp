// A dump file through the scan and a report pass over the log it holds, as the report
// tool's --dump runs them: the file is opened in log-file mode (scan, page index, the
// chain's first page, the walk to the start), the pass reads every page of the log
// from the file and no page from the server; a script that the pass wrote is checked
// for its structure.
//
// Input: the selector byte (server kind: the offset of the first page; the report
// choice), then the bytes of the file.
#include "fuzz/fuzz_session.h"

#include "log/report_pass.h"
#include "log/xact.h"
#include "pages/dump_file.h"
#include "pages/log_file.h"
#include "server/catalog.h"
#include "server/connection.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The file the inputs are written to, one per process, removed at the end.
struct DumpPath {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("tessarok-fuzz-" + std::to_string(::getpid()) + ".dmp")).string();
    ~DumpPath() { std::remove(path.c_str()); }
};

const std::string& InputFile()
{
    static DumpPath file;
    return file.path;
}

// The slots of every log page the file holds, each copy counted: no pass over the file
// writes more row statements.
std::size_t LogSlotsInFile(const uint8_t* bytes, std::size_t size, int64_t first)
{
    std::size_t slots = 0;
    cPage page;
    for (auto at = static_cast<std::size_t>(first); at + kPageSize <= size; at += kPageSize) {
        std::copy(bytes + at, bytes + at + kPageSize, page.Buffer());
        if (page.objid() == kSyslogsObjectId)
            slots += static_cast<std::size_t>(page.SlotCount());
    }
    return slots;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const fuzz::InputScope input(data[0]);
    {
        std::ofstream out(InputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
        fuzz::Require(static_cast<bool>(out), "the input file can be written");
    }
    if (EnterLogFileMode(InputFile()) != 1)
        return 0;
    // The index holds whole pages of the file, each at H + 2048k.
    const int64_t first = LogFile().firstPageOffset;
    const auto fileSize = static_cast<int64_t>(size - 1);
    for (const auto& [number, offset] : PageIndex())
        fuzz::Require(offset >= first && (offset - first) % kPageSize == 0 && offset + kPageSize <= fileSize,
                      "the page index holds whole pages at their places in the file");
    const fuzz::ReportChoice choice = fuzz::ReportChoiceOf(data[0]);
    cOutputFile* file = fuzz::ReportOutput(choice);
    cReportRun run(Connection(), file, DbObjects(), Susers(), Transactions(), choice.criteria);
    const int result = ReportPass(run, choice.listing);
    fuzz::Require(result == 0 || result == 1 || result == 3, "a pass ends with 0, 1 or 3");
    fuzz::CheckScriptOutput(choice, LogSlotsInFile(data + 1, size - 1, first));
    LeaveLogFileMode();
    return 0;
}
