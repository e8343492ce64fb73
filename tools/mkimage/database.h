// One database of the image being built: its space, its log chain, the pages of its system
// and user tables, their OAM, index and text pages, and, when it is done, its catalog in
// the SQLite file (sysobjects, sysindexes, syscolumns, sysusers, syspartitions) and in the
// system tables' own pages.
#pragma once

#include "config.h"
#include "dump_writer.h"
#include "image_file.h"
#include "log_chain.h"
#include "log_records.h"
#include "space_map.h"
#include "table_store.h"
#include "truth_writer.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace mkimage {

struct UserRow {
    int16_t suid;
    int16_t uid;
    std::string name;
};

struct TableState {
    std::unique_ptr<TableStore> store;
    int32_t recordKey = 0;  // what the log's row records carry: doampg, or the id without OAM pages
    int32_t dataOam = 0;
    int32_t textOam = 0;
    std::vector<int32_t> indexPages;  // per index of the table
    std::vector<int32_t> indexOams;
    int64_t serial = 0;               // last value of the table's Serial column
    bool system = false;
    const TableDef& def() const { return store->table(); }
};

class Database {
public:
    // `main`: the database the ground truth describes (page lists, final rows).
    Database(const Config& config, const ServerKind& server, std::string name, std::vector<TableDef> userTables,
             std::vector<UserRow> users, ImageFile& file, TruthWriter& truth, DumpWriter* dump, bool main);

    const Config& config() const { return config_; }
    const ServerKind& server() const { return server_; }
    ByteOrder order() const { return order_; }
    const RecordEncoder& encoder() const { return encoder_; }
    Clock& clock() { return clock_; }
    LogChain& log() { return *log_; }
    std::vector<TableState>& tables() { return tables_; }
    size_t firstUserTable() const { return firstUser_; }
    TableState* Find(int32_t id);

    // Rows present before the log starts (no log records).
    void LoadInitialRows(Rng& rng, int rowsPerTable, const ValueContext& base);
    // A new row of the table; its Serial column takes the next value, or `serial` when given.
    std::vector<Value> DrawRow(TableState& t, Rng& rng, ValueContext ctx, int64_t serial = 0);

    // Writes everything that is still open; returns the database size in pages.
    int32_t Finish();
    nlohmann::json CatalogTruth() const;
    // Page lists by kind (sections of the ground truth) and the final data rows.
    std::vector<TruthWriter::Node> PageListNodes() const;
    int dataRowsSection() const { return dataRows_; }
    int32_t ImageLogFirstPage() const { return imageLogFirst_; }

private:
    void OnPage(const PageImage& page, PageKind kind);
    void OnLogPage(const PageImage& page, int chainIndex, bool final);
    void OnFinalRows(const TableDef& t, const PageImage& page, int partition,
                     const std::vector<std::pair<int, const std::vector<Value>*>>& rows);
    TableState& AddTable(const TableDef& def, bool system);
    void InsertStatic(TableState& t, std::vector<Value> values);
    void WriteSystemRows();
    void WriteIndexRows();
    void WriteIndexPages(TableState& t);
    void WriteOamPage(int32_t page, int32_t objid, int indid);

    struct IndexRow {
        int32_t id;
        int indid;
        std::string name;
        int32_t first, root, doampg, ioampg;
        int minlen;
    };
    std::vector<IndexRow> IndexRows() const;
    struct PartitionEntry {
        int32_t id, partition, first, control;
    };

    const Config& config_;
    ServerKind server_;
    ByteOrder order_;
    std::string name_;
    std::vector<UserRow> users_;
    ImageFile& file_;
    TruthWriter& truth_;
    DumpWriter* dump_;
    bool main_;
    RecordEncoder encoder_;
    Clock clock_;
    SpaceMap space_;
    std::unique_ptr<LogChain> log_;
    int32_t logOam_ = 0;
    int32_t imageLogFirst_ = 0;
    std::vector<TableState> tables_;
    size_t firstUser_ = 0;
    std::vector<int> pageSections_;  // by PageKind
    int dataRows_ = -1;
    PageImage lastLog_;
    TableDef logDef_;
    std::vector<IndexRow> indexRows_;
    std::vector<PartitionEntry> partitionRows_;
};

}  // namespace mkimage
