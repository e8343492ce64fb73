/*
 * Reads and writes 2048-byte pages kept as blobs in the pages table of an SQLite file, and decodes
 * integers from them in the image's byte order. Each Read or Write opens and closes its own
 * connection, so calls share only the file path and the byte order. ReadLog takes the page numbers
 * in the order given, finds each record through the page's slot table and copies its header fields
 * into a LogRecordBytes.
 */
#include "e2e/log/image_pages.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace report_e2e {

namespace {

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Db Open(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(file.c_str(), &db);
    // SQLite usually hands back a handle even when opening fails, and it must still be closed, so
    // ownership is taken before rc is checked.
    Db owned(db, &sqlite3_close);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + file.string());
    return owned;
}

}  // namespace

ImagePages::ImagePages(std::filesystem::path databaseFile, bool bigEndian) : file_(std::move(databaseFile)), big_(bigEndian)
{
}

Page ImagePages::Read(int32_t number) const
{
    Db db = Open(file_);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT data FROM pages WHERE pageno = ?", -1, &st, nullptr);
    sqlite3_bind_int(st, 1, number);
    // A page number that isn't there, or a blob of another size, gives a page of zeros and no
    // error; ReadLog then sees no rows in it.
    Page page{};
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_bytes(st, 0) == 2048)
        std::memcpy(page.data(), sqlite3_column_blob(st, 0), page.size());
    sqlite3_finalize(st);
    return page;
}

void ImagePages::Write(int32_t number, const Page& page) const
{
    Db db = Open(file_);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.get(), "UPDATE pages SET data = ? WHERE pageno = ?", -1, &st, nullptr);
    sqlite3_bind_blob(st, 1, page.data(), static_cast<int>(page.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, number);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    // An UPDATE that matches no row also ends in SQLITE_DONE, so only the change count shows that
    // the page does not exist.
    if (rc != SQLITE_DONE || sqlite3_changes(db.get()) != 1)
        throw std::runtime_error("cannot write page " + std::to_string(number));
}

uint32_t ImagePages::U4(const Page& p, int at) const
{
    uint32_t v = 0;
    // Bytes 01 02 03 04 read as 0x01020304 when big-endian and as 0x04030201 otherwise.
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(p[static_cast<std::size_t>(at + (big_ ? 3 - i : i))]) << (8 * i);
    return v;
}

uint16_t ImagePages::U2(const Page& p, int at) const
{
    return static_cast<uint16_t>(p[static_cast<std::size_t>(at + (big_ ? 1 : 0))] |
                                 p[static_cast<std::size_t>(at + (big_ ? 0 : 1))] << 8);
}

void ImagePages::Put2(Page& p, int at, uint16_t v) const
{
    p[static_cast<std::size_t>(at + (big_ ? 1 : 0))] = static_cast<uint8_t>(v);
    p[static_cast<std::size_t>(at + (big_ ? 0 : 1))] = static_cast<uint8_t>(v >> 8);
}

void ImagePages::Put4(Page& p, int at, uint32_t v) const
{
    for (int i = 0; i < 4; ++i)
        p[static_cast<std::size_t>(at + (big_ ? 3 - i : i))] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<LogRecordBytes> ReadLog(const ImagePages& pages, const std::vector<int32_t>& chain)
{
    std::vector<LogRecordBytes> records;
    for (int32_t number : chain) {
        const Page p = pages.Read(number);
        // The count is signed: a value with the high bit set turns negative and the loop does not
        // run.
        const int rows = static_cast<int16_t>(pages.U2(p, 20));
        for (int n = 0; n < rows; ++n) {
            // Slots run backwards from the page's end: row 0 at 2046, row 1 at 2044. Empty ones
            // are skipped but still numbered, so slot can differ from the record's position in the
            // result.
            const int at = pages.Slot(p, n);
            if (at == 0)
                continue;
            LogRecordBytes r;
            r.page = number;
            r.slot = n;
            r.rowNumber = p[static_cast<std::size_t>(at + 1)];
            r.type = p[static_cast<std::size_t>(at + 2)];
            r.xactPage = static_cast<int32_t>(pages.U4(p, at + 4));
            r.xactRow = static_cast<int16_t>(pages.U2(p, at + 8));
            r.length = static_cast<int16_t>(pages.U2(p, at + 12));
            // Offsets count from the record's start. Records of other types keep zeros in these
            // fields.
            if (r.type == 13) {
                r.allocPage = static_cast<int32_t>(pages.U4(p, at + 16));
                r.allocObject = static_cast<int32_t>(pages.U4(p, at + 28));
                r.allocTimestamp = pages.U4(p, at + 32);
                r.allocOam = static_cast<int32_t>(pages.U4(p, at + 80));
            } else if (r.type == 17) {
                r.days = static_cast<int32_t>(pages.U4(p, at + 20));
                r.ticks = static_cast<int32_t>(pages.U4(p, at + 24));
            }
            records.push_back(r);
        }
    }
    return records;
}

}  // namespace report_e2e
