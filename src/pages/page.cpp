#include "pages/page.h"

#include "pages/byte_order.h"
#include "pages/dump_file.h"
#include "pages/server_dialect.h"
#include "pages/pages_state.h"
#include "base/errors.h"
#include "base/progress.h"
#include "base/shared_block.h"
#include "base/ui.h"

#include <algorithm>
#include <cstring>



cPage::cPage() : buffer_(std::make_unique<std::array<uint8_t, kPageSize>>())
{
    buffer_->fill(0);
}

cPage::cPage(const cPage& other)
    : fileOffset(other.fileOffset),
      sparePage1(other.sparePage1),
      sparePage2(other.sparePage2),
      lastLogPage(other.lastLogPage),
      firstLogPage(other.firstLogPage),
      buffer_(std::make_unique<std::array<uint8_t, kPageSize>>(*other.buffer_))
{
}

cPage& cPage::operator=(const cPage& other)
{
    if (this != &other) {
        *buffer_ = *other.buffer_;
        fileOffset = other.fileOffset;
        sparePage1 = other.sparePage1;
        sparePage2 = other.sparePage2;
        lastLogPage = other.lastLogPage;
        firstLogPage = other.firstLogPage;
    }
    return *this;
}

int32_t cPage::thispage() const { return GetInt4(Buffer() + 0, BigEndianPages()); }
int32_t cPage::nextpage() const { return GetInt4(Buffer() + 4, BigEndianPages()); }
int32_t cPage::prevpage() const { return GetInt4(Buffer() + 8, BigEndianPages()); }
int32_t cPage::objid() const { return objid(BigEndianPages()); }
int32_t cPage::NextInWalk(bool bigEndian) const
{
    // A damaged number near the top wraps round (two's complement) instead of overflowing.
    if (objid(bigEndian) == kAllocationObjectId)
        return static_cast<int32_t>(GetUInt4(Buffer() + 0, bigEndian) + static_cast<uint32_t>(kAllocationUnit));
    return GetInt4(Buffer() + 4, bigEndian);
}
int32_t cPage::objid(bool bigEndian) const { return GetInt4(Buffer() + 12, bigEndian); }
uint32_t cPage::ts_low() const { return GetUInt4(Buffer() + 16, BigEndianPages()); }
int16_t cPage::nextrno() const { return nextrno(BigEndianPages()); }
int16_t cPage::nextrno(bool bigEndian) const { return GetInt2(Buffer() + 20, bigEndian); }
uint16_t cPage::ts_high() const { return GetUInt2(Buffer() + 24, BigEndianPages()); }
int16_t cPage::freeoff() const { return GetInt2(Buffer() + 26, BigEndianPages()); }
std::string_view cPage::TextBytes() const
{
    const int end = std::min<int>(freeoff(), kPageSize);
    if (end <= kPageHeaderSize)
        return {};
    return {reinterpret_cast<const char*>(Buffer()) + kPageHeaderSize, static_cast<std::size_t>(end - kPageHeaderSize)};
}

uint16_t cPage::status() const { return GetUInt2(Buffer() + 28, BigEndianPages()); }
int16_t cPage::minlen() const { return minlen(BigEndianPages()); }
int16_t cPage::minlen(bool bigEndian) const { return GetInt2(Buffer() + 30, bigEndian); }

bool cPage::IsAllocationPage() const
{
    return thispage() % kAllocationUnit == 0 && objid() == kAllocationObjectId;
}

int cPage::SlotCount(bool bigEndian) const
{
    return std::clamp<int>(nextrno(bigEndian), 0, kMaxRowSlots);
}

int cPage::RowOffset(int n, bool bigEndian) const
{
    if (n < 0 || n >= nextrno(bigEndian))
        return -1;
    int slot = kPageSize - 2 - 2 * n;
    if (slot < kPageHeaderSize)
        return -1;  // the slot word would lie in the header
    int offset = GetInt2(Buffer() + slot, bigEndian);
    if (offset < kPageHeaderSize || offset >= kPageSize)
        return -1;  // 0 (no row), or outside the page's row space
    return offset;
}

const uint8_t* cPage::RowPointer(int n, bool bigEndian) const
{
    int offset = RowOffset(n, bigEndian);
    return offset < 0 ? nullptr : Buffer() + offset;
}

const uint8_t* cPage::RowData(int n, const ServerDialect& dialect) const
{
    const uint8_t* row = RowPointer(n, dialect.bigEndian);
    if (!row || objid(dialect.bigEndian) != kSyslogsObjectId)
        return row;
    // The record's type (header byte 2) must lie in the page before it is read.
    if (BytesLeft(row) < 3)
        return nullptr;
    const int skip = dialect.RowImageOffset(row[2]);
    if (BytesLeft(row) <= static_cast<std::size_t>(skip))
        return nullptr;
    return row + skip;
}

