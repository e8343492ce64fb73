/*
 * Stores one database image as an SQLite file: catalog rows and raw pages in plain tables, with
 * server-wide tables added for master. The constructor creates the file, opens a transaction and
 * prepares the statements used most. The Add methods, SetServer and PutPage each bind one row and
 * hand it to Run. Everything stays in that one transaction until Close commits it, so Close must
 * come last and its exception is the sign that the image was not saved.
 */
#include "image_file.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

namespace mkimage {

namespace {
// The INSERT statements name no columns here, so the order of columns must match the order in
// which the Add methods bind their values. The same holds for the tables below, except pages.
const char* const kServerTables =
    "CREATE TABLE server (version TEXT, now TEXT);"
    "CREATE TABLE sysconfigures (comment TEXT, value INTEGER);"
    "CREATE TABLE sysdatabases (name TEXT, dbid INTEGER);"
    "CREATE TABLE sysusages (dbid INTEGER, size INTEGER);"
    "CREATE TABLE syslogins (suid INTEGER, name TEXT, salt TEXT, pwhash TEXT, sa_role INTEGER);";
const char* const kDatabaseTables =
    "CREATE TABLE sysobjects (id INTEGER, uid INTEGER, name TEXT, type TEXT);"
    "CREATE TABLE sysindexes (id INTEGER, indid INTEGER, name TEXT, first INTEGER, root INTEGER, doampg INTEGER,"
    " ioampg INTEGER, minlen INTEGER);"
    "CREATE TABLE syscolumns (id INTEGER, colid INTEGER, name TEXT, type INTEGER, length INTEGER, offset INTEGER,"
    " prec INTEGER, scale INTEGER);"
    "CREATE TABLE sysusers (suid INTEGER, uid INTEGER, name TEXT);"
    "CREATE TABLE syspartitions (state INTEGER, id INTEGER, partitionid INTEGER, firstpage INTEGER,"
    " controlpage INTEGER);"
    "CREATE TABLE pages (pageno INTEGER PRIMARY KEY, data BLOB);";

// Binds values from left to right. SQLite numbers parameters from 1, hence the increment before
// use.
struct Binder {
    sqlite3_stmt* st;
    int n = 0;
    Binder& operator<<(int64_t v) { sqlite3_bind_int64(st, ++n, v); return *this; }
    Binder& operator<<(const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away before the
        // statement runs. The length is passed, so a zero byte does not end the text.
        sqlite3_bind_text(st, ++n, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
};
}  // namespace

ImageFile::ImageFile(const std::string& path, bool master) : path_(path) {
    // An image left from an earlier run would make the CREATE TABLE statements fail. The result is
    // ignored because usually there is nothing to remove.
    std::remove(path.c_str());
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // SQLite can return a handle even when opening fails, and it must still be closed, after
        // the message has been copied from it.
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot create " + path + ": " + msg);
    }
    // Large pages keep the 2048-byte blobs close together (16 to a database page).
    Exec("PRAGMA page_size=32768; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;");
    Exec("BEGIN;");
    if (master) Exec(kServerTables);
    Exec(kDatabaseTables);
    // Prepared after the tables exist, since SQLite looks up their names at this point. REPLACE
    // lets a page be put more than once; the last content stays.
    page_ = Prepare("INSERT OR REPLACE INTO pages (pageno, data) VALUES (?, ?)");
    object_ = Prepare("INSERT INTO sysobjects VALUES (?, ?, ?, ?)");
    index_ = Prepare("INSERT INTO sysindexes VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    column_ = Prepare("INSERT INTO syscolumns VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
}

ImageFile::~ImageFile() {
    // An exception must not leave a destructor. After an explicit Close this call returns at once.
    try {
        Close();
    } catch (...) {
    }
}

void ImageFile::Close() {
    if (!db_) return;
    // SQLite refuses to close a connection that still has statements, so they go first. Finalizing
    // a null one does nothing.
    for (sqlite3_stmt* st : {page_, object_, index_, column_}) sqlite3_finalize(st);
    page_ = object_ = index_ = column_ = nullptr;
    char* err = nullptr;
    int rc = sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db_);
    // The handle is cleared before the throw, so a second Close, such as the destructor's, does
    // not commit again.
    db_ = nullptr;
    if (rc != SQLITE_OK) throw std::runtime_error("cannot write " + path_ + ": " + msg);
}

void ImageFile::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "error";
        sqlite3_free(err);
        throw std::runtime_error(path_ + ": " + msg);
    }
}

