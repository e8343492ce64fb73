// One SQLite file of a server image (design.md section 3): master.db holds the server's
// tables (server, sysconfigures, sysdatabases, sysusages, syslogins) besides master's own
// database; NAME.db the catalog tables and the pages of database NAME. Everything is
// written inside one transaction with the journal off: the file is built, not updated.
#pragma once

#include "page_image.h"

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace mkimage {

class ImageFile {
public:
    ImageFile(const std::string& path, bool master);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Server tables (master.db only).
    void SetServer(const std::string& version, const std::optional<std::string>& now);
    void AddConfigure(const std::string& comment, int64_t value);
    void AddDatabase(const std::string& name, int dbid);
    void AddUsage(int dbid, int64_t size);
    void AddLogin(int suid, const std::string& name, const std::string& salt, const std::string& pwhash, int saRole);

    // Catalog of the database.
    void AddObject(int32_t id, int uid, const std::string& name, const std::string& type);
    void AddIndex(int32_t id, int indid, const std::string& name, int32_t first, int32_t root, int32_t doampg,
                  int32_t ioampg, int minlen);
    void AddColumn(int32_t id, int colid, const std::string& name, int type, int length, int offset, int prec, int scale);
    void AddUser(int suid, int uid, const std::string& name);
    void AddPartition(int state, int32_t id, int32_t partitionid, int32_t firstpage, int32_t controlpage);
    void PutPage(int32_t pageno, const uint8_t* data);

    void Close();  // commits; the destructor does it too

private:
    sqlite3_stmt* Prepare(const char* sql);
    void Run(sqlite3_stmt* st);
    void Exec(const char* sql);
    sqlite3* db_ = nullptr;
    std::string path_;
    sqlite3_stmt* page_ = nullptr;
    sqlite3_stmt* object_ = nullptr;
    sqlite3_stmt* index_ = nullptr;
    sqlite3_stmt* column_ = nullptr;
};

}  // namespace mkimage
