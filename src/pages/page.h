// cPage: a private copy of one 2048-byte database page.
//
// Page layout (multi-byte values through the byte-order accessors):
//
//   OFFSET  SIZE  FIELD      DESCRIPTION
//   0       4     thispage   number of this page
//   4       4     nextpage   next page of the chain; 0 = last page
//   8       4     prevpage   previous page of the chain; 0 = first page
//   12      4     objid      owning object; 8 = syslogs, 99 = allocation page
//   16      4     ts_low     low 32 bits of the 48-bit timestamp (unsigned)
//   20      2     nextrno    number of row slots (signed)
//   22      1     level      index level
//   23      1     indid      0 data, 255 text/image, other values index pages
//   24      2     ts_high    high 16 bits of the timestamp (unsigned)
//   26      2     freeoff    first free byte of the page
//   28      2     status     status bits
//   30      2     minlen     minimum row length of the owning table
//   32      ...   rows, log records or allocation extents
//
//   +--------+-------------------------------------------+------------------+
//   | header | row 0 | row 1 | ... -->     free     <-- | slot n ... slot 0|
//   +--------+-------------------------------------------+------------------+
//   0        32                                          2046-2n       2046
//
// Slot n is the 2-byte word at 2046 - 2n: the offset of row n, 0 = no row. No accessor
// reads outside the 2048 bytes, whatever the bytes say: a slot whose word would lie in
// the header, or whose offset lies outside 32 .. 2047, gives no row.
#pragma once

#include "base/result.h"
#include "pages/server_dialect.h"
#include "server/dblib_fwd.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

inline constexpr int kPageSize = 2048;
inline constexpr int kPageHeaderSize = 32;
inline constexpr int32_t kSyslogsObjectId = 8;
inline constexpr int32_t kAllocationObjectId = 99;
inline constexpr int kAllocationUnit = 256;
inline constexpr uint8_t kTextPageIndexId = 255;  // the indid of text and image pages
inline constexpr int kMaxRowSlots = (kPageSize - 2 - kPageHeaderSize) / 2 + 1;  // 1008

class cDumpFile;

class cPage {
public:
    cPage();
    virtual ~cPage() = default;
    cPage(const cPage& other);
    cPage& operator=(const cPage& other);

    uint8_t* Buffer() { return buffer_->data(); }
    const uint8_t* Buffer() const { return buffer_->data(); }
    const uint8_t* Data() const { return Buffer() + kPageHeaderSize; }

    // Header fields.
    int32_t thispage() const;
    int32_t nextpage() const;
    int32_t prevpage() const;
    int32_t objid() const;
    uint32_t ts_low() const;
    int16_t nextrno() const;
    uint8_t level() const { return Buffer()[22]; }
    uint8_t indid() const { return Buffer()[23]; }
    uint16_t ts_high() const;
    int16_t freeoff() const;
    // The bytes of a text or image page: from offset 32 to freeoff, never past the page
    // (empty when freeoff is 32 or less).
    std::string_view TextBytes() const;
    uint16_t status() const;
    int16_t minlen() const;

    // thispage a multiple of 256 and objid 99.
    bool IsAllocationPage() const;
    // The page that a walk forwards goes to from here (0: none): the next allocation
    // page after an allocation page (objid 99), else nextpage.
    int32_t NextInWalk(bool bigEndian) const;

    // Exchanges the bytes of the two pages (not their other fields), without a copy.
    void SwapBytes(cPage& other) noexcept { buffer_.swap(other.buffer_); }

    // The row slots a walk over the page visits: nextrno, but never more than the 1008
    // slot words that lie after the header (slot n at 2046 - 2n), and 0 when negative. A
    // damaged count (up to 32767) would otherwise give one empty slot, and one message,
    // for every number past the page.
    int SlotCount() const { return SlotCount(BigEndianPages()); }

    // Row n's address, or null: n outside 0 .. nextrno - 1, a slot word that would lie
    // in the header, a slot holding 0, or an offset outside 32 .. 2047.
    const uint8_t* RowPointer(int n) const { return RowPointer(n, BigEndianPages()); }
    // Row n's offset from the start of the page, or -1 (same rules).
    int RowOffset(int n) const { return RowOffset(n, BigEndianPages()); }

