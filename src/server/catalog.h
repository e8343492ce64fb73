// The catalog: the program's picture of the current database. Tables and indexes
// (sysobjects joined with sysindexes), the server's logins with their user ids in the
// database, the partitions of partitioned tables, the databases of the server and the
// database descriptor. OpenDatabase fills it each time a database becomes current.
//
// Each list keeps a cursor, the index of the entry found last; a lookup that finds
// nothing leaves the cursor alone.
#pragma once

#include "server/column.h"
#include "server/dblib_fwd.h"
#include "base/shared_block.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One table or index: one row of the object query.
class cDbObject {
public:
    cDbObject() = default;
    cDbObject(int32_t id, int32_t doampg, int32_t firstPage, int32_t rootPage, std::string owner,
              std::string name, char type, int16_t indexId, int16_t minRowLength);
    // Copies every field, the loaded column count included, and each column description.
    cDbObject(const cDbObject&) = default;
    // The same; the columns held before are replaced by copies of the other's.
    cDbObject& operator=(const cDbObject&) = default;
    cDbObject(cDbObject&&) = default;
    cDbObject& operator=(cDbObject&&) = default;

    int32_t Key() const { return id; }
    std::size_t ColumnCount() const { return columns.size(); }
    // Empties the value text of every column description.
    void ClearColumnTexts();
    // A user table's own entry: type 'U' and index id 0 or 1.
    bool IsTableEntry() const;
    // True for an empty range; else when the name's first character, compared without
    // regard to case, lies between the range's first and third characters ("a-z").
    bool NameInRange(std::string_view range) const;

    int32_t id = 0;
    int32_t doampg = 0;        // sysindexes.doampg; the id where the server has no OAM pages
    int32_t firstPage = 0;     // sysindexes.first
    int32_t rootPage = 0;      // sysindexes.root
    std::string owner;         // user_name(uid)
    std::string name;          // sysobjects.name
    uint8_t loadedColumnCount = 0;  // column descriptions put in by the column loader
    bool columnsRefused = false;    // the loader refused the catalog's column descriptions
    cColumnArray columns;      // empty when the entry is made
    char type = 0;             // first character of sysobjects.type ('U' user table)
    int16_t indexId = 0;       // 0 the table's own entry (heap or clustered), 2+ non-clustered
    int16_t minRowLength = 0;  // sysindexes.minlen
};

// The allocation-page entry: pages with object id 99 find a name like any other page.
cDbObject AllocationPageEntry();

// Tables and indexes in ascending id. A new entry goes in front of the entries with its
// id; as the object query gives one table's rows in ascending index id, one id's entries
// end up in descending index id with the table's own entry last. Entries keep their
// address while they are in the list.
// The catalog keeps a clustered index (sysindexes indid 1) under index id 0, with the
// table's own entry: a page whose indid is 1 belongs to that entry.
inline int CatalogIndexId(uint8_t indid)
{
    return indid <= 1 ? 0 : indid;
}

class cDbObjectArray {
public:
    cDbObjectArray() = default;
    // A copy holds copies of the entries, in the same order (Add would put entries of
    // one id in the other order).
    cDbObjectArray(const cDbObjectArray& other);
    cDbObjectArray& operator=(const cDbObjectArray& other);
    cDbObjectArray(cDbObjectArray&&) noexcept = default;
    cDbObjectArray& operator=(cDbObjectArray&&) noexcept = default;

    // Sorted insert; the entry added.
    cDbObject& Add(cDbObject entry);
    void Clear();

    // "owner.name" or "name": the first entry in list order with that name (and owner,
    // when given) and index id 0 or 1. Case-sensitive.
    cDbObject* FindByName(std::string_view text);
    // The first entry of the id (its highest index id) for indexId -1; else the entry of
    // the id with that index id.
    cDbObject* FindById(int32_t id, int indexId = -1);
    // -1: the first entry; else the first entry whose doampg equals the value.
    cDbObject* FindByOamPage(int32_t value);
    // -1: the first entry; else the first entry whose doampg equals the value and that
    // is a table entry, or whose next entry has the same name and is one (that next entry).
    cDbObject* FindTableByOamPage(int32_t value);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    cDbObject& operator[](std::size_t i) { return *entries_[i]; }
    const cDbObject& operator[](std::size_t i) const { return *entries_[i]; }

