// Small server images for tests.
#include "support/sqlite_image.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace {

// Lets the unique_ptr close the connection on every way out, also when Run or Insert throws.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

std::unique_ptr<sqlite3, Closer> Open(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    // sqlite3_open creates a missing file, so a mistyped database name shows up later as a missing
    // table rather than here. A failed open can still hand back a handle, which has to be closed.
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string());
    }
    // Test images need no durability: no waiting for the disk on every row.
    sqlite3_exec(db, "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY", nullptr, nullptr, nullptr);
    return std::unique_ptr<sqlite3, Closer>(db);
}

// Runs all statements of the text in turn and drops any result rows. The error text belongs to
// SQLite, so it is copied before being freed and then thrown along with the SQL.
void Run(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(sql + ": " + text);
    }
}

// Without IF NOT EXISTS, a second builder on a directory whose master.db already has these tables
// throws in its constructor.
const char* const kMasterTables =
    "CREATE TABLE server(version TEXT, now TEXT);"
    "CREATE TABLE sysconfigures(comment TEXT, value INTEGER);"
    "CREATE TABLE sysdatabases(name TEXT, dbid INTEGER);"
    "CREATE TABLE sysusages(dbid INTEGER, size INTEGER);"
    "CREATE TABLE syslogins(suid INTEGER, name TEXT, salt TEXT, pwhash TEXT, sa_role INTEGER);";

// IF NOT EXISTS lets AddDatabase run on a file that already has the tables, keeping their rows.
// The primary key on pageno allows each page number once per file.
const char* const kDatabaseTables =
    "CREATE TABLE IF NOT EXISTS sysobjects(id INTEGER, uid INTEGER, name TEXT, type TEXT);"
    "CREATE TABLE IF NOT EXISTS sysindexes(id INTEGER, indid INTEGER, name TEXT, first INTEGER, root INTEGER,"
    " doampg INTEGER, ioampg INTEGER, minlen INTEGER);"
    "CREATE TABLE IF NOT EXISTS syscolumns(id INTEGER, colid INTEGER, name TEXT, type INTEGER, length INTEGER,"
    " offset INTEGER, prec INTEGER, scale INTEGER);"
    "CREATE TABLE IF NOT EXISTS sysusers(suid INTEGER, uid INTEGER, name TEXT);"
    "CREATE TABLE IF NOT EXISTS syspartitions(state INTEGER, id INTEGER, partitionid INTEGER, firstpage INTEGER,"
    " controlpage INTEGER);"
    "CREATE TABLE IF NOT EXISTS pages(pageno INTEGER PRIMARY KEY, data BLOB);";

}  // namespace

// This connection lasts only as long as the constructor. Later calls open the file again by name,
// so the builder keeps no state but the directory.
ServerImageBuilder::ServerImageBuilder(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
    auto db = Open(File("master"));
    Run(db.get(), kMasterTables);
    Run(db.get(), kDatabaseTables);  // master is a database too
    Run(db.get(), "INSERT INTO server VALUES('SQL Server/11.0.3/P/Test/1/OPT', NULL);");
}

std::filesystem::path ServerImageBuilder::File(const std::string& database) const {
    return dir_ / (database + ".db");
}

// Deletes first, so that the table ends with a single row however often this is called.
void ServerImageBuilder::SetServer(const std::string& version, std::optional<std::string> now) {
    Execute("master", "DELETE FROM server");
    Insert("master", "server", {version, now ? SqlArg(*now) : SqlArg(nullptr)});
}

// SHA-256 gives 32 bytes, so the result has 64 characters.
std::string ServerImageBuilder::PasswordHash(const std::string& salt, const std::string& password) {
    std::string input = salt + password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: 0xAF gives index 10, then 15, hence "af".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

// Stores the salt and the hash, not the password itself. The salt in the row must be the one that
// was hashed, or a check of the password against the row would fail.
void ServerImageBuilder::AddLogin(int suid, const std::string& name, const std::string& password, bool saRole,
                                  const std::string& salt) {
    Insert("master", "syslogins", {suid, name, salt, PasswordHash(salt, password), saRole ? 1 : 0});
}

// Fragments become rows in the order given: dbid 4 with {512, 256} adds (4, 512) and then (4,
// 256).
void ServerImageBuilder::AddDatabase(const std::string& name, int dbid, const std::vector<int>& fragments,
                                     bool createFile) {
    Insert("master", "sysdatabases", {name, dbid});
    for (int size : fragments) Insert("master", "sysusages", {dbid, size});
    // The constructor has already made master's tables. The temporary connection lives until the
    // end of the full statement, so it is still open while Run works.
    if (createFile && name != "master") Run(Open(File(name)).get(), kDatabaseTables);
}

// A page number already present breaks the primary key, so a second call for it throws instead of
// replacing the page.
void ServerImageBuilder::PutPage(const std::string& database, int pageno, const std::vector<uint8_t>& data) {
    Insert(database, "pages", {pageno, data});
}

// The statement names no columns, so the values must match the table's columns in number and
// order; a wrong count already fails in prepare.
void ServerImageBuilder::Insert(const std::string& database, const std::string& table,
                                const std::vector<SqlArg>& values) {
    auto db = Open(File(database));
    std::string sql = "INSERT INTO \"" + table + "\" VALUES(";
    // Three values give VALUES(?,?,?). Binding them instead of pasting them in spares any quoting
    // of texts and blobs.
    for (size_t i = 0; i < values.size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers its parameters from 1, the vector from 0.
        int index = static_cast<int>(i) + 1;
        const SqlValue& v = values[i].value;
        if (auto* n = std::get_if<int64_t>(&v)) sqlite3_bind_int64(stmt, index, *n);
        else if (auto* s = std::get_if<std::string>(&v))
            sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        else if (auto* b = std::get_if<std::vector<uint8_t>>(&v))
            sqlite3_bind_blob(stmt, index, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
        else sqlite3_bind_null(stmt, index);
    }
    int rc = sqlite3_step(stmt);
    // Finalized before any throw, because sqlite3_close refuses to close a connection that still
    // has an open statement.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
}

void ServerImageBuilder::Execute(const std::string& database, const std::string& sql) {
    Run(Open(File(database)).get(), sql);
}
