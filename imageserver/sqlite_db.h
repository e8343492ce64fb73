// Read-only SQLite access to the files of a server image: owning handles, statements that
// finalize themselves, and errors turned into server messages (kMsgImageDefect).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace imageserver {

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens an existing file read-only and checks that it is an SQLite database.
// Throws ServerFailure (kMsgImageDefect) naming the file otherwise.
SqliteHandle OpenReadOnly(const std::filesystem::path& file);

// Runs SQL that returns no rows; throws ServerFailure on error.
void ExecuteSql(sqlite3* db, const std::string& sql);

// True when schema.table is a table (or view) of the connection.
bool TableExists(sqlite3* db, const std::string& schema, const std::string& table);

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql);
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    void Bind(int index, int64_t value);
    void Bind(int index, std::string_view text);
    // True when a row is ready, false when the statement is done; throws on error.
    bool Step();
    void Reset();

    int ColumnCount() const { return sqlite3_column_count(stmt_.get()); }
    int ColumnType(int column) const { return sqlite3_column_type(stmt_.get(), column); }
    int64_t Int(int column) const { return sqlite3_column_int64(stmt_.get(), column); }
    std::string_view Text(int column) const;
    std::span<const uint8_t> Blob(int column) const;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

// Reads the blobs of one column of a table by rowid through one handle, moved from row to
// row: no statement runs for a read. It reads only what it finds whole; anything else
// (no such row, another size, an error) is left to a query, which says what it is.
class BlobCursor {
public:
    BlobCursor(sqlite3* db, std::string table, std::string column)
        : db_(db), table_(std::move(table)), column_(std::move(column)) {}

    // The blob of the row into target when the row exists and its blob holds exactly
    // target.size() bytes; false otherwise.
    bool Read(int64_t rowid, std::span<uint8_t> target);
    // Opens the handle at a row known to hold a blob, when it is not open. A table whose
    // rows it cannot open so (one without rowids) leaves every read to the query.
    void OpenAt(int64_t rowid);

private:
    struct Closer {
        void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
    };
    sqlite3* db_;
    std::string table_;
    std::string column_;
    std::unique_ptr<sqlite3_blob, Closer> blob_;
    bool refused_ = false;
};

}  // namespace imageserver
