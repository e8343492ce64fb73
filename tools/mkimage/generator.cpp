/*
 * Turns one Config into the main database's image, the images of tempdb, model and master, the
 * dump and the ground truth. Generate runs the stages in order: logins are resolved first, because
 * table owners, database users and the actors of the workload come from them. The main database is
 * then written, passing log pages to the dump on the way, and its size goes into master's usage
 * rows. The dump is finished next, and the ground truth comes last because it gathers the results
 * of all the stages. The random choices come from generators forked from the one seed.
 */
#include "generator.h"

#include "database.h"
#include "image_file.h"
#include "truth_format.h"
#include "truth_writer.h"
#include "workload.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace mkimage {

std::string PasswordHash(const std::string& salt, const std::string& password) {
    // The salt goes first; the two are joined with no separator, so whoever checks a password must
    // join them in the same way.
    std::string input = salt + password;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return Hex(digest, length);
}

namespace {
// A login as configured plus the ids and the hash given to it. The spec is a copy, which
// ResolveLogins changes for sa. A dropped login stays in the list with its ids, and later stages
// leave it out of syslogins and of the users.
struct LoginInfo {
    LoginSpec spec;
    int16_t suid = 0;
    int16_t uid = 0;  // in the database; 0 when it has no user there
    std::string salt;
    std::string pwhash;
};

// Gives ids in list order. The default list yields suid 1 for sa, then 10, 11 and 12 for alice,
// bob and carol.
std::vector<LoginInfo> ResolveLogins(const Config& c, Rng& rng) {
    std::vector<LoginSpec> specs = c.logins;
    if (specs.empty())
        specs = {{"sa", true, true, false, ""}, {"alice", true, true, false, ""}, {"bob", false, true, false, ""},
                 {"carol", false, false, false, ""}};
    // The rest of the run counts on an sa login, so one is put in front when the config names
    // others only.
    if (std::none_of(specs.begin(), specs.end(), [](const LoginSpec& s) { return s.name == "sa"; }))
        specs.insert(specs.begin(), {"sa", true, true, false, ""});
    std::vector<LoginInfo> logins;
    int16_t nextSuid = 10;
    // Uids 1 and 2 belong to dbo and guest in ResolveUsers, so logins start at 3.
    int16_t nextUid = 3;
    for (const LoginSpec& s : specs) {
        LoginInfo l;
        l.spec = s;
        if (s.name == "sa") {
            l.suid = 1;
            l.uid = 1;
            // sa is the dbo of the database, so whatever the config says it has a user and is not
            // dropped.
            l.spec.hasUser = true;
            l.spec.dropped = false;
        } else {
            l.suid = nextSuid++;
            // A dropped login takes a uid as well: its actor still works under that uid, and no
            // later login may receive the same one. A login that never had a user gets 0 and uses
            // up no number.
            l.uid = s.hasUser || s.dropped ? nextUid++ : 0;
        }
        static const char digits[] = "0123456789abcdef";
        // Sixteen draws per login, in list order, so a login added at the end leaves the salts
        // before it as they were.
        for (int i = 0; i < 16; ++i) l.salt += digits[rng.Below(16)];
        l.pwhash = PasswordHash(l.salt, s.password);
        logins.push_back(l);
    }
    return logins;
}

// Builds the tables of the chosen schema, then lays the config's settings over them: partitions,
// fixed character values, special float chances and, last, renames.
std::vector<TableDef> BuildSchema(const Config& c, const ServerKind& server, Rng& rng, const std::vector<LoginInfo>& logins) {
    std::vector<Owner> owners = {{1, "dbo"}};
    for (const LoginInfo& l : logins)
        if (l.suid != 1 && l.spec.hasUser && !l.spec.dropped) owners.push_back({l.uid, l.spec.name});
    // The sample schema wants a second owner. It is the first login other than sa with a live
    // user, or dbo when there is none.
    Owner other = owners.size() > 1 ? owners[1] : owners[0];
    std::vector<TableDef> tables;
    switch (c.schema) {
    case SchemaKind::Sample: tables = SampleSchema(server, other); break;
    case SchemaKind::Generated: tables = GeneratedSchema(server, rng, c.tables, c.columns, owners); break;
    case SchemaKind::Demo: tables = DemoSchema(server); break;
    }
    // Only the first table is partitioned, and only from version 1100 on.
    if (server.version >= 1100 && c.partitions > 1 && !tables.empty()) tables[0].partitions = c.partitions;
    for (TableDef& t : tables) {
        for (ColumnDef& col : t.columns) {
            // RenderedType folds varchar into char, so both kinds of column take the configured
            // values.
            if (!c.charValues.empty() && RenderedType(col.type, col.length) == dtype::kChar) {
                col.texts = c.charValues;
                col.textChance = c.charValueChance;
            }
            const int rendered = RenderedType(col.type, col.length);
            if (rendered == dtype::kReal || rendered == dtype::kFloat)
                col.specialChance = c.floatSpecialChance;
        }
    }
    // Renames run in order on the finished tables. Once a table is renamed, a later entry must use
    // its new name: after a to b, a column rename that still says a throws, unless another table
    // has that name.
    for (const Config::Rename& r : c.renames) {
        auto t = std::find_if(tables.begin(), tables.end(), [&](const TableDef& d) { return d.name == r.table; });
        if (t == tables.end()) throw std::runtime_error("no table " + r.table + " to rename");
        // An empty column name means that the table itself is renamed.
        if (r.column.empty()) {
            t->name = r.name;
            continue;
        }
        auto col = std::find_if(t->columns.begin(), t->columns.end(), [&](const ColumnDef& d) { return d.name == r.column; });
        if (col == t->columns.end()) throw std::runtime_error("no column " + r.table + "." + r.column + " to rename");
        col->name = r.name;
    }
    return tables;
}
}  // namespace