sqlite3_stmt* ImageFile::Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(path_ + ": " + sqlite3_errmsg(db_));
    return st;
}

// Runs a bound INSERT once and makes the statement ready for the next row. Without the reset, new
// values could not be bound; clearing also drops the pointer that PutPage leaves in it.
void ImageFile::Run(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) throw std::runtime_error(path_ + ": " + sqlite3_errmsg(db_));
}

void ImageFile::SetServer(const std::string& version, const std::optional<std::string>& now) {
    sqlite3_stmt* st = Prepare("INSERT INTO server VALUES (?, ?)");
    Binder{st} << version;
    // Bound by hand as parameter 2, because Binder has no form for null, which is stored when no
    // time is configured.
    if (now) sqlite3_bind_text(st, 2, now->data(), static_cast<int>(now->size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(st, 2);
    Run(st);
    sqlite3_finalize(st);
}

void ImageFile::AddConfigure(const std::string& comment, int64_t value) {
    // Prepared and finalized within the call, as for the other tables with few rows; Close
    // finalizes only the four kept statements.
    sqlite3_stmt* st = Prepare("INSERT INTO sysconfigures VALUES (?, ?)");
    Binder{st} << comment << value;
    Run(st);
    sqlite3_finalize(st);
}

void ImageFile::AddDatabase(const std::string& name, int dbid) {
    sqlite3_stmt* st = Prepare("INSERT INTO sysdatabases VALUES (?, ?)");
    Binder{st} << name << int64_t{dbid};
    Run(st);
    sqlite3_finalize(st);
}

void ImageFile::AddUsage(int dbid, int64_t size) {
    sqlite3_stmt* st = Prepare("INSERT INTO sysusages VALUES (?, ?)");
    Binder{st} << int64_t{dbid} << size;
    Run(st);
    sqlite3_finalize(st);
}

void ImageFile::AddLogin(int suid, const std::string& name, const std::string& salt, const std::string& pwhash,
                         int saRole) {
    sqlite3_stmt* st = Prepare("INSERT INTO syslogins VALUES (?, ?, ?, ?, ?)");
    Binder{st} << int64_t{suid} << name << salt << pwhash << int64_t{saRole};
    Run(st);
    sqlite3_finalize(st);
}

void ImageFile::AddObject(int32_t id, int uid, const std::string& name, const std::string& type) {
    // Uses the kept statement, so it works only until Close, as do AddIndex, AddColumn and
    // PutPage.
    Binder{object_} << int64_t{id} << int64_t{uid} << name << type;
    Run(object_);
}

void ImageFile::AddIndex(int32_t id, int indid, const std::string& name, int32_t first, int32_t root, int32_t doampg,
                         int32_t ioampg, int minlen) {
    Binder{index_} << int64_t{id} << int64_t{indid} << name << int64_t{first} << int64_t{root} << int64_t{doampg}
                   << int64_t{ioampg} << int64_t{minlen};
    Run(index_);
}

void ImageFile::AddColumn(int32_t id, int colid, const std::string& name, int type, int length, int offset, int prec,
                          int scale) {
    Binder{column_} << int64_t{id} << int64_t{colid} << name << int64_t{type} << int64_t{length} << int64_t{offset}
                    << int64_t{prec} << int64_t{scale};
    Run(column_);
}

void ImageFile::AddUser(int suid, int uid, const std::string& name) {
    sqlite3_stmt* st = Prepare("INSERT INTO sysusers VALUES (?, ?, ?)");
    Binder{st} << int64_t{suid} << int64_t{uid} << name;
    Run(st);
    sqlite3_finalize(st);
}

void ImageFile::AddPartition(int state, int32_t id, int32_t partitionid, int32_t firstpage, int32_t controlpage) {
    sqlite3_stmt* st = Prepare("INSERT INTO syspartitions VALUES (?, ?, ?, ?, ?)");
    Binder{st} << int64_t{state} << int64_t{id} << int64_t{partitionid} << int64_t{firstpage} << int64_t{controlpage};
    Run(st);
    sqlite3_finalize(st);
}

void ImageFile::PutPage(int32_t pageno, const uint8_t* data) {
    sqlite3_bind_int64(page_, 1, pageno);
    // SQLITE_STATIC avoids a copy of the page: the data must hold kPageSize bytes and stay
    // unchanged until Run returns, which also unbinds it.
    sqlite3_bind_blob(page_, 2, data, kPageSize, SQLITE_STATIC);
    Run(page_);
}

}  // namespace mkimage
