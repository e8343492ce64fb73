/*
 * Reads SQLite files for test assertions. Each call opens the file read-only, prepares one
 * statement, copies every row it steps through into standard containers and closes everything on
 * return, so results stay valid without a connection.
 */
#include "support/sqlite_rows.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace {
using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Stmt = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Read-only mode makes a missing file an error instead of creating an empty database. The handle
// gets its owner before the result is tested, so a failed open is closed too.
Db Open(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    Db owned(db, &sqlite3_close);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
    return owned;
}

Stmt Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(db)) + ": " + sql);
    return Stmt(st, &sqlite3_finalize);
}
}  // namespace

std::vector<std::vector<std::string>> QueryRows(const std::filesystem::path& dbFile, const std::string& sql) {
    Db db = Open(dbFile);
    // Declared after the connection and so destroyed before it, as SQLite needs the statement
    // finalized before the close.
    Stmt st = Prepare(db.get(), sql);
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st.get()); ++i) {
            // The pointer is valid only until the next step, hence the copy. SQLite converts
            // numbers to text here, so an integer 7 comes back as "7".
            auto t = sqlite3_column_text(st.get(), i);
            row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::map<int32_t, std::vector<uint8_t>> ReadImagePages(const std::filesystem::path& dbFile) {
    Db db = Open(dbFile);
    Stmt st = Prepare(db.get(), "SELECT pageno, data FROM pages");
    std::map<int32_t, std::vector<uint8_t>> pages;
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        // For a NULL or empty blob the pointer is null and the size 0, which gives an empty
        // vector.
        auto p = static_cast<const uint8_t*>(sqlite3_column_blob(st.get(), 1));
        pages[static_cast<int32_t>(sqlite3_column_int64(st.get(), 0))] =
            std::vector<uint8_t>(p, p + sqlite3_column_bytes(st.get(), 1));
    }
    return pages;
}
