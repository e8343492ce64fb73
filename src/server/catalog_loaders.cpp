// The catalog's queries: objects, users, partitions and the database list.
#include "server/batch.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/shared_block.h"

namespace {

constexpr std::size_t kNameLength = 30;

}  // namespace

// Rows are added to what the list already holds, so a reload needs a Clear first. When the batch
// fails the list is left untouched.
int LoadObjects(DBPROCESS* connection, cDbObjectArray& objects)
{
    // Servers without OAM pages (Microsoft, and Sybase before 480) key objects by id.
    const bool oamPages = !ServerIsMicrosoft() && SharedBlock().serverVersion >= 480;
    // Both variants select three columns before "first", so the column numbers read below fit
    // either server. The indid order matters because Add reverses it within an id, which leaves
    // the table's own entry last; the name order is lost, as Add sorts by id.
    if (!RunBatch(connection, {"select so.id, ", oamPages ? "doampg, ioampg, " : "so.id, so.id, ",
                               "first, root, user_name(uid), so.name, si.name, type, minlen, indid ",
                               "from sysobjects so, sysindexes si ", "where so.id =  si.id ",
                               "order by lower(so.name), indid "}))
        return -1;
    return ReadResult(connection, [&] {
        const int32_t id = ColumnInt4(connection, 1);
        const int32_t doampg = ColumnInt4(connection, 2);
        const int32_t first = ColumnInt4(connection, 4);
        const int32_t root = ColumnInt4(connection, 5);
        std::string owner = ColumnText(connection, 6, kNameLength);
        std::string name = ColumnText(connection, 7, kNameLength);
        const std::string type = ColumnText(connection, 9, kNameLength);
        const int16_t minlen = ColumnInt2(connection, 10);
        int16_t indid = ColumnInt2(connection, 11);
        // Folds a clustered index into the table's own entry, matching CatalogIndexId; a search
        // for index id 1 would therefore find nothing.
        if (indid <= 1)
            indid = 0;
        // An empty type becomes '\0', which IsTableEntry rejects.
        objects.Add(cDbObject(id, doampg, first, root, std::move(owner), std::move(name),
                              type.empty() ? '\0' : type[0], indid, minlen));
    });
}

int LoadUsers(DBPROCESS* connection, cSuserArray& users)
{
    // The outer join =* keeps logins that have no user in this database, and isnull gives those
    // user id 2.
    if (!RunBatch(connection, {"select l.suid, isnull(uid, 2), l.name ",
                               "from sysusers u, master.dbo.syslogins l ", "where u.suid =* l.suid ",
                               "and uid between 0 and 16383 "}))
        return -1;
    return ReadResult(connection, [&] {
        users.Add(cSuser{ColumnInt2(connection, 1), ColumnInt2(connection, 2),
                         ColumnText(connection, 3, kNameLength)});
    });
}

int LoadPartitions(DBPROCESS* connection, cPartitionArray& partitions)
{
    // The select order must match the column numbers below; Add sorts by partition id within each
    // id.
    if (!RunBatch(connection, {"select state, id, partitionid, firstpage, controlpage ",
                               "from syspartitions ", "order by id "}))
        return -1;
    return ReadResult(connection, [&] {
        partitions.Add(cPartition{ColumnInt2(connection, 1), ColumnInt4(connection, 2),
                                  ColumnInt4(connection, 3), ColumnInt4(connection, 4),
                                  ColumnInt4(connection, 5)});
    });
}

int LoadDatabases(DBPROCESS* connection, cDatabaseList& databases)
{
    if (!RunBatch(connection, {"select distinct name from master..sysdatabases "}))
        return -1;
    // A dbresults other than 1 counts as no databases (its value is not a row count).
    if (dblib::dbresults(connection) != dblib::kSucceed)
        return 0;
    // dbresults has already been called above, so only the rows remain to be read here.
    return ReadRows(connection, [&] { databases.push_back(ColumnText(connection, 1, kNameLength)); });
}
