// The views over one database of an image and its master.db.
#include "database_session.h"

#include "image_files.h"

#include <string_view>
#include <vector>

namespace imageserver {

namespace {

// Recipe for one temp view. The schema is "main" for the database's own file or "master" for the
// attached one, and the string views point at literals, so they never dangle.
struct SystemTable {
    const char* view;
    const char* schema;
    const char* table;
    std::vector<std::string_view> columns;
};

const std::vector<SystemTable>& SystemTables() {
    static const std::vector<SystemTable> tables = {
        {"m_server", "master", "server", {"version", "now"}},
        {"m_sysconfigures", "master", "sysconfigures", {"comment", "value"}},
        {"m_sysdatabases", "master", "sysdatabases", {"name", "dbid"}},
        {"m_sysusages", "master", "sysusages", {"dbid", "size"}},
        {"m_syslogins", "master", "syslogins", {"suid", "name", "salt", "pwhash", "sa_role"}},
        {"d_sysobjects", "main", "sysobjects", {"id", "uid", "name", "type"}},
        {"d_sysindexes", "main", "sysindexes", {"id", "indid", "name", "first", "root", "doampg", "ioampg", "minlen"}},
        {"d_syscolumns", "main", "syscolumns", {"id", "colid", "name", "type", "length", "offset", "prec", "scale"}},
        {"d_sysusers", "main", "sysusers", {"suid", "uid", "name"}},
        {"d_syspartitions", "main", "syspartitions", {"state", "id", "partitionid", "firstpage", "controlpage"}},
    };
    return tables;
}

// Embedded double quotes are not doubled, so pass only plain names such as the literals in
// SystemTables.
std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// A view exists even when its table does not, so a query on it finds no rows instead of failing.
// Without sysusers the result is: CREATE TEMP VIEW d_sysusers AS SELECT NULL AS "suid", NULL AS
// "uid", NULL AS "name" WHERE 0.
std::string ViewSql(sqlite3* db, const SystemTable& table) {
    std::string sql = "CREATE TEMP VIEW " + std::string(table.view) + " AS SELECT ";
    bool present = TableExists(db, table.schema, table.table);
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i) sql += ", ";
        sql += present ? Quoted(table.columns[i]) : "NULL AS " + Quoted(table.columns[i]);
    }
    if (present)
        sql += " FROM " + std::string(table.schema) + "." + Quoted(table.table);
    else
        sql += " WHERE 0";
    return sql;
}

}  // namespace

DatabaseSession::DatabaseSession(const std::filesystem::path& image, const std::string& database)
    : db_(OpenReadOnly(DatabaseFile(image, database))), database_(database) {
    // Attached files are opened with the main file's flags: read-only too.
    Statement attach(db_.get(), "ATTACH DATABASE ?1 AS master");
    // Binding the path as a parameter means a quote in it needs no escaping.
    attach.Bind(1, std::string_view((image / "master.db").string()));
    attach.Step();
    // This must follow the ATTACH, because the lookup and the m_ views refer to the schema master.
    // Temp views live in the connection's own temp schema, so they can span both files and write
    // to neither.
    for (const SystemTable& table : SystemTables()) ExecuteSql(db_.get(), ViewSql(db_.get(), table));
}

}  // namespace imageserver
