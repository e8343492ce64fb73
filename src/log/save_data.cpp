#include "log/save_data.h"

#include "log/report_state.h"
#include "log/sql_text.h"
#include "log/sql_writer.h"
#include "log/visited_pages.h"
#include "rows/column_loader.h"
#include "pages/navigation.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/document.h"
#include "base/errors.h"
#include "base/shared_block.h"
#include "base/status_panes.h"
#include "pages/page_panes.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int32_t kPartitionsFromVersion = 1100;

// The statement kind of saved SQL rides on the redo flag (the row writer reads it);
// the flag is put back when the save ends.
class cStatementKind {
public:
    explicit cStatementKind(bool insert) : saved_(RedoFlag()) { SetRedoFlag(insert ? 1 : 0); }
    ~cStatementKind() { SetRedoFlag(saved_); }
    cStatementKind(const cStatementKind&) = delete;
    cStatementKind& operator=(const cStatementKind&) = delete;

private:
    int saved_;
};

// A write into the stream has failed (the file reports it when it is closed).
bool StreamFailed(cOutputFile& file)
{
    return file.Failed() || !file.Stream() || std::ferror(file.Stream());
}

int32_t& CurrentNumber()
{
    return SharedBlock().currentPage;
}

// Reads page n into the current page, which becomes the current page number. 1 read
// (its links shown in the status bar), 0 not ("Failed to read page %ld"; the current
// page number goes back to the page before), 3 stopped.
Result ReadSavedPage(int32_t n)
{
    const int32_t before = CurrentNumber();
    CurrentNumber() = n;
    const Result read = CurrentPage().ReadPage(Connection(), SharedBlock().database.c_str(), n);
    if (read == kDone) {
        ShowPageLinks();
        return kDone;
    }
    CurrentNumber() = before;
    if (read == kFailed)
        ReportError("Failed to read page %ld", static_cast<long>(n));
    return read;
}

// The file of a save: one the caller opened, or one created at the first chain written.
class cSaveTarget {
public:
    explicit cSaveTarget(std::string fileName) : name_(std::move(fileName)) {}
    explicit cSaveTarget(cOutputFile& file) : file_(&file) {}

    // Null when the file cannot be created (numbered error 17, once).
    cOutputFile* Open()
    {
        if (!file_ && !refused_) {
            owned_ = CreateOutputFile(name_);
            file_ = owned_.get();
            refused_ = !file_;
        }
        return file_;
    }
    // Ends a file that this target created (FinishOutputFile). False when a write failed.
    bool FinishOwned() { return !owned_ || FinishOutputFile(*owned_, true); }
    bool Opened() const { return file_ != nullptr; }

private:
    std::string name_;
    cOutputFile* file_ = nullptr;
    std::unique_ptr<cOutputFile> owned_;
    bool refused_ = false;
};

// The pages a chain may hold: those of one object and index id (0 for data pages,
// 255 for text pages).
struct ChainKind {
    int32_t object = 0;
    int indexId = 0;

    static ChainKind Of(const cPage& page) { return {page.objid(), page.indid()}; }
    bool Holds(const cPage& page) const { return page.objid() == object && page.indid() == indexId; }
};

// One page chain from the current page: each page written, then StepNext, until the
// chain ends. 1 to its end, 0 a page could not be read, the chain came back to a page
// or reached a page that is not of its kind, 2 the file failed, 3 stopped.
Result WriteOneChain(cOutputFile& file, const SaveFormat& format, const ChainKind& kind, cVisitedPages& visited,
                  cSaveSummary* summary)
{
    while (true) {
        if (!visited.Visit(CurrentNumber())) {
            ReportError("The page chain comes back to page %ld.\nSaving this chain stops here.\n",
                        static_cast<long>(CurrentNumber()));
            return kFailed;
        }
        if (const cPage& page = CurrentPage(); !kind.Holds(page)) {
            ReportError("Page %ld (object %ld, index id %d) is not a page of the chain being saved "
                        "(object %ld, index id %d).\nSaving this chain stops here.\n",
                        static_cast<long>(CurrentNumber()), static_cast<long>(page.objid()), page.indid(),
                        static_cast<long>(kind.object), kind.indexId);
            return kFailed;
        }
        if (!WritePage(file, format, summary))
            return StreamFailed(file) ? kFileFailed : kFailed;
        const int32_t written = CurrentNumber();
        const Result step = StepNext();
        if (step == kStopped)
            return kStopped;
        if (step != kDone)
            return kDone;
        const Result read = ReadSavedPage(CurrentNumber());
        if (read != kDone) {
            CurrentNumber() = written;
            return read;
        }
    }
}

// The chain of the page on display, of pages of the kind; from server version 1100 on,
// for a partitioned table, every partition's chain in partition order from the first.
// Results as WriteOneChain; 0 when any part was not written whole.
Result WriteChain(cOutputFile& file, const SaveFormat& format, const ChainKind& kind, cSaveSummary* summary)
{
    cVisitedPages visited;
    const int32_t object = kind.object;
    cPartitionArray& partitions = Partitions();
    const cPartition* partition =
        SharedBlock().serverVersion >= kPartitionsFromVersion ? partitions.FirstPartition(object) : nullptr;
    if (!partition)
        return WriteOneChain(file, format, kind, visited, summary);

    bool whole = true;
    for (; partition && partition->id == object; partition = partitions.NextPartition()) {
        const Result read = ReadSavedPage(partition->firstPage);
        if (read == kStopped)
            return kStopped;
        const Result result = read == kDone ? WriteOneChain(file, format, kind, visited, summary) : kFailed;
        if (result == kStopped || result == kFileFailed)
            return result;
        whole = whole && result == kDone;
    }
    return whole ? kDone : kFailed;
}

