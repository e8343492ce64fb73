/*
 * Writes a log of interleaved transactions and, when truth output is enabled, a JSON account of
 * each one. Run keeps a list of active transactions and on every pass either begins one or moves a
 * random one ahead by a single step, so their records mix in the log. Begin draws a transaction's
 * outcome and plan in advance, Step works the plan off, and End closes it and writes its account.
 * All methods share one clock, one random generator and one record buffer, so a record must be
 * appended before the next is encoded, and an added or moved draw changes everything that follows
 * it.
 */
#include "workload.h"

#include "truth_format.h"

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>

namespace mkimage {

namespace {
// The values index both name tables below and outcomes_, and follow the order of the weights in
// Begin; all four must change together.
enum Outcome { kCommitted = 0, kRolledBack = 1, kOpen = 2, kUnrecognized = 3 };
const char* const kOutcomeNames[] = {"committed", "rolled back", "open", "unrecognized"};
const char* const kStatusLetters[] = {"C", "R", "B", "X"};
// Neither 2 nor 0 may appear here, as Begin gives those codes to committed and rolled back
// transactions.
const int kUnrecognizedCodes[] = {1, 3, 4, 7, 99, 255};
// Counted in records but tested only between steps, so the gap can run over: at 179 records, a
// step that writes three brings the checkpoint after 182.
constexpr int kCheckpointEvery = 180;
}  // namespace

// State of one transaction from Begin to End. The outcome is settled before the first change
// because it decides how rows are stored and which kinds of change may occur.
struct Workload::Txn {
    const Actor* actor = nullptr;
    int16_t spid = 0;
    LogPosition begin;
    std::string beginName;
    std::string proc;
    bool procPending = false;
    bool lengthByte = false;
    uint16_t nameFlags = 0;
    int tail = 0;
    Outcome outcome = kCommitted;
    int code = 2;
    ServerTime start;
    std::deque<Planned> plan;  // the row changes still to come
    std::map<const TableState*, int64_t> inserts;  // rows inserted so far, by table
    std::map<std::string, int64_t> keys;           // the key of the row inserted last, by table
    nlohmann::json changes;        // arrays once the first change is in (ground truth only)
    nlohmann::json systemChanges;
    nlohmann::json procRecord;
    // Counts the page allocation and text records that accompany inserts as well as those written
    // by Noise.
    int noise = 0;
    std::vector<std::pair<TableState*, RowRef>> inserted;  // delete candidates once committed
    std::vector<std::pair<TableState*, RowRef>> systemRows;
};

// Checks the templates before anything is logged: a step that inserts, deletes or updates must
// name a user table, or the constructor throws. Change relies on this when it dereferences the
// planned table.
Workload::Workload(Database& db, const Config& config, std::vector<Actor> actors, Rng& rng, TruthWriter& truth,
                   int transactionsSection)
    : db_(db), config_(config), actors_(std::move(actors)), rng_(rng), truth_(truth), section_(transactionsSection) {
    now_ = *ParseServerTime(config_.start);
    names_ = config_.transactionNames;
    if (names_.empty())
        names_ = {"$user_transaction", "$user_transaction", "$user_transaction", "$ins", "$del", "$upd", "",
                  "payroll", "nightly_batch", "import_orders", "fix_prices"};
    // Entry 0 belongs to the first user table, not to table 0, which is why PickUserTable adds
    // firstUserTable() to the drawn index.
    for (size_t i = db_.firstUserTable(); i < db_.tables().size(); ++i) tableWeights_.push_back(db_.tables()[i].def().weight);
    for (const Actor& a : actors_) actorWeights_.push_back(a.weight);
    for (const TransactionTemplate& tpl : config_.templates) {
        templateWeights_.push_back(tpl.weight);
        for (const TemplateStep& step : tpl.steps)
            if (step.op != StepOp::Any && step.op != StepOp::System && !FindUserTable(step.table))
                throw std::invalid_argument("transaction " + tpl.name + " names no table " + step.table);
    }
    procs_ = config_.procNames;
    if (procs_.empty()) procs_ = {"sp_add_item", "sp_archive", "sp_fix_totals", "post_ledger"};
}

// Defined here because destroying the list of active transactions needs the complete Txn type.
Workload::~Workload() = default;

// Moves the clock after the record was encoded, so a time inside the record is the one before this
// step. Begin and End, whose records carry the clock as moved by their own step, do the same work
// by hand and must keep both counters going.
LogPosition Workload::Append(LogRecord& r) {
    now_.AddTicks(rng_.Range(0, config_.maxTickStep));
    ++records_;
    ++sinceCheckpoint_;
    return db_.log().Append(r);
}

void Workload::Checkpoint() {
    db_.encoder().Checkpoint(record_, now_);
    Append(record_);
    // Reset after Append, which has just counted the checkpoint itself.
    sinceCheckpoint_ = 0;
}

// Searches user tables only, so a template that names a system table is refused like an unknown
// one. Plans keep the returned address, so the table list must stay in place during a run.
TableState* Workload::FindUserTable(const std::string& name) {
    for (size_t i = db_.firstUserTable(); i < db_.tables().size(); ++i)
        if (db_.tables()[i].def().name == name) return &db_.tables()[i];
    return nullptr;
}

TableState& Workload::PickUserTable() {
    return db_.tables()[db_.firstUserTable() + rng_.Weighted(tableWeights_)];
}

void Workload::Run() {
    Checkpoint();
    auto wantMore = [&] {
        // Without user tables or actors there is nothing to draw from, and the log holds just the
        // first checkpoint.
        if (db_.tables().size() == db_.firstUserTable() || actors_.empty()) return false;
        // A positive page goal replaces the transaction count. It only stops new transactions;
        // those already active still run to their end, so the log may grow past the goal.
        return config_.logPages > 0 ? db_.log().PageCount() < config_.logPages : begun_ < config_.transactions;
    };
    for (;;) {
        bool more = wantMore();
        if (!more && active_.empty()) break;
        // With nothing active a transaction begins without a chance draw. Otherwise, below the
        // concurrency limit, about one pass in three begins another, which lets the number of
        // active ones build up gradually.
        if (more && static_cast<int>(active_.size()) < config_.concurrency && (active_.empty() || rng_.Chance(0.35))) {
            Begin();
        } else {
            size_t i = rng_.Below(active_.size());
            // Step returns false once the transaction has ended, and erasing the entry destroys
            // it. The others keep their order, on which later index draws depend.
            if (!Step(*active_[i])) active_.erase(active_.begin() + static_cast<long>(i));
        }
        if (sinceCheckpoint_ >= kCheckpointEvery) Checkpoint();
    }
}

// Draws everything that is fixed for the transaction, then writes its begin record. The changes
// themselves are drawn later, step by step, against the tables as they are by then.
void Workload::Begin() {
    ++begun_;
    auto t = std::make_unique<Txn>();
    t->actor = &actors_[rng_.Weighted(actorWeights_)];
    t->spid = static_cast<int16_t>(rng_.Range(8, 64));
    t->outcome = static_cast<Outcome>(
        rng_.Weighted({config_.committed, config_.rolledBack, config_.open, config_.unrecognized}));
    // An open transaction also draws a code from the list, but End writes no record for it and
    // reports the code as null.
    t->code = t->outcome == kCommitted ? 2 : t->outcome == kRolledBack ? 0
                                                                       : kUnrecognizedCodes[rng_.Below(6)];
    // The draws keep one order for runs without templates, so that a seed gives the images
    // it gave before.
    const TransactionTemplate* tpl =
        config_.templates.empty() ? nullptr : &config_.templates[rng_.Weighted(templateWeights_)];
    t->beginName = tpl ? tpl->name : rng_.Pick(names_);
    if (config_.longNames && rng_.Chance(0.2)) {
        // The limit is drawn anew on each pass, yet the loop cannot stop below 68 bytes. Such a
        // name is too long for the length byte form, so it tests the computed one.
        t->beginName = "long_transaction_name_";
        while (t->beginName.size() < static_cast<size_t>(rng_.Range(68, 90))) t->beginName += "x";
    }
    if (tpl ? !tpl->proc.empty() && rng_.Chance(tpl->procChance) : rng_.Chance(config_.procChance)) {
        t->proc = tpl ? tpl->proc : rng_.Pick(procs_);
        if (config_.longNames && rng_.Chance(0.3)) t->proc += "_with_a_name_past_thirty_bytes";
        t->procPending = true;
    }
    // 67 bytes is the longest name that may take the length byte form; a longer one is computed
    // whatever the configuration asks for.
    bool fits = t->beginName.size() <= 67;
    t->lengthByte = fits && (config_.nameForm == NameForm::LengthByte ||
                             (config_.nameForm == NameForm::Mixed && rng_.Chance(0.5)));
    if (!tpl) {
        // Only the number of changes is fixed here; their kind and table are drawn in Change.
        for (int64_t n = rng_.Range(config_.rowsMin, config_.rowsMax); n > 0; --n) t->plan.push_back({StepOp::Any, nullptr});
    } else {
        for (const TemplateStep& step : tpl->steps) {
            TableState* table = step.table.empty() ? nullptr : FindUserTable(step.table);
            for (int64_t n = rng_.Range(step.min, step.max); n > 0; --n) t->plan.push_back({step.op, table});
        }
        // Adding one to the size allows the place after the last step too: with three planned
        // steps the index is 0 to 3. Plans without a template draw this chance for each change
        // instead.
        if (rng_.Chance(config_.systemChance))
            t->plan.insert(t->plan.begin() + static_cast<long>(rng_.Below(t->plan.size() + 1)), {StepOp::System, nullptr});
    }

    BeginFields f;
    f.suid = t->actor->suid;
    f.uid = t->actor->uid;
    f.spid = t->spid;
    f.name = t->beginName;
    f.lengthByte = t->lengthByte;
    static const uint16_t kOtherFlags[] = {0x0001, 0x0010, 0x0100, 0x8000};
    f.otherFlags = rng_.Chance(0.25) ? kOtherFlags[rng_.Below(4)] : 0;
    static const int kTails[] = {0, 0, 0, 2, 4, 6};
    f.tail = kTails[rng_.Below(6)];
    f.adjustment = config_.NameAdjustment();
    // Works out the flags for the truth. Bit 0x0004 marks the length byte form and is cleared from
    // the other flags first: 0x0010 with a length byte gives 0x0014.
    t->nameFlags = static_cast<uint16_t>((f.otherFlags & ~0x0004u) | (f.lengthByte ? 0x0004u : 0u));
    t->tail = f.tail;
    // The start time is the clock after this record's own step.
    now_.AddTicks(rng_.Range(0, config_.maxTickStep));
    f.start = now_;
    db_.encoder().Begin(record_, f);
    t->start = now_;
    ++records_;
    ++sinceCheckpoint_;
    // This position identifies the transaction: later records of it carry this page and slot, and
    // the truth reports them as its xactid.
    t->begin = db_.log().Append(record_);
    active_.push_back(std::move(t));
}

// Does one unit of work in a fixed order: the procedure record, the planned changes, the removal
// of work table rows, then the end. Returning after each unit is what lets other transactions
// write in between. False means the transaction is finished and must not be stepped again.
bool Workload::Step(Txn& t) {
    if (t.procPending) {
        t.procPending = false;
        db_.encoder().ProcBegin(record_, t.begin.page, t.begin.slot, t.proc);
        LogPosition at = Append(record_);
        t.procRecord = {{"page", at.page}, {"slot", at.slot}};
        return true;
    }
    if (!t.plan.empty()) {
        // Copied before the pop, which destroys the queue's element.
        Planned p = t.plan.front();
        t.plan.pop_front();
        Change(t, p);
        if (rng_.Chance(config_.noiseChance)) Noise(t);
        return true;
    }
    // Takes the rows from the back, so the syscolumns row goes before its sysobjects row. A rolled
    // back transaction has none here, since SystemInsert lists only stored rows. Release answers
    // the Keep made there and comes after the delete, which still needs the row.
    if (!t.systemRows.empty()) {
        auto [table, ref] = t.systemRows.back();
        t.systemRows.pop_back();
        DeleteRow(t, *table, ref, true);
        table->store->Release(ref);
        return true;
    }
    End(t);
    return false;
}

// Builds the truth entry for one row change. The position must be that of the row's own record,
// not of an allocation or text record written around it.
nlohmann::json Workload::ChangeJson(const char* op, int type, const TableState& table, const LogPosition& at,
                                    const RowChange& c, nlohmann::json values) const {
    return {{"op", op},
            {"record_type", type},
            {"table", table.def().name},
            {"table_hex", Hex(table.def().name)},
            {"owner", table.def().owner},
            {"table_id", table.def().id},
            {"record_key", table.recordKey},
            {"log_page", at.page},
            {"log_slot", at.slot},
            {"data_page", c.page},
            {"data_slot", c.slot},
            {"old_timestamp", c.oldTs},
            {"new_timestamp", c.newTs},
            {"row_length", c.row.size()},
            {"values", std::move(values)}};
}

// Carries out one planned change. A delete or update that finds no candidate row writes nothing,
// so a transaction may log fewer changes than its plan holds.
void Workload::Change(Txn& t, const Planned& p) {
    // Rolled back transactions log plain inserts only; for them the insind chance of an Insert
    // step is not even drawn.
    const bool mayInsind = t.outcome != kRolledBack;
    RowRef ref;
    switch (p.op) {
    case StepOp::System:
        SystemInsert(t);
        return;
    case StepOp::Insert:
        InsertRow(t, *p.table, mayInsind && rng_.Chance(config_.insindChance));
        return;
    case StepOp::Delete:
        if (p.table->store->TakeCandidate(rng_, ref)) DeleteRow(t, *p.table, ref, false);
        return;
    case StepOp::Update:
        // The servers log a changed row as its delete and the insert of its new image.
        if (p.table->store->TakeCandidate(rng_, ref)) {
            // Read before the delete, while the row image is still there. Passing the key on lets
            // the new image keep the identity of the old row.
            const int64_t key = SerialOf(p.table->def(), p.table->store->RowImage(ref));
            DeleteRow(t, *p.table, ref, false);
            InsertRow(t, *p.table, false, key);
        }
        return;
    case StepOp::Any: break;
    }
    // The chance is drawn before the table is looked up, so the draw is made whether or not the
    // database has sysobjects.
    if (rng_.Chance(config_.systemChance) && db_.Find(systable::kSysObjects)) {
        SystemInsert(t);
        return;
    }
    TableState& table = PickUserTable();
    // One draw decides between three bands. With a delete chance of 0.3 and an insind chance of
    // 0.1, 0.2 deletes, 0.35 inserts as insind and 0.7 inserts plainly. If 0.2 finds no candidate
    // it inserts instead, and being below 0.4 it does so as insind where that is allowed.
    double r = rng_.Unit();
    if (r < config_.deleteChance && table.store->TakeCandidate(rng_, ref)) {
        DeleteRow(t, table, ref, false);
    } else {
        InsertRow(t, table, r < config_.deleteChance + config_.insindChance && mayInsind);
    }
}

// Reads the key from the raw row in the server's byte order; the cast to 32 bits signed keeps
// negative keys negative. Only a fixed four-byte Serial column counts, and 0 stands for a table
// without one.
int64_t Workload::SerialOf(const TableDef& table, const std::vector<uint8_t>& row) const {
    for (const ColumnDef& c : table.columns)
        if (c.hint == ValueHint::Serial && !c.variable && c.length == 4)
            return static_cast<int32_t>(Get32(row.data() + c.offset, db_.order()));
    return 0;
}

// Draws a row, stores it and logs it: first the page allocation if one was needed, then the row,
// then one record for each text. Values must be turned into JSON and text bodies copied before the
// store takes the values over.
void Workload::InsertRow(Txn& t, TableState& table, bool insind, int64_t serial) {
    ValueContext ctx;
    ctx.now = now_;
    ctx.keyRange = 200;
    // Counted up before use, so the first row the transaction inserts into a table has line number
    // 1.
    ctx.lineNumber = ++t.inserts[&table];
    ctx.ownKeys = &t.keys;
    std::vector<Value> values = db_.DrawRow(table, rng_, ctx, serial);
    // Noted only after the draw, so while a row is drawn ownKeys shows the keys of earlier rows
    // and not its own.
    for (size_t i = 0; i < values.size(); ++i)
        if (table.def().columns[i].hint == ValueHint::Serial) t.keys[table.def().name] = values[i].i;
    std::vector<int32_t> texts = table.store->StoreTexts(values);
    nlohmann::json truthValues = truth_.enabled() ? ValuesJson(table.def(), values) : nlohmann::json();
    // Collects the first 32 bytes of each non-null text in column order. The loop over texts below
    // pairs page k with body k, so both lists must have the same length and order.
    std::vector<std::string> textBodies;
    if (!texts.empty())
        for (size_t i = 0; i < values.size(); ++i)
            if (table.def().columns[i].IsText() && !values[i].null) textBodies.push_back(values[i].bytes.substr(0, 32));
    // Changes of a rolled back transaction are logged like others, but the store is told not to
    // keep them.
    const bool stored = t.outcome != kRolledBack;
    const int partition = static_cast<int>(rng_.Below(static_cast<uint64_t>(table.store->Partitions())));
    RowChange c = table.store->Insert(std::move(values), stored, partition);
    if (c.allocatedPage) {
        db_.encoder().Alloc(record_, t.begin.page, t.begin.slot, c.allocatedPage, table.def().id, c.oldTs,
                            table.dataOam);
        Append(record_);
        ++t.noise;
    }
    RowChangeFields f{table.recordKey, c.page, c.slot, c.oldTs, c.newTs};
    // An insind record gets the row's position and timestamps but no row bytes.
    if (insind) db_.encoder().Insind(record_, t.begin.page, t.begin.slot, f);
    else db_.encoder().RowChange(record_, rectype::kInsert, t.begin.page, t.begin.slot, f, c.row.data(),
                                 static_cast<int>(c.row.size()));
    LogPosition at = Append(record_);
    ++rowChanges_;
    for (size_t k = 0; k < texts.size(); ++k) {
        db_.encoder().TextInsert(record_, t.begin.page, t.begin.slot, table.textOam ? table.textOam : table.def().id,
                                 texts[k], textBodies[k]);
        Append(record_);
        ++t.noise;
    }
    if (truth_.enabled())
        (table.system ? t.systemChanges : t.changes)
            .push_back(ChangeJson(insind ? "insind" : "insert", insind ? rectype::kInsind : rectype::kInsert, table, at,
                                  c, std::move(truthValues)));
    // Held back until End, so that no transaction picks a row whose insert is still unfinished.
    // Insind rows are left out and never become candidates this way.
    if (stored && !insind) t.inserted.push_back({&table, {c.page, c.slot}});
}

// Logs the removal of a row with its full image. The caller says whether it belongs to the system
// changes.
void Workload::DeleteRow(Txn& t, TableState& table, RowRef ref, bool system) {
    nlohmann::json truthValues;
    // The values are read before the delete, after which the reference no longer stands for a live
    // row. If the store has none, the truth shows null.
    if (truth_.enabled())
        if (const std::vector<Value>* v = table.store->ValuesOf(ref)) truthValues = ValuesJson(table.def(), *v);
    RowChange c = table.store->Delete(ref, t.outcome != kRolledBack);
    RowChangeFields f{table.recordKey, c.page, c.slot, c.oldTs, c.newTs};
    db_.encoder().RowChange(record_, rectype::kDelete, t.begin.page, t.begin.slot, f, c.row.data(),
                            static_cast<int>(c.row.size()));
    LogPosition at = Append(record_);
    ++rowChanges_;
    if (truth_.enabled())
        (system ? t.systemChanges : t.changes).push_back(ChangeJson("delete", rectype::kDelete, table, at, c, std::move(truthValues)));
}

// Needs both sysobjects and syscolumns, as the lookups are used unchecked. Each call writes two
// inserts; the matching deletes come from Step after the plan is done.
void Workload::SystemInsert(Txn& t) {
    // A work table made and dropped inside the transaction: its sysobjects and syscolumns
    // rows come and go.
    TableState& objects = *db_.Find(systable::kSysObjects);
    TableState& columns = *db_.Find(systable::kSysColumns);
    // The counter makes ids and names unique across the run: the first table is work_1 with id
    // 1900000001. An int32_t leaves room for about 247 million of them.
    const int32_t id = 1900000000 + static_cast<int32_t>(++tempObjects_);
    const bool stored = t.outcome != kRolledBack;
    auto insert = [&](TableState& table, std::vector<Value> values) {
        nlohmann::json truthValues = truth_.enabled() ? ValuesJson(table.def(), values) : nlohmann::json();
        RowChange c = table.store->Insert(std::move(values), stored, 0);
        RowChangeFields f{table.recordKey, c.page, c.slot, c.oldTs, c.newTs};
        db_.encoder().RowChange(record_, rectype::kInsert, t.begin.page, t.begin.slot, f, c.row.data(),
                                static_cast<int>(c.row.size()));
        LogPosition at = Append(record_);
        if (truth_.enabled())
            t.systemChanges.push_back(ChangeJson("insert", rectype::kInsert, table, at, c, std::move(truthValues)));
        // Keep marks the row as still needed until Step has deleted it, and only rows listed here
        // get that delete.
        if (stored) {
            table.store->Keep({c.page, c.slot});
            t.systemRows.push_back({&table, {c.page, c.slot}});
        }
    };
    using V = Value;
    std::string name = "work_" + std::to_string(tempObjects_);
    insert(objects, {V::Number(id), V::Number(t.actor->uid), V::Text("U "), V::Time(now_), V::Text(name)});
    insert(columns, {V::Number(id), V::Number(1), V::Number(dtype::kInt), V::Number(4), V::Number(2), V::Number(0),
                     V::Number(0), V::Text("n")});
}

// Writes exactly one record that changes no row contents. The truth gives only the number of such
// records, so a reader of the log has to pass over them.
void Workload::Noise(Txn& t) {
    ++t.noise;
    // The weights follow the case labels, the sixth being the default. They add up to 10 with
    // unknown records, making a modify 3 in 10, and to 9 without them.
    std::vector<double> w = {3, 2, 2, 1, 1, config_.unknownRecords ? 1.0 : 0.0};
    switch (rng_.Weighted(w)) {
    case 0: {  // modify of a row, which stays as it is
        TableState& table = PickUserTable();
        RowRef ref;
        // Peeks rather than takes, so the row stays available for a later delete. With no
        // candidate a no-op record is written, because the Append at the end needs a freshly
        // encoded record.
        if (table.store->PeekCandidate(rng_, ref)) {
            RowChange c = table.store->Touch(ref);
            RowChangeFields f{table.recordKey, c.page, c.slot, c.oldTs, c.newTs};
            db_.encoder().RowChange(record_, rectype::kModify, t.begin.page, t.begin.slot, f, c.row.data(),
                                    static_cast<int>(c.row.size()));
        } else {
            db_.encoder().Noop(record_, t.begin.page, t.begin.slot);
        }
        break;
    }
    case 1: db_.encoder().Noop(record_, t.begin.page, t.begin.slot); break;
    case 2: {
        TableState& table = PickUserTable();
        int32_t page = table.indexPages.empty() ? table.store->FirstPage() : table.indexPages[0];
        db_.encoder().Inoop(record_, t.begin.page, t.begin.slot, table.recordKey, page);
        break;
    }
    case 3: {
        TableState& table = PickUserTable();
        db_.encoder().Sysindexes(record_, t.begin.page, t.begin.slot, table.def().id, table.store->FirstPage(),
                                 table.store->LastPage());
        break;
    }
    case 4: {
        TableState& table = PickUserTable();
        // Names a page the table already has, with the current timestamp; nothing is really
        // allocated.
        db_.encoder().Alloc(record_, t.begin.page, t.begin.slot, table.store->LastPage(), table.def().id,
                            db_.clock().ts, table.dataOam);
        break;
    }
    default: {
        uint8_t body[32];
        // The upper limit must not exceed the size of body.
        int n = static_cast<int>(rng_.Range(4, 32));
        for (int i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(rng_.Below(256));
        db_.encoder().Unknown(record_, t.begin.page, t.begin.slot, static_cast<int>(rng_.Range(57, 255)), body, n);
    }
    }
    Append(record_);
}

// Settles the outcome, writes the end record if there is one and hands the account to the truth
// writer. The change lists are moved out, so it can run only once for a transaction.
void Workload::End(Txn& t) {
    ++outcomes_[t.outcome];
    LogPosition at;
    // An open transaction leaves no trace of its end: no record, no clock step, and null for the
    // end time and end record in the truth.
    if (t.outcome != kOpen) {
        now_.AddTicks(rng_.Range(0, config_.maxTickStep));
        db_.encoder().End(record_, t.begin.page, t.begin.slot, now_, t.code);
        ++records_;
        ++sinceCheckpoint_;
        at = db_.log().Append(record_);
    }
    // Rows of an unrecognized outcome count as present, like committed ones. This must stay ahead
    // of the return below, or the log would differ depending on whether truth is written.
    if (t.outcome == kCommitted || t.outcome == kUnrecognized)
        for (auto& [table, ref] : t.inserted) table->store->AddCandidate(ref);
    if (!truth_.enabled()) return;
    nlohmann::json endJson, endRecord;
    if (t.outcome != kOpen) {
        endJson = TimeJson(now_);
        endRecord = {{"page", at.page}, {"slot", at.slot}};
    }
    // The name a reader should show: the begin name cut to 67 bytes, or the procedure cut to 30
    // behind a prefix. sp_archive with the long suffix has 40 characters and becomes
    // sp:sp_archive_with_a_name_past_th.
    std::string name = t.beginName.substr(0, 67);
    if (!t.proc.empty()) name = "sp:" + t.proc.substr(0, 30);
    nlohmann::json j = {{"xactid", {{"page", t.begin.page}, {"row", t.begin.slot}}},
                        {"login", t.actor->login.empty() ? nlohmann::json() : nlohmann::json(t.actor->login)},
                        {"suid", t.actor->suid},
                        {"uid", t.actor->uid},
                        {"spid", t.spid},
                        {"begin_name", t.beginName},
                        {"name_form", t.lengthByte ? "length byte" : "computed"},
                        {"name_flags", t.nameFlags},
                        {"tail_length", t.tail},
                        {"proc", t.proc.empty() ? nlohmann::json() : nlohmann::json(t.proc)},
                        {"name", name},
                        {"name_hex", Hex(name)},
                        {"login_hex", t.actor->login.empty() ? nlohmann::json() : nlohmann::json(Hex(t.actor->login))},
                        {"start", TimeJson(t.start)},
                        {"end", endJson},
                        {"outcome", kOutcomeNames[t.outcome]},
                        {"outcome_code", t.outcome == kOpen ? nlohmann::json() : nlohmann::json(t.code)},
                        {"status", kStatusLetters[t.outcome]},
                        {"begin_record", {{"page", t.begin.page}, {"slot", t.begin.slot}}},
                        {"proc_record", t.procRecord},
                        {"end_record", endRecord},
                        {"noise_records", t.noise},
                        {"changes", t.changes.is_null() ? nlohmann::json::array() : std::move(t.changes)},
                        {"system_changes", t.systemChanges.is_null() ? nlohmann::json::array() : std::move(t.systemChanges)}};
    truth_.Append(section_, j);
}

// Transactions are counted when they begin and outcomes when they end, so the four outcomes add up
// to the total only after Run has returned. The record count includes checkpoints.
nlohmann::json Workload::Summary() const {
    return {{"transactions", begun_},
            {"committed", outcomes_[kCommitted]},
            {"rolled_back", outcomes_[kRolledBack]},
            {"open", outcomes_[kOpen]},
            {"unrecognized", outcomes_[kUnrecognized]},
            {"row_changes", rowChanges_},
            {"log_records", records_},
            {"log_pages", db_.log().PageCount()}};
}

}  // namespace mkimage