bool cPage::Holds(const uint8_t* p, std::size_t len) const
{
    const uint8_t* begin = Buffer();
    return p >= begin && p <= begin + kPageSize && len <= static_cast<std::size_t>(begin + kPageSize - p);
}

std::size_t cPage::BytesLeft(const uint8_t* p) const
{
    const uint8_t* begin = Buffer();
    if (p < begin || p >= begin + kPageSize)
        return 0;
    return static_cast<std::size_t>(begin + kPageSize - p);
}

bool cPage::ReadGoesOn()
{
    return PumpMessages() && !CancelFlag();
}

Result cPage::ReadPage(DBPROCESS* connection, const char* database, int32_t n)
{
    if (!ReadGoesOn())
        return kStopped;
    if (LogFileMode() && LogFile().file) {
        if (ReadFromIndex(*LogFile().file, n) == 1) {
            CountPageRead();
            return kDone;
        }
        // The file holds this page but no longer gives it (it was cut or changed since
        // the scan): the server's page of that number is another one, whatever it holds
        // now, so the read fails instead of mixing the two logs.
        if (PageIndex().count(n)) {
            ReportError("Page %ld of the dump file %s cannot be read: the file is shorter than when it was "
                        "opened.\n",
                        static_cast<long>(n), LogFile().file->Path().c_str());
            return kFailed;
        }
    }
    if (n < 0)
        return kFailed;
    PageServerReader& server = ServerPageReader();
    if (server.ReadServerPage(connection, database, n, Buffer()) >= 0) {
        CountPageRead();
        return kDone;
    }
    server.UseDatabase(connection, database);
    return kFailed;
}

int cPage::ReadFromIndex(cDumpFile& file, int32_t n)
{
    auto it = PageIndex().find(n);
    if (it == PageIndex().end())
        return 0;
    // One positioned read; the buffer changes only when the whole page arrived.
    if (!file.ReadWholeAt(it->second, Buffer(), kPageSize)) {
        file.ClearError();
        return 0;
    }
    return 1;
}

int cPage::ReadFromFile(cDumpFile& file, int32_t n)
{
    if (n == -1) {
        const int64_t at = file.Tell();
        // A partial page is not taken: the file stays after the last whole one.
        if (!file.ReadExactly(Buffer(), kPageSize)) {
            fileOffset = -1;
            return 0;
        }
        fileOffset = at;
        return 1;
    }
    std::array<uint8_t, kPageSize> copy;
    if (LogFileMode()) {
        if (!file.Seek(LogFile().firstPageOffset)) {
            CurrentUi().MessageBox("Seek in second read failed", "", MsgButtons::Ok, MsgIcon::None);
            file.ClearError();
            return 0;
        }
    } else {
        file.Seek(0);
    }
    int result = 0;
    while (file.Read(copy.data(), kPageSize) == kPageSize) {
        if (GetInt4(copy.data(), BigEndianPages()) == n) {
            *buffer_ = copy;
            result = 1;
            break;
        }
    }
    file.ClearError();
    return result;
}

void cPage::IndexPage(cDumpFile& file)
{
    const int32_t page = thispage();
    const uint16_t bits = status();
    const bool indexed =
        (page % kAllocationUnit == 0 && objid() == kAllocationObjectId) ||
        (page > 0 && (static_cast<int16_t>(bits) & ~0x000E) == 0) ||
        ((indid() == 0 || indid() == 1) && (bits & 0x1) && !(bits & 0x40) && page % kAllocationUnit != 0);
    if (!indexed)
        return;

    cPageIndex& index = PageIndex();
    auto [it, added] = index.try_emplace(page, fileOffset);
    if (added)
        return;
    // The file holds an earlier copy of this page: the later timestamp wins, the earlier
    // copy on equal timestamps. The earlier copy is read at its offset, which leaves the
    // sequential position of the scan alone.
    cPage earlier;
    const bool earlierRead = file.ReadAt(it->second, earlier.Buffer(), kPageSize) == kPageSize;
    file.ClearError();
    // An earlier copy that cannot be read again is of no use to the index: this one replaces it.
    if (!earlierRead || IsNewerThan(earlier))
        it->second = fileOffset;
}

bool cPage::IsNewerThan(const cPage& other) const
{
    if (ts_high() != other.ts_high())
        return ts_high() > other.ts_high();
    return ts_low() > other.ts_low();
}

PageServerReader& ServerPageReader()
{
    auto& slot = PageReaderSlot();
    if (!slot)
        slot = DefaultServerPageReader();
    return *slot;
}

void SetServerPageReader(std::unique_ptr<PageServerReader> reader)
{
    PageReaderSlot() = std::move(reader);
}

int PumpMessages()
{
    return CurrentUi().PumpMessages() ? 1 : 0;
}
