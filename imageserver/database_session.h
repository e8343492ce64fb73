// One open database of an image as the batches read it: an SQLite connection on
// NAME.db with master.db attached, and a view for every system table the batches use:
//
//   m_server(version, now)                  m_sysconfigures(comment, value)
//   m_sysdatabases(name, dbid)              m_sysusages(dbid, size)
//   m_syslogins(suid, name, salt, pwhash, sa_role)
//   d_sysobjects(id, uid, name, type)
//   d_sysindexes(id, indid, name, first, root, doampg, ioampg, minlen)
//   d_syscolumns(id, colid, name, type, length, offset, prec, scale)
//   d_sysusers(suid, uid, name)
//   d_syspartitions(state, id, partitionid, firstpage, controlpage)
//
// m_ views read master.db, d_ views the database itself. A table the file does not hold
// reads as an empty table.
#pragma once

#include "sqlite_db.h"

#include <filesystem>
#include <string>

namespace imageserver {

class DatabaseSession {
public:
    // Throws ServerFailure (kMsgImageDefect) when a file cannot be opened.
    DatabaseSession(const std::filesystem::path& image, const std::string& database);

    sqlite3* db() const { return db_.get(); }
    const std::string& database() const { return database_; }

private:
    SqliteHandle db_;
    std::string database_;
};

}  // namespace imageserver