    // The same for a page of the byte order given (ServerDialect::bigEndian), as the
    // decoders read it.
    int32_t objid(bool bigEndian) const;
    int16_t nextrno(bool bigEndian) const;
    int16_t minlen(bool bigEndian) const;
    int SlotCount(bool bigEndian) const;
    const uint8_t* RowPointer(int n, bool bigEndian) const;
    int RowOffset(int n, bool bigEndian) const;
    // Row n's data: RowPointer, except on a log page where the record's header and body
    // before the row image are skipped (the dialect's RowImageOffset: 44 or 48 bytes by
    // server version; 16 or 32 for an inoop record). Null when the row or the skipped
    // bytes would leave the page.
    const uint8_t* RowData(int n, const ServerDialect& dialect = CurrentDialect()) const;

    // Bytes [p, p + len) lie inside this page.
    bool Holds(const uint8_t* p, std::size_t len) const;
    // Bytes from p to the end of the page (0 when p is outside it).
    std::size_t BytesLeft(const uint8_t* p) const;

    // Fills the buffer from the dump file when log-file mode is on and the index holds
    // the page, else from the server. 1 success, 0 failure, 3 cancelled. A page that the
    // index holds but the file no longer gives (cut since the scan) fails with a message
    // (ReportError); it is never taken from the server in its place.
    Result ReadPage(DBPROCESS* connection, const char* database, int32_t n);
    // What every page read asks first: the messages waiting are handled and Cancel was not
    // chosen. False: the read is cancelled (3).
    static bool ReadGoesOn();

    // n = -1: the next 2048 bytes of the file, their offset recorded as the file offset
    // (-1 and result 0 when no whole page is left).
    // Other n: scans the file from its first page (offset H in log-file mode, else the
    // start of the file) for the page numbered n. 1 found, 0 not.
    // The buffer changes only when a whole page was read (and, for n, when it is found).
    int ReadFromFile(cDumpFile& file, int32_t n);
    // The page at the offset that the page index records for n, in one positioned read;
    // 1 success, 0 failure (not in the index, or no whole page there).
    int ReadFromIndex(cDumpFile& file, int32_t n);
    // Records the page just read with ReadFromFile(file, -1) in the page index. Allocation
    // pages, pages whose status has no bits but 0x2, 0x4 and 0x8, and data pages (indid 0
    // or 1, status 0x1 without 0x40, not a multiple of 256) are indexed; of two copies of a
    // page the one with the later timestamp is kept, the earlier one on equal timestamps.
    void IndexPage(cDumpFile& file);

    // 1 when this page's 48-bit timestamp is greater than the other's.
    bool IsNewerThan(const cPage& other) const;

    int64_t fileOffset = -1;    // offset in a file of the page last read sequentially
    int32_t sparePage1 = -1;    // reset when a database is opened; not read
    int32_t sparePage2 = -1;
    int32_t lastLogPage = -1;   // log-file mode: last page of the log chain in the file
    int32_t firstLogPage = -1;  // log-file mode: first page of the log chain in the file

private:
    std::unique_ptr<std::array<uint8_t, kPageSize>> buffer_;
};

// The current page: the page read last, shown or decoded.
cPage& CurrentPage();

// Where ReadPage gets pages that the dump file does not hold: the server, through the
// client library's raw page read. Tests and fuzzers put other sources in its place.
class PageServerReader {
public:
    virtual ~PageServerReader() = default;
    // dbreadpage: 0 or more on success, negative on failure.
    virtual int ReadServerPage(DBPROCESS* connection, const char* database, int32_t n,
                               uint8_t* buffer) = 0;
    // dbuse: selects the database again after a failed read.
    virtual int UseDatabase(DBPROCESS* connection, const char* database) = 0;
};

PageServerReader& ServerPageReader();
// The reader in place until another is set: dbreadpage and dbuse of the client library
// (pages/server_page_reader.cpp), which give -1 and 0 while no library is loaded.
std::unique_ptr<PageServerReader> DefaultServerPageReader();
void SetServerPageReader(std::unique_ptr<PageServerReader> reader);

// Dispatches waiting events through the Ui; 0 when the application is quitting.
int PumpMessages();
