// Everything a run of the generator is told: the server, the schema, the users, the
// workload, the dump file and the ground truth. Defaults give a small sample image.
#pragma once

#include "byte_order.h"
#include "dump_writer.h"
#include "schema.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mkimage {

struct LoginSpec {
    std::string name;
    bool saRole = false;
    bool hasUser = true;   // a user of that name in the database
    bool dropped = false;  // begins transactions in the log but is in neither syslogins nor sysusers
    std::string password;  // empty unless given through a password file
};

enum class SchemaKind { Sample, Generated, Demo };

// A kind of transaction: its name, the stored procedure it may run, and its row changes.
// Update is a delete followed by an insert of the row with the same Serial key, as the
// servers log a changed row; Any is a random change of a random table.
enum class StepOp { Any, Insert, Delete, Update, System };
struct TemplateStep {
    std::string table;  // empty for Any
    StepOp op = StepOp::Any;
    int min = 1;
    int max = 1;
};
struct TransactionTemplate {
    std::string name;
    std::string proc;
    double procChance = 0;
    double weight = 1;
    std::vector<TemplateStep> steps;
};
enum class NameForm { Mixed, LengthByte, Computed };

struct Config {
    uint64_t seed = 1;

    // Server
    ServerKind server;
    std::optional<ByteOrder> order;  // default: big for Sybase, little for Microsoft
    bool upgradeRow = true;          // the sysconfigures "Upgrade version" row
    std::string versionText;         // @@version; default by vendor and version
    std::optional<std::string> now = std::string("1998-03-20 12:00:00");  // nullopt: the real clock
    std::string database = "testdb";
    int dbid = 4;

    // Schema
    SchemaKind schema = SchemaKind::Sample;
    int tables = 4;
    GeneratedColumns columns;  // of the generated tables
    int initialRows = 20;
    int partitions = 1;  // partitions of the first user table (version 1100)

    // Users
    std::vector<LoginSpec> logins;  // default: sa (sa_role), alice (sa_role), bob, carol (no user)
    bool guest = false;

    // Workload
    int transactions = 100;
    int rowsMin = 1;
    int rowsMax = 5;
    double committed = 80, rolledBack = 10, open = 5, unrecognized = 5;  // outcome weights
    double procChance = 0.1;
    double noiseChance = 0.15;
    double deleteChance = 0.25;
    double insindChance = 0.15;
    double systemChance = 0.05;
    bool unknownRecords = true;
    int concurrency = 4;
    int64_t logPages = 0;          // keep beginning transactions until the log has this many pages
    std::string start = "1998-03-16 08:00:00";
    int maxTickStep = 600;         // the clock moves by up to this many 1/300 s per record
    NameForm nameForm = NameForm::Mixed;
    bool longNames = false;        // some names longer than the 67 bytes a reader keeps
    uint64_t startTimestamp = 0xFFFFF000ull;  // the first page timestamp; crosses into ts_high soon
    int window = 4;                // data pages per table kept open for deletes
    std::vector<std::string> transactionNames;  // default by vendor
    std::vector<std::string> procNames;
    // Names and texts as a server may hold them (quotes, line ends, bytes outside ASCII),
    // given in hexadecimal: renamed user tables and columns, and texts that char and
    // varchar values of user tables take with the given chance.
    struct Rename {
        std::string table, column;  // column empty: the table itself
        std::string name;
    };
    std::vector<Rename> renames;
    std::vector<std::string> charValues;
    double charValueChance = 0.5;
    // The chance that a real or float value of a user table is NaN, infinity or minus
    // infinity (0: never, and no draw is made for it).
    double floatSpecialChance = 0;
    std::vector<TransactionTemplate> templates;  // empty: --rows random changes, names from the lists

    // Output
    std::string outDir;
    std::string truthPath;         // empty: no ground truth
    bool truthRows = true;         // final rows of data pages and page lists in the ground truth
    DumpOptions dump;
    bool logOnlyInDump = false;    // the image keeps only the last log page

    ByteOrder Order() const {
        return order ? *order : server.vendor == Vendor::Microsoft ? ByteOrder::Little : ByteOrder::Big;
    }
    int NameAdjustment() const;
    // The version the program works with: the "Upgrade version" row's, else 600.
    int EffectiveVersion() const { return upgradeRow ? server.version : 600; }
    std::string VersionText() const;
};

Config DemoConfig();

// Parses the command line into `config`; returns an empty text on success, else the error.
// `help` is set for --help.
std::string ParseArguments(const std::vector<std::string>& args, Config& config, bool& help);
std::string UsageText();

}  // namespace mkimage