namespace {
// The users of the database and the logins that begin its transactions.
void ResolveUsers(const Config& cfg, const ServerKind& server, const std::vector<LoginInfo>& logins,
                  std::vector<UserRow>& users, std::vector<Actor>& actors) {
    // Rows are suid, uid, name. Only a Sybase database gets the public user with uid 0.
    if (server.vendor == Vendor::Sybase) users.push_back({-2, 0, "public"});
    users.push_back({1, 1, "dbo"});
    if (cfg.guest) users.push_back({-1, 2, "guest"});
    for (const LoginInfo& l : logins) {
        if (l.spec.dropped) {
            // A dropped login still begins transactions, but with an empty name and without a row
            // among the users, so its ids lead to no name in the image.
            actors.push_back({"", l.suid, l.uid, 0.5});
            continue;
        }
        if (l.suid != 1 && l.spec.hasUser) users.push_back({l.suid, l.uid, l.spec.name});
        // A login without a user of its own works as guest, uid 2, if the database has a guest.
        // Otherwise it begins no transactions and gets no actor.
        if (l.spec.hasUser) actors.push_back({l.spec.name, l.suid, l.uid, l.suid == 1 ? 0.5 : 1.0});
        else if (cfg.guest) actors.push_back({l.spec.name, l.suid, 2, 0.5});
    }
}

// What the later stages need from the main database. It is collected here because the Database and
// its ImageFile are gone once WriteMainDatabase returns.
struct MainDatabase {
    nlohmann::json summary;
    nlohmann::json catalog;
    std::vector<TruthWriter::Node> pageNodes;
    int dataRows = -1;
    int32_t pages = 0;
    int32_t logFirst = 0, logLast = 0, imageLogFirst = 0;
    int logPages = 0;
    PageImage lastLog;
};

// Loads the initial rows, runs the workload, then finishes the database and collects the results.
// The dump receives its pages during this call, so it must be open before and be finished after.
MainDatabase WriteMainDatabase(const Config& cfg, const ServerKind& server, const std::vector<TableDef>& tables,
                               const std::vector<UserRow>& users, const std::vector<Actor>& actors, Rng& workRng,
                               TruthWriter& truth, DumpWriter& dump, int transactions) {
    MainDatabase m;
    ImageFile file(cfg.outDir + "/" + cfg.database + ".db", false);
    Database db(cfg, server, cfg.database, tables, users, file, truth, &dump, true);
    ValueContext base;
    // The start time is used without a check, so the config must hold one that parses. The initial
    // rows are made with a clock set one day before it.
    base.now = *ParseServerTime(cfg.start);
    base.now.AddTicks(-kTicksPerDay);
    base.keyRange = 200;
    db.LoadInitialRows(workRng, cfg.initialRows, base);
    Workload work(db, cfg, actors, workRng, truth, transactions);
    work.Run();
    m.summary = work.Summary();
    m.logFirst = db.log().FirstPage();
    m.logLast = db.log().CurrentPage();
    m.logPages = db.log().PageCount();
    m.pages = db.Finish();
    m.lastLog = db.log().Current();
    m.imageLogFirst = db.ImageLogFirstPage();
    m.catalog = db.CatalogTruth();
    m.pageNodes = db.PageListNodes();
    m.dataRows = db.dataRowsSection();
    // Closed by hand, since a failed commit throws here, while the destructor would swallow it.
    file.Close();
    return m;
}

// tempdb, model and master are databases of their own, with system tables and a log of
// one checkpoint record; master also holds the server's tables. Returns master's size.
int32_t WriteServerDatabases(const Config& cfg, const ServerKind& server, const std::vector<LoginInfo>& logins,
                             int32_t mainPages) {
    struct ServerDatabase {
        std::string name;
        int dbid;
        int32_t size;
    };
    // master comes last for two reasons: its usage rows need the sizes that the passes before it
    // fill in, and the function returns the size of the last entry.
    std::vector<ServerDatabase> databases = {{"tempdb", 2, 0}, {"model", 3, 0}, {"master", 1, 0}};
    Config serverConfig = cfg;
    // These databases have no dump to hold their log, so the option that keeps only the last log
    // page in the image must be off.
    serverConfig.logOnlyInDump = false;
    TruthWriter none("");
    for (ServerDatabase& sd : databases) {
        const bool master = sd.dbid == 1;
        ImageFile file(cfg.outDir + "/" + sd.name + ".db", master);
        std::vector<UserRow> serverUsers = {{1, 1, "dbo"}, {-1, 2, "guest"}};
        Database db(serverConfig, server, sd.name, {}, serverUsers, file, none, nullptr, false);
        LogRecord r;
        db.encoder().Checkpoint(r, *ParseServerTime(cfg.start));
        db.log().Append(r);
        // The size has to be set before the block below, which writes master's own usage row from
        // it.
        sd.size = db.Finish();
        if (master) {
            file.SetServer(cfg.VersionText(), cfg.now);
            if (cfg.upgradeRow) file.AddConfigure("Upgrade version", cfg.server.version);
            file.AddConfigure("recovery interval", 5);
            file.AddConfigure("allow updates", 0);
            for (const ServerDatabase& d : databases) {
                file.AddDatabase(d.name, d.dbid);
                file.AddUsage(d.dbid, d.size);
            }
            file.AddDatabase(cfg.database, cfg.dbid);
            // The database on two devices, as a data fragment and a log fragment.
            int32_t first = mainPages > kUnitPages ? (mainPages / kUnitPages / 2 + 1) * kUnitPages : mainPages;
            if (first >= mainPages) first = mainPages;
            file.AddUsage(cfg.dbid, first);
            if (mainPages > first) file.AddUsage(cfg.dbid, mainPages - first);
            for (const LoginInfo& l : logins)
                if (!l.spec.dropped) file.AddLogin(l.suid, l.spec.name, l.salt, l.pwhash, l.spec.saRole ? 1 : 0);
        }
        file.Close();
    }
    return databases.back().size;
}

// Puts the small facts in as values and the long lists as sections, which were filled while the
// run went on and are named here by their numbers.
void WriteTruth(TruthWriter& truth, const Config& cfg, const ServerKind& server, const std::vector<LoginInfo>& logins,
                const std::vector<UserRow>& users, const MainDatabase& m, int32_t masterPages, int transactions,
                const DumpWriter& dump, const nlohmann::json& dumpSummary) {
    using Node = TruthWriter::Node;
    nlohmann::json loginList = nlohmann::json::array();
    for (const LoginInfo& l : logins)
        loginList.push_back({{"suid", l.suid},
                             {"name", l.spec.name},
                             {"name_hex", Hex(l.spec.name)},
                             {"sa_role", l.spec.saRole ? 1 : 0},
                             {"in_syslogins", !l.spec.dropped},
                             {"has_user", l.spec.hasUser && !l.spec.dropped},
                             {"uid", l.uid},
                             {"salt", l.salt},
                             {"pwhash", l.pwhash}});
    nlohmann::json userList = nlohmann::json::array();
    for (const UserRow& u : users) userList.push_back({{"suid", u.suid}, {"uid", u.uid}, {"name", u.name}, {"name_hex", Hex(u.name)}});
    nlohmann::json serverJson = {{"vendor", cfg.server.vendor == Vendor::Microsoft ? "microsoft" : "sybase"},
                                 {"version", server.version},
                                 {"declared_version", cfg.server.version},
                                 {"upgrade_version_row", cfg.upgradeRow},
                                 {"version_text", cfg.VersionText()},
                                 {"byte_order", cfg.Order() == ByteOrder::Big ? "big" : "little"},
                                 {"name_adjustment", cfg.NameAdjustment()},
                                 {"row_image_offset", server.RowImageAt48() ? 48 : 44},
                                 {"oam_pages", server.HasOamPages()},
                                 {"dump_header_size", DumpHeaderSize(server.version)},
                                 {"now", cfg.now ? nlohmann::json(*cfg.now) : nlohmann::json()}};
    nlohmann::json databaseJson = {{"name", cfg.database},
                                   {"dbid", cfg.dbid},
                                   {"size", m.pages},
                                   {"file", cfg.outDir + "/" + cfg.database + ".db"},
                                   {"master_size", masterPages}};
    nlohmann::json logJson = {{"first_page", m.logFirst},
                              {"last_page", m.logLast},
                              {"pages", m.logPages},
                              {"image_first_page", m.imageLogFirst},
                              {"only_last_page_in_image", cfg.logOnlyInDump}};
    std::vector<Node> nodes = {
        Node::Value("format", "tessarok-mkimage ground truth 1"),
        Node::Value("seed", cfg.seed),
        Node::Value("server", serverJson),
        Node::Value("database", databaseJson),
        Node::Value("logins", loginList),
        Node::Value("users", userList),
        Node::Value("catalog", m.catalog),
        Node::Value("log", logJson),
        Node::Value("summary", m.summary),
        Node::Section("transactions", transactions),
    };
    // The per-row and per-page lists are written only on request; the dump's page entries below
    // follow the same switch.
    if (cfg.truthRows) {
        nodes.push_back(Node::Section("data_rows", m.dataRows));
        nodes.push_back(Node::Object("pages", m.pageNodes));
    }
    // The section number tells whether there was a dump. enabled() would not do, because Finish
    // has closed the file by now and it returns false.
    if (dump.entriesSection() >= 0) {
        std::vector<Node> d;
        for (auto& [k, v] : dumpSummary.items()) d.push_back(Node::Value(k, v));
        if (cfg.truthRows) d.push_back(Node::Section("entries", dump.entriesSection()));
        nodes.push_back(Node::Object("dump", d));
    }
    truth.Write(nodes);
}
}  // namespace

