// The transactions of the log. Several transactions are open at once and their records
// mix on the same log pages; each begins with a beginxact record whose position is its
// xactid, may name a stored procedure (record 43), changes rows of user tables (insert,
// delete, insind) and now and then of system tables, is sprinkled with other records
// (modify, noop, inoop, alloc, sysindexes change, unknown types) and ends with an endxact
// record (committed 2, rolled back 0, or another number), or stays open at the end.
// Rows inserted by a transaction that rolls back never stay on their data page, nor do
// its deletes take effect; everything else does, open transactions included.
#pragma once

#include "config.h"
#include "database.h"
#include "truth_writer.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace mkimage {

struct Actor {
    std::string login;  // empty for a dropped login
    int16_t suid = 0;
    int16_t uid = 0;
    double weight = 1;
};

class Workload {
public:
    Workload(Database& db, const Config& config, std::vector<Actor> actors, Rng& rng, TruthWriter& truth,
             int transactionsSection);
    ~Workload();
    void Run();
    nlohmann::json Summary() const;

private:
    struct Txn;
    struct Planned {
        StepOp op;
        TableState* table;  // null: any user table
    };
    void Begin();
    void Plan(Txn& t);
    bool Step(Txn& t);
    void Change(Txn& t, const Planned& p);
    void InsertRow(Txn& t, TableState& table, bool insind, int64_t serial = 0);
    void DeleteRow(Txn& t, TableState& table, RowRef ref, bool system);
    void SystemInsert(Txn& t);
    void Noise(Txn& t);
    void End(Txn& t);
    void Checkpoint();
    LogPosition Append(LogRecord& r);
    TableState& PickUserTable();
    TableState* FindUserTable(const std::string& name);
    int64_t SerialOf(const TableDef& table, const std::vector<uint8_t>& row) const;
    nlohmann::json ChangeJson(const char* op, int type, const TableState& table, const LogPosition& at,
                              const RowChange& c, nlohmann::json values) const;

    Database& db_;
    const Config& config_;
    std::vector<Actor> actors_;
    Rng& rng_;
    TruthWriter& truth_;
    int section_;
    ServerTime now_;
    std::vector<std::unique_ptr<Txn>> active_;
    LogRecord record_;
    int64_t begun_ = 0;
    int64_t records_ = 0;
    int64_t sinceCheckpoint_ = 0;
    int64_t outcomes_[4] = {0, 0, 0, 0};
    int64_t rowChanges_ = 0;
    int64_t tempObjects_ = 0;
    std::vector<std::string> names_;
    std::vector<std::string> procs_;
    std::vector<double> tableWeights_;
    std::vector<double> actorWeights_;
    std::vector<double> templateWeights_;
};

}  // namespace mkimage
