/*
 * Builds one database of the image, from reserving its pages to describing the result in its
 * catalog. The constructor fixes the order of tables_ and writes the catalog rows that need no
 * page numbers. LoadInitialRows fills the user tables, and a workload then works through the
 * accessors. Finish adds the rows that do need page numbers, closes the stores and the log, and
 * only then writes index, OAM and allocation pages. Apart from the lone log page kept under
 * logOnlyInDump, pages reach the image file through OnPage, which also serves the dump and the
 * ground truth. CatalogTruth reads lists that Finish leaves behind.
 */
#include "database.h"

#include "truth_format.h"

#include <algorithm>

namespace mkimage {

namespace {
// PageListNodes casts 0 to 6 to PageKind and OnPage indexes pageSections_ by the enum's value, so
// this count and the enum have to change together.
constexpr int kPageKinds = 7;

Value IntValue(int64_t v) { return Value::Number(v); }
Value TextValue(const std::string& s) { return Value::Text(s); }
}  // namespace

// The callbacks handed to the stores and the log capture `this`, so the object must stay at its
// address once built. The header declares order_ and server_ ahead of encoder_ and lastLog_, whose
// initializers read them; keep that order.
Database::Database(const Config& config, const ServerKind& server, std::string name, std::vector<TableDef> userTables,
                   std::vector<UserRow> users, ImageFile& file, TruthWriter& truth, DumpWriter* dump, bool main)
    : config_(config), server_(server), order_(config.Order()), name_(std::move(name)), users_(std::move(users)),
      file_(file), truth_(truth), dump_(dump), main_(main), encoder_(order_, server.RowImageAt48()), lastLog_(order_) {
    // One below the configured first timestamp, for a clock that steps before it hands out a
    // value: 0xFFFFF000 starts from 0xFFFFEFFF.
    clock_.ts = config.startTimestamp - 1;
    // In other databases pageSections_ stays empty and dataRows_ stays -1, which is why OnPage and
    // OnFinalRows test main_ before they use them.
    if (main_) {
        for (int k = 0; k < kPageKinds; ++k) pageSections_.push_back(truth_.AddSection());
        dataRows_ = truth_.AddSection();
    }
    std::vector<TableDef> systemDefs = SystemTables(server_);
    for (const TableDef& d : systemDefs)
        if (d.id != systable::kSysLogs) AddTable(d, true);
    log_ = std::make_unique<LogChain>(
        order_, space_, clock_, [this](const PageImage& p, int i, bool final) { OnLogPage(p, i, final); },
        [this](int i) { return dump_ ? dump_->CopiesFor(i) : 0; });
    if (server_.HasOamPages()) logOam_ = space_.NewPage(kLogObjectId, 0);
    firstUser_ = tables_.size();
    for (const TableDef& d : userTables) AddTable(d, false);
    // syslogs has no pages of rows of its own kind; it is kept for the catalog only.
    for (TableDef& d : systemDefs)
        if (d.id == systable::kSysLogs) {
            // This entry has no store, so def() must not be called on it; loops over the whole of
            // tables_ test `store` and take logDef_ instead.
            TableState t;
            t.system = true;
            t.recordKey = server_.HasOamPages() ? logOam_ : kLogObjectId;
            t.dataOam = logOam_;
            // Goes in just before the user tables: with 6 system entries at 0 to 5, syslogs lands
            // at 6 and firstUser_ moves to 7. LoadInitialRows relies on this, since it uses the
            // store of each entry from firstUser_ on without a test. The insertion moves later
            // entries, so references taken earlier no longer hold.
            tables_.insert(tables_.begin() + static_cast<long>(firstUser_), std::move(t));
            logDef_ = d;
            ++firstUser_;
        }
    // Has to come after the syslogs entry and logDef_ are in place, or the catalog would lack the
    // log's own object and column rows.
    WriteSystemRows();
}

// Reserves the table's fixed pages at once, so that their numbers are known long before Finish
// writes their contents. The order of the NewPage calls is part of the image's layout. The
// returned reference holds only until tables_ grows again.
TableState& Database::AddTable(const TableDef& def, bool system) {
    TableState t;
    t.system = system;
    t.store = std::make_unique<TableStore>(
        def, order_, space_, clock_, [this](const PageImage& p, PageKind k) { OnPage(p, k); },
        [this](const TableDef& td, const PageImage& p, int part,
               const std::vector<std::pair<int, const std::vector<Value>*>>& rows) { OnFinalRows(td, p, part, rows); },
        config_.window, main_ && truth_.enabled());
    if (server_.HasOamPages()) {
        t.dataOam = space_.NewPage(def.id, 0);
        t.recordKey = t.dataOam;
    } else {
        t.recordKey = def.id;
    }
    for (const IndexDef& ix : def.indexes) {
        t.indexPages.push_back(space_.NewPage(def.id, ix.indid));
        // A 0 is stored when there are no OAM pages, which keeps indexOams parallel to indexPages
        // and def.indexes; Finish skips the zeros.
        t.indexOams.push_back(server_.HasOamPages() ? space_.NewPage(def.id, ix.indid) : 0);
    }
    if (def.HasText() && server_.HasOamPages()) t.textOam = space_.NewPage(def.id, 255);
    tables_.push_back(std::move(t));
    return tables_.back();
}

// Entries without a store are passed over, so asking for syslogs gives nullptr, as does an id this
// server version has no table for.
TableState* Database::Find(int32_t id) {
    for (auto& t : tables_)
        if (t.store && t.def().id == id) return &t;
    return nullptr;
}

// For catalog rows: they go to partition 0 and, unlike the rows of LoadInitialRows, are not
// registered as candidates.
void Database::InsertStatic(TableState& t, std::vector<Value> values) { t.store->Insert(std::move(values), true, 0); }

void Database::WriteSystemRows() {
    // The start text must be one that parses, as the result is dereferenced directly. Objects are
    // dated 30 days earlier: the default start of 1998-03-16 08:00 gives 1998-02-14 08:00.
    ServerTime created = *ParseServerTime(config_.start);
    created.AddTicks(-30LL * kTicksPerDay);
    TableState* objects = Find(systable::kSysObjects);
    TableState* columns = Find(systable::kSysColumns);
    TableState* users = Find(systable::kSysUsers);
    auto each = [&](auto&& fn) {
        for (auto& t : tables_) fn(t.store ? t.def() : logDef_);
    };
    each([&](const TableDef& d) {
        // Values are matched to columns by position, so this list and the ones below must follow
        // the column order of the system table definitions.
        InsertStatic(*objects, {IntValue(d.id), IntValue(d.uid), TextValue(d.type), Value::Time(created), TextValue(d.name)});
    });
    each([&](const TableDef& d) {
        for (const ColumnDef& c : d.columns)
            InsertStatic(*columns, {IntValue(d.id), IntValue(c.colid), IntValue(c.type), IntValue(c.length),
                                    IntValue(c.offset), IntValue(c.prec), IntValue(c.scale), TextValue(c.name)});
    });
    for (const UserRow& u : users_) InsertStatic(*users, {IntValue(u.suid), IntValue(u.uid), TextValue(u.name)});
}

// A `serial` of 0 means a new row and advances t.serial; another value is used as it is and leaves
// the counter alone, so a changed row can keep its key. `ctx` is a copy, so setting its serial
// does not reach the caller.
std::vector<Value> Database::DrawRow(TableState& t, Rng& rng, ValueContext ctx, int64_t serial) {
    ctx.serial = serial ? serial : ++t.serial;
    std::vector<Value> values;
    values.reserve(t.def().columns.size());
    for (const ColumnDef& c : t.def().columns) {
        values.push_back(DrawValue(c, rng, ctx));
        // The value is drawn even when a reference replaces it below, so the random sequence does
        // not depend on which replacement applies. A null reference stays null.
        if (c.refTable.empty() || values.back().null) continue;
        // A key noted in ownKeys for the referenced table takes precedence over that table's
        // latest serial.
        if (c.refLatest && ctx.ownKeys && ctx.ownKeys->count(c.refTable)) {
            values.back().i = ctx.ownKeys->at(c.refTable);
            continue;
        }
        for (const TableState& other : tables_)
            if (other.store && other.def().name == c.refTable) {
                // With 20 serials handed out, a refLatest column gets 20 and others draw between 1
                // and 20. A table that has no rows yet counts as 1, which keeps the range valid.
                // Serials of rows deleted since are still in the range.
                const int64_t last = std::max<int64_t>(other.serial, 1);
                values.back().i = c.refLatest ? last : rng.Range(1, last);
            }
    }
    return values;
}

void Database::LoadInitialRows(Rng& rng, int rowsPerTable, const ValueContext& base) {
    for (size_t i = firstUser_; i < tables_.size(); ++i) {
        TableState& t = tables_[i];
        for (int r = 0; r < rowsPerTable; ++r) {
            std::vector<Value> values = DrawRow(t, rng, base);
            // Must precede Insert, which takes the values away by move.
            t.store->StoreTexts(values);
            // Rows are dealt out in turn: with 3 partitions, rows 0 to 5 go to 0, 1, 2, 0, 1, 2.
            RowChange c = t.store->Insert(std::move(values), true, r % t.store->Partitions());
            t.store->AddCandidate({c.page, c.slot});
        }
    }
}

// Computes the sysindexes rows from the current state of the stores and the log. Finish calls it
// once and uses that one list for the system table, the SQLite catalog and the ground truth, so
// the three agree.
std::vector<Database::IndexRow> Database::IndexRows() const {
    std::vector<IndexRow> rows;
    const bool oam = server_.HasOamPages();
    for (const TableState& t : tables_) {
        if (!t.store) {
            int32_t last = log_->CurrentPage();
            // When the image keeps only the last log page, the chain has to start there too.
            int32_t first = config_.logOnlyInDump ? last : log_->FirstPage();
            rows.push_back({kLogObjectId, 0, logDef_.name, first, last, oam ? logOam_ : 0, 0, 0});
            continue;
        }
        const TableDef& d = t.def();
        const TableStore& s = *t.store;
        int k = 0;
        bool clustered = d.HasClustered();
        // Without a clustered index the table gets a row with indid 0, whose root field holds the
        // last data page. With one, the indid 1 row below takes its place, and root is the index
        // page.
        if (!clustered) rows.push_back({d.id, 0, d.name, s.FirstPage(), s.LastPage(), t.dataOam, 0, d.minlen});
        for (const IndexDef& ix : d.indexes) {
            size_t at = static_cast<size_t>(k++);
            const ColumnDef& key = d.columns[static_cast<size_t>(ix.keyColumn)];
            if (ix.indid == 1)
                rows.push_back({d.id, 1, ix.name, s.FirstPage(), t.indexPages[at], t.dataOam, t.indexOams[at], d.minlen});
            else
                rows.push_back({d.id, ix.indid, ix.name, t.indexPages[at], t.indexPages[at], t.dataOam, t.indexOams[at],
                                2 + (key.variable ? 0 : key.length) + 6});
        }
        if (d.HasText())
            rows.push_back({d.id, 255, "t" + d.name, s.TextFirstPage(), s.TextFirstPage(), t.textOam, 0, 0});
    }
    if (!oam)
        for (auto& r : rows) r.doampg = r.ioampg = 0;
    return rows;
}

// Each index gets a single page, the one AddTable reserved. A clustered index is written as level
// 1 over the data pages, a non-clustered one as a level 0 leaf over rows.
void Database::WriteIndexPages(TableState& t) {
    const TableDef& d = t.def();
    for (size_t k = 0; k < d.indexes.size(); ++k) {
        const IndexDef& ix = d.indexes[k];
        const bool clustered = ix.indid == 1;
        PageImage p(order_);
        p.SetThisPage(t.indexPages[k]);
        p.SetObjId(d.id);
        p.SetIndid(ix.indid);
        p.SetLevel(clustered ? 1 : 0);
        p.SetStatus(clustered ? 0 : pagestatus::kNcLeaf);
        p.SetFreeOff(kHeaderSize);
        // Index rows: 0, row number, the key, then the child page (clustered) or the row's
        // page and slot (non-clustered leaf).
        for (const KeySample& s : clustered ? t.store->PageSamples() : t.store->RowSamples()) {
            std::vector<uint8_t> row(2);
            row.insert(row.end(), s.keys[k].begin(), s.keys[k].end());
            size_t at = row.size();
            row.resize(at + (clustered ? 4 : 6));
            Put32(row.data() + at, static_cast<uint32_t>(s.page), order_);
            if (!clustered) Put16(row.data() + at + 4, static_cast<uint32_t>(s.slot), order_);
            // Samples beyond what fits on the page are left out; there is no second index page.
            if (!p.Fits(static_cast<int>(row.size()))) break;
            row[1] = static_cast<uint8_t>(p.NextRno());
            p.AppendRow(row.data(), static_cast<int>(row.size()));
        }
        p.SetTimestamp(clock_.Next());
        OnPage(p, PageKind::Index);
    }
}

void Database::WriteOamPage(int32_t page, int32_t objid, int indid) {
    // Entries of 8 bytes from offset 32: allocation page (4), pages in use there (2), zero (2).
    PageImage p(order_);
    p.SetThisPage(page);
    p.SetObjId(objid);
    p.SetIndid(indid);
    p.SetStatus(pagestatus::kOam);
    int off = kHeaderSize;
    for (auto [unit, used] : space_.UsageByUnit(objid, indid)) {
        // Leaves at least 8 bytes free at the end of the page; units beyond that are not listed.
        if (off + 8 > kPageSize - 8) break;
        Put32(p.data() + off, static_cast<uint32_t>(unit), order_);
        Put16(p.data() + off + 4, static_cast<uint32_t>(used), order_);
        off += 8;
    }
    // Three entries, for example, end at 32 + 3 * 8 = 56.
    p.SetFreeOff(off);
    p.SetTimestamp(clock_.Next());
    OnPage(p, PageKind::Oam);
}

// To be called once, after the workload. Catalog rows go in while the stores are open, and pages
// that count space usage come after the stores and the log are finished, so that they see the
// pages taken until then.
int32_t Database::Finish() {
    const std::vector<IndexRow> indexRows = IndexRows();
    TableState* sysindexes = Find(systable::kSysIndexes);
    for (const IndexRow& r : indexRows)
        InsertStatic(*sysindexes, {IntValue(r.id), IntValue(r.indid), IntValue(r.first), IntValue(r.root),
                                   IntValue(r.doampg), IntValue(r.ioampg), IntValue(r.minlen), TextValue(r.name)});
    struct PartitionRow {
        int32_t id, partition, first, control;
    };
    std::vector<PartitionRow> partitions;
    for (const TableState& t : tables_)
        if (t.store && t.store->Partitions() > 1)
            for (int p = 0; p < t.store->Partitions(); ++p)
                partitions.push_back({t.def().id, p + 1, t.store->FirstPage(p), t.store->ControlPage(p)});
    // The table may be absent, depending on the server's system tables; the partitions still go to
    // the SQLite catalog and the ground truth.
    if (TableState* sp = Find(systable::kSysPartitions))
        for (const PartitionRow& r : partitions)
            InsertStatic(*sp, {IntValue(r.id), IntValue(r.partition), IntValue(r.first), IntValue(r.control), IntValue(0)});

    for (TableState& t : tables_)
        if (t.store) t.store->Finish();
    log_->Finish();
    if (config_.logOnlyInDump) {
        // The server's own log after the dump: its last page, now the first one.
        lastLog_ = log_->Current();
        lastLog_.SetPrevPage(0);
        // Written directly because OnPage holds log pages back from the file in this mode.
        // lastLog_ is a copy, so clearing the previous link leaves the chain's own page as it was.
        file_.PutPage(lastLog_.ThisPage(), lastLog_.data());
    }
    imageLogFirst_ = config_.logOnlyInDump ? log_->CurrentPage() : log_->FirstPage();
    for (TableState& t : tables_) {
        if (!t.store) continue;
        WriteIndexPages(t);
        const TableDef& d = t.def();
        if (t.dataOam) WriteOamPage(t.dataOam, d.id, 0);
        for (size_t k = 0; k < d.indexes.size(); ++k)
            if (t.indexOams[k]) WriteOamPage(t.indexOams[k], d.id, d.indexes[k].indid);
        if (t.textOam) WriteOamPage(t.textOam, d.id, 255);
    }
    if (logOam_) WriteOamPage(logOam_, kLogObjectId, 0);
    for (int u = 0; u < space_.Units(); ++u) OnPage(space_.AllocationPage(u, order_, clock_.Next()), PageKind::Allocation);

    for (const TableState& t : tables_) {
        const TableDef& d = t.store ? t.def() : logDef_;
        file_.AddObject(d.id, d.uid, d.name, d.type);
        for (const ColumnDef& c : d.columns)
            file_.AddColumn(d.id, c.colid, c.name, c.type, c.length, c.offset, c.prec, c.scale);
    }
    for (const IndexRow& r : indexRows) file_.AddIndex(r.id, r.indid, r.name, r.first, r.root, r.doampg, r.ioampg, r.minlen);
    for (const UserRow& u : users_) file_.AddUser(u.suid, u.uid, u.name);
    for (const PartitionRow& r : partitions) file_.AddPartition(0, r.id, r.partition, r.first, r.control);
    indexRows_ = indexRows;
    partitionRows_.clear();
    for (const PartitionRow& r : partitions) partitionRows_.push_back({r.id, r.partition, r.first, r.control});
    return space_.DatabasePages();
}

void Database::OnPage(const PageImage& page, PageKind kind) {
    // Under logOnlyInDump log pages are kept out of the image but still appear in the ground
    // truth's page list.
    if (!(kind == PageKind::Log && config_.logOnlyInDump)) file_.PutPage(page.ThisPage(), page.data());
    // Log pages reach the dump through OnLogPage instead, which knows their place in the chain.
    if (dump_ && kind != PageKind::Log) dump_->AddOtherPage(page, kind);
    if (main_) truth_.AppendNumber(pageSections_[static_cast<size_t>(kind)], page.ThisPage());
}

// A state that is not final goes to the dump alone; the image and the page lists take a log page
// only in its final state.
void Database::OnLogPage(const PageImage& page, int chainIndex, bool final) {
    if (final) OnPage(page, PageKind::Log);
    if (dump_) dump_->AddLogPage(page, chainIndex, final);
}

void Database::OnFinalRows(const TableDef& t, const PageImage& page, int partition,
                           const std::vector<std::pair<int, const std::vector<Value>*>>& rows) {
    if (!main_ || !truth_.enabled() || !config_.truthRows) return;
    nlohmann::json list = nlohmann::json::array();
    for (auto& [slot, values] : rows) {
        nlohmann::json r = {{"slot", slot}};
        // A slot without values is still listed, with its number alone.
        if (values) r["values"] = ValuesJson(t, *values);
        list.push_back(std::move(r));
    }
    truth_.Append(dataRows_, {{"table", t.name},
                              {"table_hex", Hex(t.name)},
                              {"owner", t.owner},
                              {"table_id", t.id},
                              {"system", t.type == "S "},
                              {"page", page.ThisPage()},
                              {"partition", partition + 1},
                              {"rows", std::move(list)}});
}

// Needs Finish to have run: `own` is filled from indexRows_, and value() throws on a json that is
// still null.
nlohmann::json Database::CatalogTruth() const {
    nlohmann::json objects = nlohmann::json::array();
    for (const TableState& t : tables_) {
        const TableDef& d = t.store ? t.def() : logDef_;
        nlohmann::json indexes = nlohmann::json::array();
        nlohmann::json own;
        for (const IndexRow& r : indexRows_) {
            if (r.id != d.id) continue;
            nlohmann::json e = {{"indid", r.indid}, {"name", r.name},     {"first", r.first},  {"root", r.root},
                                {"doampg", r.doampg}, {"ioampg", r.ioampg}, {"minlen", r.minlen}};
            // Picks the row that stands for the table itself, indid 0 or 1, for the summary fields
            // below.
            if ((r.indid == 0 || r.indid == 1) && own.is_null()) own = e;
            indexes.push_back(std::move(e));
        }
        nlohmann::json parts = nlohmann::json::array();
        for (const auto& p : partitionRows_)
            if (p.id == d.id)
                parts.push_back({{"partitionid", p.partition}, {"firstpage", p.first}, {"controlpage", p.control}});
        nlohmann::json o = {{"id", d.id},
                            {"name", d.name},
                            {"name_hex", Hex(d.name)},
                            {"owner", d.owner},
                            {"uid", d.uid},
                            {"type", d.type},
                            {"system", t.system},
                            {"record_key", t.recordKey},
                            {"doampg", own.value("doampg", 0)},
                            {"first", own.value("first", 0)},
                            {"root", own.value("root", 0)},
                            {"minlen", own.value("minlen", 0)},
                            {"indid", own.value("indid", 0)},
                            {"indexes", std::move(indexes)},
                            {"columns", ColumnsJson(d)},
                            {"partitions", std::move(parts)}};
        if (t.store) {
            o["last_page"] = t.store->LastPage();
            o["text_first_page"] = t.store->TextFirstPage();
        }
        objects.push_back(std::move(o));
    }
    return objects;
}

// Only for a database built with `main`, as the others have no sections to index.
std::vector<TruthWriter::Node> Database::PageListNodes() const {
    std::vector<TruthWriter::Node> nodes;
    for (int k = 0; k < kPageKinds; ++k)
        nodes.push_back(TruthWriter::Node::Section(PageKindName(static_cast<PageKind>(k)), pageSections_[static_cast<size_t>(k)]));
    return nodes;
}

}  // namespace mkimage