nlohmann::json Generate(const Config& cfg) {
    const ServerKind server{cfg.server.vendor, cfg.EffectiveVersion()};
    if (!std::filesystem::exists(cfg.outDir)) std::filesystem::create_directories(cfg.outDir);
    const Rng root(cfg.seed);
    // Each stage draws from its own generator, so a change in how many numbers one uses does not
    // shift the others. A config that adds a login, for example, takes more salts without
    // disturbing the workload's numbers.
    Rng schemaRng = root.Fork(1);
    Rng workRng = root.Fork(2);
    Rng dumpRng = root.Fork(3);
    Rng saltRng = root.Fork(4);

    std::vector<LoginInfo> logins = ResolveLogins(cfg, saltRng);
    std::vector<TableDef> tables = BuildSchema(cfg, server, schemaRng, logins);
    std::vector<UserRow> users;
    std::vector<Actor> actors;
    ResolveUsers(cfg, server, logins, users, actors);

    TruthWriter truth(cfg.truthPath);
    // The dump keeps a reference to truth, so truth is declared first and outlives it.
    DumpWriter dump(cfg.dump, server.version, cfg.database, dumpRng, truth);
    const int transactions = truth.AddSection();
    MainDatabase m = WriteMainDatabase(cfg, server, tables, users, actors, workRng, truth, dump, transactions);
    const int32_t masterPages = WriteServerDatabases(cfg, server, logins, m.pages);
    // This must precede WriteTruth: pages still waiting to be shuffled get their ground truth
    // entries only when Finish writes them. The last log page supplies the bytes of the partial
    // tail.
    nlohmann::json dumpSummary = dump.Finish(&m.lastLog);
    // Added before WriteTruth so that the ground truth and the returned summary both have it.
    m.summary["database_pages"] = m.pages;
    if (truth.enabled()) WriteTruth(truth, cfg, server, logins, users, m, masterPages, transactions, dump, dumpSummary);
    return m.summary;
}

}  // namespace mkimage
