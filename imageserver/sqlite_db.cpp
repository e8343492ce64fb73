// Read-only SQLite access to the files of a server image.
#include "sqlite_db.h"

#include "server_message.h"

namespace imageserver {

namespace {

// A null connection means SQLite could not even allocate one. The message belongs to the
// connection's latest call, so this has to come before any other call on it.
[[noreturn]] void ThrowSqlite(sqlite3* db, const std::string& what) {
    ThrowImageDefect(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

SqliteHandle OpenReadOnly(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    // NOMUTEX leaves out the connection's own locking, so two threads must not use it at the same
    // time.
    int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands out a connection even when opening fails, and it must be closed all the
    // same. Taking ownership before the test does that and keeps the connection alive for the
    // error message.
    SqliteHandle db(raw);
    if (rc != SQLITE_OK) ThrowSqlite(db.get(), "cannot open " + file.string());
    // Opening is lazy: reading the schema shows whether the file is a database at all.
    rc = sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) ThrowSqlite(db.get(), "cannot read " + file.string());
    return db;
}

void ExecuteSql(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        ThrowSqlite(db, "image query failed");
}

bool TableExists(sqlite3* db, const std::string& schema, const std::string& table) {
    // A schema name cannot be a bound parameter, so it goes into the SQL as a quoted identifier;
    // the table name is an ordinary value and is bound.
    Statement stmt(db, "SELECT 1 FROM \"" + schema + "\".sqlite_master WHERE name = ?1 AND type IN ('table', 'view')");
    stmt.Bind(1, table);
    return stmt.Step();
}

// Keeps the connection without owning it, for error messages; it must stay open while the
// statement is used.
Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        ThrowSqlite(db, "image query failed");
    stmt_.reset(raw);
}

void Statement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) ThrowSqlite(db_, "image query failed");
}

// SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer need not outlive the
// call.
void Statement::Bind(int index, std::string_view text) {
    if (sqlite3_bind_text(stmt_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        ThrowSqlite(db_, "image query failed");
}

bool Statement::Step() {
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    ThrowSqlite(db_, "image query failed");
}

void Statement::Reset() {
    sqlite3_reset(stmt_.get());
    // sqlite3_reset keeps the bound values; clearing them makes a parameter that is not bound
    // again NULL instead of its value from the last run.
    sqlite3_clear_bindings(stmt_.get());
}

std::string_view Statement::Text(int column) const {
    // The text is fetched before its length, because the fetch may convert the value and so change
    // its byte count. The view is valid only until the next Step or Reset or the end of the
    // statement.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    if (!text) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column))};
}

std::span<const uint8_t> Statement::Blob(int column) const {
    auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_.get(), column));
    // SQLite gives a null pointer for a blob of length zero as well as for NULL, so both come back
    // as an empty span; ColumnType tells them apart.
    if (!data) return {};
    return {data, static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column))};
}

bool BlobCursor::Read(int64_t rowid, std::span<uint8_t> target) {
    // A handle that failed to move is aborted: it goes, and a later OpenAt makes another.
    if (!blob_ || sqlite3_blob_reopen(blob_.get(), rowid) != SQLITE_OK) {
        blob_.reset();
        return false;
    }
    const auto size = static_cast<int>(target.size());
    // A blob of another size leaves the handle usable, so it is kept for the next row, unlike
    // after a failed move or read.
    if (sqlite3_blob_bytes(blob_.get()) != size) return false;
    if (sqlite3_blob_read(blob_.get(), target.data(), size, 0) != SQLITE_OK) {
        blob_.reset();
        return false;
    }
    return true;
}

void BlobCursor::OpenAt(int64_t rowid) {
    // One refusal is final: refused_ is not reset, so later calls do not try again. A handle that
    // Read dropped does not set it and can be opened anew.
    if (blob_ || refused_) return;
    sqlite3_blob* raw = nullptr;
    const int rc = sqlite3_blob_open(db_, "main", table_.c_str(), column_.c_str(), rowid, 0, &raw);
    blob_.reset(raw);
    if (rc != SQLITE_OK) {
        blob_.reset();
        refused_ = true;
    }
}

}  // namespace imageserver