Result SaveInto(cSaveTarget& target, const SaveFormat& format, cSaveSummary* summary)
{
    ForgetRefusedSql();
    cStatementKind kind(format.insertStatements);
    const std::vector<std::string> names = Document().selectedObjectNames;
    if (names.empty()) {
        cOutputFile* file = target.Open();
        if (!file)
            return kFailed;
        ShowPageLinks();
        const Result result = WriteChain(*file, format, ChainKind::Of(CurrentPage()), summary);
        return result == kFileFailed ? kFailed : result;
    }
    bool whole = true;
    for (const std::string& name : names) {
        int32_t first = 0;
        if (!FirstPageOfObject(name, first)) {
            whole = false;
            continue;
        }
        // A named object's chain is its data pages (the log's, for syslogs).
        const cDbObject* named = DbObjects().FindByName(name);
        const ChainKind kind{named ? named->id : kSyslogsObjectId, 0};
        const Result read = ReadSavedPage(first);
        if (read == kStopped)
            return kStopped;
        if (read != kDone) {
            whole = false;
            continue;
        }
        cOutputFile* file = target.Open();
        if (!file)
            return kFailed;
        const Result result = WriteChain(*file, format, kind, summary);
        if (result == kStopped)
            return kStopped;
        if (result == kFileFailed)
            return kFailed;
        whole = whole && result == kDone;
    }
    return whole ? kDone : kFailed;
}

}  // namespace

void SaveTextPage(std::FILE* file, const cPage& page)
{
    const std::string_view text = page.TextBytes();
    if (file && !text.empty())
        std::fwrite(text.data(), 1, text.size(), file);
}

const PageWriters& SaveWriters()
{
    static const PageWriters writers{
        [](std::FILE* file, const cPage& page, int) { SaveTextPage(file, page); },
        [](std::FILE* file, cColumnArray& columns, int count, const cDbObject& object, int32_t page, int slot) {
            WriteRowSql(file, columns, count, object,
                        "row " + std::to_string(slot) + " of page " + std::to_string(page));
        }};
    return writers;
}

bool WritePage(cOutputFile& file, const SaveFormat& format, cSaveSummary* summary)
{
    if (StreamFailed(file))
        return false;
    const cPage& page = CurrentPage();
    long rows = 0;
    if (!ListPageRows(Connection(), file.Stream(), format.outputKind, DbObjects(), page, DisplayColumns(),
                      &SaveWriters(), DocumentBody(), &rows))
        return false;  // with its message
    if (summary) {
        ++summary->pages;
        summary->rows += rows;
        if (page.indid() == kTextPageIndexId)
            summary->textBytes += static_cast<long>(page.TextBytes().size());
    }
    return !StreamFailed(file);
}

long PageContentToSave()
{
    const cPage& page = CurrentPage();
    const uint8_t indid = page.indid();
    if (page.objid() == kSyslogsObjectId || page.IsAllocationPage() ||
        !DbObjects().FindById(page.objid(), CatalogIndexId(indid)))
        return 0;
    if (indid == kTextPageIndexId)
        return static_cast<long>(page.TextBytes().size());
    if (indid != 0)
        return 0;
    long rows = 0;
    for (int i = 0; i < page.SlotCount(); ++i)
        rows += page.RowOffset(i) >= 0 ? 1 : 0;
    return rows;
}

Result SaveCurrentPage(const std::string& fileName, const SaveFormat& format)
{
    cSaveSummary summary;
    return SaveCurrentPageAndCount(fileName, format, summary);
}

Result SaveCurrentPageAndCount(const std::string& fileName, const SaveFormat& format, cSaveSummary& summary)
{
    if (!Document().selectedObjectNames.empty()) {
        const Result read = ReadSavedPage(CurrentNumber());
        if (read != kDone)
            return read;
    }
    std::unique_ptr<cOutputFile> file = CreateOutputFile(fileName);
    if (!file)
        return kFailed;
    ForgetRefusedSql();
    cStatementKind kind(format.insertStatements);
    const bool written = WritePage(*file, format, &summary);
    if (!FinishOutputFile(*file, true))
        return kFailed;
    return written ? kDone : kFailed;
}

Result SaveToEnd(const std::string& fileName, const SaveFormat& format)
{
    cSaveSummary summary;
    return SaveToEndAndCount(fileName, format, summary);
}

Result SaveToEndAndCount(const std::string& fileName, const SaveFormat& format, cSaveSummary& summary)
{
    cSaveTarget target(fileName);
    const Result result = SaveInto(target, format, &summary);
    if (!target.FinishOwned())
        return kFailed;
    return result;
}

Result SaveToEndTo(cOutputFile& file, const SaveFormat& format)
{
    cSaveTarget target(file);
    return SaveInto(target, format, nullptr);
}