    int cursor = 0;  // index of the entry found last

private:
    cDbObject* Found(std::size_t index);
    std::size_t FirstOfId(int32_t id) const;

    std::vector<std::unique_ptr<cDbObject>> entries_;
};

// One row of the user query: a login with its user id in the current database.
struct cSuser {
    int16_t suid = 0;
    int16_t uid = 0;
    std::string name;  // at most 30 characters
};

inline constexpr long kAnyUserSuid = -5;

// The logins in query order.
class cSuserArray {
public:
    void Add(cSuser user) { users_.push_back(std::move(user)); }
    void Clear() { users_.clear(); }

    // The first entry with that name (case-sensitive).
    cSuser* FindUserByName(std::string_view name);
    // -5: the first entry; else the first entry whose suid, widened with its sign, equals it.
    cSuser* FindUserBySuid(long suid);
    // -5 "Any_User", -2 "public", -1 "guest"; else the login's name; for a suid that no
    // login has, "Dropped_User(%ld)" in a buffer that the next such call overwrites.
    const char* UserName(long suid);

    std::size_t size() const { return users_.size(); }
    bool empty() const { return users_.empty(); }
    cSuser& operator[](std::size_t i) { return users_[i]; }
    const cSuser& operator[](std::size_t i) const { return users_[i]; }
    auto begin() const { return users_.begin(); }
    auto end() const { return users_.end(); }

private:
    std::vector<cSuser> users_;
    char droppedUser_[40] = {};
};

// One row of the partition query.
struct cPartition {
    int16_t state = 0;
    int32_t id = 0;
    int32_t partitionId = 0;
    int32_t firstPage = 0;
    int32_t controlPage = 0;
};

// Partitions by id and, within an id, by partition id, both ascending; an entry equal in
// both goes in front of the one already there.
class cPartitionArray {
public:
    void Add(cPartition partition);
    void Clear() { partitions_.clear(); cursor = -1; }

    // The first entry of the id, which becomes the cursor; null when there is none.
    cPartition* FirstPartition(int32_t id);
    // The entry after the cursor, which advances; past the end the cursor becomes 0 and
    // the result is null. The entry may belong to another id: callers compare.
    cPartition* NextPartition();

    std::size_t size() const { return partitions_.size(); }
    bool empty() const { return partitions_.empty(); }
    const cPartition& operator[](std::size_t i) const { return partitions_[i]; }

    int cursor = -1;

private:
    std::vector<cPartition> partitions_;
};

// The databases of the server, in the order the server returns them.
using cDatabaseList = std::vector<std::string>;

// The current database's name (set at connection) and its number of pages (the size
// read at connection, replaced by a dump file's page count when one is opened).
struct cDatabaseDescriptor {
    FixedText<30> name;
    int32_t pages = 0;
    int32_t databasePages = 0;  // the size the server gave; a dump file never replaces it
};

// The program-wide catalog lists.
cDbObjectArray& DbObjects();
cSuserArray& Susers();
cPartitionArray& Partitions();
cDatabaseList& DatabaseList();
cDatabaseDescriptor& DatabaseDescriptor();

// The loaders: -1 when the batch cannot be executed, 0 (or the result of dbresults)
// when no result set comes, else the row count (dbcount).
int LoadObjects(DBPROCESS* connection, cDbObjectArray& objects);
int LoadUsers(DBPROCESS* connection, cSuserArray& users);
int LoadPartitions(DBPROCESS* connection, cPartitionArray& partitions);
int LoadDatabases(DBPROCESS* connection, cDatabaseList& databases);
