// Small server images for tests, written with the SQLite C API: a directory holding
// master.db and one NAME.db per database, with the tables and columns of the image
// format (server, sysconfigures, sysdatabases, sysusages, syslogins in master.db;
// sysobjects, sysindexes, syscolumns, sysusers, syspartitions, pages in every NAME.db).
//
//   ServerImageBuilder image(dir);
//   image.SetServer("SQL Server/11.0.3/...", "2026-12-18 09:33:00");
//   image.AddLogin(1, "sa", "secret", true);
//   image.AddDatabase("sales", 4, {512, 256});   // two sysusages fragments
//   image.Insert("sales", "sysusers", {1, 1, "dbo"});
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using SqlValue = std::variant<std::nullptr_t, int64_t, std::string, std::vector<uint8_t>>;

// Makes table rows easy to write: {1, "name", nullptr, Bytes{...}}.
struct SqlArg {
    SqlValue value;
    SqlArg(std::nullptr_t) : value(nullptr) {}
    SqlArg(int v) : value(int64_t{v}) {}
    SqlArg(int64_t v) : value(v) {}
    SqlArg(const char* v) : value(std::string(v)) {}
    SqlArg(std::string v) : value(std::move(v)) {}
    SqlArg(std::vector<uint8_t> v) : value(std::move(v)) {}
};

class ServerImageBuilder {
public:
    // Creates the directory (if needed) and master.db with its tables, empty. The server
    // row starts as a Sybase 11 version text and a NULL time.
    explicit ServerImageBuilder(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }

    void SetServer(const std::string& version, std::optional<std::string> now);
    void AddLogin(int suid, const std::string& name, const std::string& password, bool saRole,
                  const std::string& salt = "NaCl");
    // Lists the database in sysdatabases, one sysusages row per fragment, and creates
    // NAME.db with its tables (unless createFile is false).
    void AddDatabase(const std::string& name, int dbid, const std::vector<int>& fragments, bool createFile = true);
    // Stores a page in NAME.db's pages table.
    void PutPage(const std::string& database, int pageno, const std::vector<uint8_t>& data);

    // A row into a table of master.db ("master") or of NAME.db.
    void Insert(const std::string& database, const std::string& table, const std::vector<SqlArg>& values);
    // Any SQL on master.db or NAME.db (to drop a table, write an odd value...).
    void Execute(const std::string& database, const std::string& sql);

    // Lower-case hex SHA-256 of salt followed by password.
    static std::string PasswordHash(const std::string& salt, const std::string& password);

private:
    std::filesystem::path File(const std::string& database) const;

    std::filesystem::path dir_;
};
