/*
 * Turns the command line into the Config that describes the server image to generate.
 * ParseArguments walks the words once and writes each option straight into the Config, so the
 * order of options matters: --demo swaps in the settings of DemoConfig halfway, and later options
 * change those. Small parsers in the unnamed namespace report failure as false, which
 * ParseArguments turns into a message; an empty message means success. Rules that involve several
 * options are checked only after the last word. The Config methods derive values from the
 * settings.
 */
#include "config.h"

#include "server_time.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mkimage {

// The limits are compared with EffectiveVersion(), not with server.version. A Microsoft server
// gives 1 below 600, any other vendor 3 below 1100, and both give 0 from there on: Sybase 1000
// gives 3, Sybase 1100 gives 0.
int Config::NameAdjustment() const {
    int v = EffectiveVersion();
    if (server.vendor == Vendor::Microsoft) return v < 600 ? 1 : 0;
    return v < 1100 ? 3 : 0;
}

// A text set by the user wins. An empty one counts as not set, so --version-text "" still gives
// the built-in text. Versions without a text of their own get one composed from the number;
// Microsoft 650 becomes 6.50.
std::string Config::VersionText() const {
    if (!versionText.empty()) return versionText;
    if (server.vendor == Vendor::Microsoft) {
        switch (server.version) {
        case 421: return "Microsoft SQL Server  4.21 - 4.21a (Intel X86)\n\tOct 15 1993 09:53:26\n\tCopyright (c) 1988-1993 Microsoft Corporation";
        case 600: return "Microsoft SQL Server  6.00 - 6.00.121 (Intel X86)\n\tJun 13 1995 11:47:12\n\tCopyright (c) 1988-1995 Microsoft Corporation";
        default: return "Microsoft SQL Server  " + std::to_string(server.version / 100) + "." +
                        std::to_string(server.version % 100) + " (Intel X86)";
        }
    }
    switch (server.version) {
    case 492: return "SQL Server/4.9.2/EBF 2122 Rollup/Sun4/OS 4.1.2/1/OPT/Sat Aug 29 03:44:16 PDT 1992";
    case 1000: return "SQL Server/10.0.2/P/Sun_svr4/OS 5.3/1/OPT/Mon Jun 13 12:11:37 PDT 1994";
    case 1100: return "SQL Server/11.0.3/P/Sun_svr4/OS 5.5/1/OPT/Thu Dec 11 18:29:02 PST 1997";
    default: {
        // The last two digits become separate parts: 1192 gives 1192 / 100 = 11, 119 % 10 = 9 and
        // 1192 % 10 = 2, hence 11.9.2.
        int v = server.version;
        return "SQL Server/" + std::to_string(v / 100) + "." + std::to_string(v / 10 % 10) + "." + std::to_string(v % 10) +
               "/P/Sun_svr4/OS 5.5/1/OPT";
    }
    }
}

// Starts from a default Config, so a setting not named here keeps its default. The seed and both
// times are fixed rather than taken from the clock, which keeps the demo image the same from run
// to run.
Config DemoConfig() {
    Config c;
    c.seed = 1998;
    c.server = {Vendor::Sybase, 1100};
    c.order = ByteOrder::Big;
    c.database = "sales";
    c.dbid = 4;
    c.schema = SchemaKind::Demo;
    c.initialRows = 25;
    c.logins = {{"sa", true, true, false, ""},
                {"alice", true, true, false, ""},
                {"bob", true, true, false, ""},
                {"carol", true, true, false, ""},
                {"dave", false, false, false, ""}};
    c.transactions = 320;
    c.rowsMin = 1;
    c.rowsMax = 4;
    // These four are weights, not counts of transactions. They add up to 100 here and so read as
    // percentages, but nothing requires that sum.
    c.committed = 90;
    c.rolledBack = 6;
    c.open = 4;
    c.unrecognized = 0;
    c.procChance = 0.15;
    c.noiseChance = 0.1;
    c.deleteChance = 0.15;
    c.insindChance = 0.1;
    c.systemChance = 0.02;
    c.unknownRecords = false;
    c.concurrency = 3;
    c.start = "1998-06-30 08:00:00";
    c.now = "1998-06-30 18:00:00";
    // The unit is 1/300 s, so 300 * 40 = 12000 lets the clock move up to 40 seconds from one
    // record to the next.
    c.maxTickStep = 300 * 40;
    using Op = StepOp;
    c.templates = {
        {"new_order", "new_order", 0.35, 5, {{"orders", Op::Insert, 1, 1}, {"order_lines", Op::Insert, 1, 4}}},
        {"add_customer", "add_customer", 0.3, 1.5, {{"customers", Op::Insert, 1, 1}}},
        {"restock", "restock_product", 0.3, 1.5, {{"products", Op::Update, 1, 2}}},
        {"cancel_order", "cancel_order", 0.5, 0.8, {{"order_lines", Op::Delete, 1, 3}, {"orders", Op::Delete, 1, 1}}},
        {"ship_orders", "", 0, 1, {{"orders", Op::Update, 1, 3}}},
        {"new_product", "", 0, 0.5, {{"products", Op::Insert, 1, 2}}},
        {"$user_transaction", "", 0, 1.2, {{"", Op::Any, 1, 3}}},
    };
    return c;
}

namespace {
// Base 0 lets the prefix choose the base: 0x10 is 16 and 010 is 8, while 08 fails because parsing
// stops at the 8. errno must be cleared first, since strtoll sets it on overflow but never resets
// it. Trailing characters fail the whole text, and out changes only on success.
bool ToInt(const std::string& s, int64_t& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno || *end) return false;
    out = v;
    return true;
}

// The whole text must be a number, so 50% fails at the percent sign. out is left alone on failure,
// which lets callers pass a Config field directly.
bool ToFraction(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (*end || v < 0 || v > 1) return false;
    out = v;
    return true;
}

// Takes the text by value because the unit letter is cut off before the rest is parsed. The letter
// may be in either case: 64k gives 64 * 1024 = 65536. A unit without a number leaves an empty
// text, which ToInt refuses.
bool ToSize(std::string s, int64_t& out) {
    int64_t mult = 1;
    if (!s.empty()) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
        if (u == 'K') mult = 1024;
        if (u == 'M') mult = 1024 * 1024;
        if (u == 'G') mult = 1024LL * 1024 * 1024;
        if (mult != 1) s.pop_back();
    }
    if (!ToInt(s, out) || out < 0) return false;
    out *= mult;
    return true;
}

// An empty text gives no parts at all, and a separator at the very end adds no empty part: "a:"
// gives one part, while "a::b" gives three with an empty one in the middle. Callers must therefore
// check the number of parts before they index.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) parts.push_back(cur);
    return parts;
}

// Any bytes but NUL, 1 to 30 of them: names that a server's catalog may hold.
bool RawName(const std::string& n) {
    // FromHexText succeeds with an empty result for empty input and can produce NUL bytes, so
    // names decoded by it need this check afterwards.
    return !n.empty() && n.size() <= 30 && n.find('\0') == std::string::npos;
}

// Each pair of digits makes one byte, high digit first: 4a is 4 * 16 + 10 = 74. An odd number of
// digits fails before out is touched, but a bad digit leaves the bytes decoded so far in out, so
// callers must not use it after a failure. Empty input succeeds with an empty result.
bool FromHexText(const std::string& hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char ch = hex[k];
            const int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                              : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
            if (digit < 0) return false;
            value = value * 16 + digit;
        }
        out += static_cast<char>(value);
    }
    return true;
}

// "N" or "MIN-MAX" with MIN <= MAX.
bool ToRange(const std::string& text, int64_t& lo, int64_t& hi) {
    // A single number sets both ends, so 5 means 5 to 5. Negative numbers cannot be given: -5
    // splits into an empty part and 5, and ToInt refuses the empty part. lo and hi may already be
    // changed when this fails.
    auto parts = Split(text, '-');
    if (parts.size() == 1 && ToInt(parts[0], lo)) hi = lo;
    else if (parts.size() != 2 || !ToInt(parts[0], lo) || !ToInt(parts[1], hi)) return false;
    return lo <= hi;
}

// The check for an empty name must come first, because the last line reads n[0]. The casts are
// needed since isalnum and isdigit are undefined for negative char values.
bool ValidName(const std::string& n) {
    if (n.empty() || n.size() > 30) return false;
    for (char ch : n)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) return false;
    return !std::isdigit(static_cast<unsigned char>(n[0]));
}
}  // namespace

// Nothing ties the defaults and options listed here to the code, so a change to either has to be
// repeated in this text by hand.
std::string UsageText() {
    return R"(usage: tessarok-mkimage --out DIR [options]
Writes a server image (DIR/master.db and DIR/DATABASE.db), optionally a log dump file,
and the ground truth of what they hold (JSON). The same options and seed give the same bytes.

  --demo                     the demo image: Sybase 11 sales database (options after it still apply)
  --out DIR                  image directory (created when missing)
  --truth FILE               write the ground truth to FILE
  --no-truth-rows            ground truth without final data rows, page lists and dump entries
  --seed N                   (default 1)
server:
  --vendor sybase|microsoft  (default sybase)
  --version N                492, 1000, 1100 (Sybase), 421, 600 (Microsoft); default 1100 / 600
  --byte-order big|little    (default big for Sybase, little for Microsoft)
  --version-text TEXT        the server's @@version
  --no-upgrade-row           no "Upgrade version" row: the server counts as version 600
  --now "YYYY-MM-DD hh:mm:ss"|real   the server's clock (default 1998-03-20 12:00:00)
  --database NAME  --dbid N  (default testdb, 4)
schema:
  --schema sample|generated|demo   (default sample: every datatype)
  --tables N --columns K|MIN-MAX   generated schema: N tables of K (or MIN to MAX, drawn per
                             table) columns of mixed types
  --column-kinds KIND,...    generated tables of exactly these columns: char(N), varchar(N),
                             binary(N), varbinary(N), tinyint, smallint, int, bit, real, float,
                             money, smallmoney, datetime, smalldatetime, numeric(P,S), decimal(P,S)
  --initial-rows N           rows each table holds before the log starts (default 20)
  --partitions N             partitions of the first table (version 1100)
users:
  --login NAME[:sa][:nouser][:dropped]   a login (repeatable); sa: sa_role 1; nouser: no user
                             in the database; dropped: in the log only. Default: sa:sa,
                             alice:sa, bob, carol:nouser
  --guest                    a guest user in the database
  --password-file FILE       lines NAME:PASSWORD (passwords are empty otherwise)
workload:
  --transactions N           (default 100)
  --rows N|MIN-MAX           row changes per transaction (default 1-5)
  --outcomes C,R,O,X         weights of committed, rolled back, open at the end, unrecognized
                             outcome (default 80,10,5,5)
  --procs P --noise P --deletes P --insind P --system P   chances 0..1 of a stored-procedure
                             record, a noise record after a step, a delete, an insind, a change
                             of a system table
  --no-unknown-records       no records of unknown types as noise
  --concurrency N            transactions open at once (default 4)
  --log-pages N              keep beginning transactions until the log has N pages
  --dump-size BYTES[K|M|G]   the same, given as the size of the log
  --start "YYYY-MM-DD hh:mm:ss"   time of the first record (default 1998-03-16 08:00:00)
  --tick-step N              the clock moves up to N/300 s per record (default 600)
  --name-form mixed|byte|computed  how beginxact records hold the name length
  --long-names               some names longer than 67 bytes
  --name-hex HEX             a transaction name, in hexadecimal (repeatable; replaces the
                             default names)
  --proc-name-hex HEX        a stored-procedure name, in hexadecimal, at most 30 bytes
                             (repeatable; replaces the default names)
  --login-hex HEX[:flags]    a login whose name is given in hexadecimal (any bytes but NUL)
  --table-name-hex TABLE=HEX, --column-name-hex TABLE.COLUMN=HEX   rename a user table or
                             column (any 1 to 30 bytes but NUL)
  --value-hex HEX            a text that char and varchar values of user tables take
                             (repeatable; cut to the column), with --value-chance P (0.5)
  --float-special P          real and float values of user tables are NaN, infinity or
                             minus infinity with chance P (0)
  --start-timestamp N        first page timestamp (default 0xFFFFF000)
  --window N                 data pages per table open for deletes (default 4)
dump file:
  --dump FILE                write a log dump file
  --dump-range FROM[-TO]     log pages FROM..TO of the chain (0-based) go in (default all)
  --dump-order inorder|shuffled   --dump-shuffle-window N (default 256)
  --dump-copies K            older copies of log pages  --dump-copy-every M (default 1)
  --dump-partial BYTES       a partial page at the end
  --dump-mixed               data, text, index and allocation pages go in too
  --log-only-in-dump         the image keeps only the last log page (for very large dumps)
  --help
)";
}

// Returns an empty string on success, otherwise the message for the first error; c then keeps
// whatever the earlier options set. A repeated single-valued option takes its last value, while
// repeatable ones append to their lists. --help does not stop the loop, so a bad option after it
// is still reported.
std::string ParseArguments(const std::vector<std::string>& args, Config& c, bool& help) {
    help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i onto the value, so that the loop's own step goes on to the next option. The next
        // word is taken whatever it looks like: --out --demo names a directory called --demo.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        int64_t n = 0;
        // The range is checked while n is still 64 bits wide, so the bounds passed here are what
        // keep the later casts to int from losing bits.
        auto needInt = [&](int64_t lo, int64_t hi) -> bool { return value(v) && ToInt(v, n) && n >= lo && n <= hi; };
        // a refers to the option's own word and not to position i, so the message still names the
        // option after value() has moved on.
        auto bad = [&]() { return "invalid or missing value for " + a; };
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--demo") {
            // Only the output paths and the dump options survive the switch to the demo settings;
            // everything else given before is lost. --seed 7 --demo ends with seed 1998, --demo
            // --seed 7 with seed 7.
            std::string out = c.outDir, truth = c.truthPath;
            DumpOptions dump = c.dump;
            c = DemoConfig();
            c.outDir = out;
            c.truthPath = truth;
            c.dump = dump;
        } else if (a == "--out") {
            if (!value(c.outDir) || c.outDir.empty()) return bad();
        } else if (a == "--truth") {
            if (!value(c.truthPath) || c.truthPath.empty()) return bad();
        } else if (a == "--no-truth-rows") {
            c.truthRows = false;
        } else if (a == "--seed") {
            if (!value(v) || !ToInt(v, n)) return bad();
            // A negative number is accepted and wraps, so -1 becomes the largest 64-bit seed.
            c.seed = static_cast<uint64_t>(n);
        } else if (a == "--vendor") {
            if (!value(v)) return bad();
            if (v == "sybase") c.server.vendor = Vendor::Sybase;
            else if (v == "microsoft") c.server.vendor = Vendor::Microsoft;
            else return bad();
            // Brings a higher version, such as the default 1100, down to 600. This happens only
            // when --vendor is read: a --version given after it is kept as it stands.
            if (c.server.vendor == Vendor::Microsoft && c.server.version > 600) c.server.version = 600;
        } else if (a == "--version") {
            if (!needInt(100, 9999)) return bad();
            c.server.version = static_cast<int>(n);
        } else if (a == "--byte-order") {
            if (!value(v)) return bad();
            if (v == "big") c.order = ByteOrder::Big;
            else if (v == "little") c.order = ByteOrder::Little;
            else return bad();
        } else if (a == "--version-text") {
            if (!value(c.versionText)) return bad();
        } else if (a == "--no-upgrade-row") {
            c.upgradeRow = false;
        } else if (a == "--now") {
            if (!value(v)) return bad();
            // "real" empties the optional. Any other time must parse, and is stored as formatted
            // again from the parsed value, not as typed.
            if (v == "real") c.now.reset();
            else if (!ParseServerTime(v)) return bad();
            else c.now = FormatServerTimeSeconds(*ParseServerTime(v));
        } else if (a == "--database") {
            // The name also becomes the image's file name, DIR/DATABASE.db, and the letters,
            // digits and underscores that ValidName admits keep path separators out of it.
            if (!value(c.database) || !ValidName(c.database) || c.database == "master" || c.database == "tempdb" ||
                c.database == "model")
                return bad();
        } else if (a == "--dbid") {
            if (!needInt(4, 32767)) return bad();  // 1 to 3: master, tempdb, model
            c.dbid = static_cast<int>(n);
        } else if (a == "--schema") {
            if (!value(v)) return bad();
            if (v == "sample") c.schema = SchemaKind::Sample;
            else if (v == "generated") c.schema = SchemaKind::Generated;
            else if (v == "demo") c.schema = SchemaKind::Demo;
            else return bad();
        } else if (a == "--tables") {
            if (!needInt(1, 5000)) return bad();
            c.tables = static_cast<int>(n);
            // Giving a table count selects the generated schema by itself, as --columns and
            // --column-kinds do. A later --schema still overrides the choice.
            c.schema = SchemaKind::Generated;
        } else if (a == "--columns") {
            int64_t lo, hi;
            if (!value(v) || !ToRange(v, lo, hi) || lo < 1 || hi > 250) return bad();
            c.columns.min = static_cast<int>(lo);
            c.columns.max = static_cast<int>(hi);
            c.schema = SchemaKind::Generated;
        } else if (a == "--column-kinds") {
            if (!value(v)) return bad();
            // A second --column-kinds replaces the first list instead of adding to it.
            c.columns.kinds.clear();
            // Commas also part the precision from the scale: split at the ones outside parentheses.
            std::string item;
            int depth = 0;
            // Runs one step past the end, where a made-up comma closes the last item. In
            // int,numeric(10,2) the first comma is at depth 0 and ends int; the second is at depth
            // 1 and stays in the item, so numeric(10,2) reaches ParseColumnKind whole.
            for (size_t k = 0; k <= v.size(); ++k) {
                const char ch = k < v.size() ? v[k] : ',';
                if (ch == ',' && depth == 0) {
                    ColumnKind kind;
                    if (std::string e = ParseColumnKind(item, kind); !e.empty()) return e;
                    c.columns.kinds.push_back(kind);
                    item.clear();
                    continue;
                }
                depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
                item += ch;
            }
            if (c.columns.kinds.size() > 250) return bad();
            c.schema = SchemaKind::Generated;
        } else if (a == "--initial-rows") {
            if (!needInt(0, 1000000)) return bad();
            c.initialRows = static_cast<int>(n);
        } else if (a == "--partitions") {
            if (!needInt(1, 64)) return bad();
            c.partitions = static_cast<int>(n);
        } else if (a == "--login" || a == "--login-hex") {
            if (!value(v)) return bad();
            // The split comes before the hexadecimal is decoded, so a --login-hex name may itself
            // contain a colon, written 3a, without being taken for a flag.
            auto parts = Split(v, ':');
            if (parts.empty()) return bad();
            LoginSpec l;
            l.name = parts[0];
            if (a == "--login-hex" ? !FromHexText(parts[0], l.name) || !RawName(l.name) : !ValidName(l.name))
                return bad();
            for (size_t k = 1; k < parts.size(); ++k) {
                if (parts[k] == "sa") l.saRole = true;
                else if (parts[k] == "nouser") l.hasUser = false;
                else if (parts[k] == "dropped") l.dropped = true;
                else return bad();
            }
            // Names are compared as decoded bytes, so --login bob and --login-hex 626f62 clash.
            // Logins that --demo brought in count too.
            for (const auto& other : c.logins)
                if (other.name == l.name) return "login " + l.name + " given twice";
            c.logins.push_back(l);
        } else if (a == "--guest") {
            c.guest = true;
        } else if (a == "--password-file") {
            if (!value(v)) return bad();
            std::ifstream in(v);
            if (!in) return "cannot read the password file " + v;
            std::string line;
            while (std::getline(in, line)) {
                // Lets files with CRLF line ends work; otherwise the carriage return would become
                // part of the password.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty()) continue;
                auto colon = line.find(':');
                if (colon == std::string::npos) return "password file lines are NAME:PASSWORD";
                std::string name = line.substr(0, colon);
                bool found = false;
                // Splitting at the first colon lets a password hold colons of its own. Only logins
                // already in the list are found, so this option must follow the --login options it
                // refers to. A later line for the same name replaces the password.
                for (auto& l : c.logins)
                    if (l.name == name) l.password = line.substr(colon + 1), found = true;
                if (!found) return "password file names an unknown login " + name + " (give --login first)";
            }
        } else if (a == "--transactions") {
            if (!needInt(0, 100000000)) return bad();
            c.transactions = static_cast<int>(n);
        } else if (a == "--rows") {
            int64_t lo, hi;
            if (!value(v) || !ToRange(v, lo, hi) || lo < 0 || hi > 10000000) return bad();
            c.rowsMin = static_cast<int>(lo);
            c.rowsMax = static_cast<int>(hi);
        } else if (a == "--outcomes") {
            if (!value(v)) return bad();
            auto parts = Split(v, ',');
            if (parts.size() != 4) return bad();
            double w[4];
            for (int k = 0; k < 4; ++k) {
                char* end = nullptr;
                w[k] = std::strtod(parts[static_cast<size_t>(k)].c_str(), &end);
                if (parts[static_cast<size_t>(k)].empty() || *end || w[k] < 0) return bad();
            }
            // The weights need not add up to 100, but one of them must be above zero, or there
            // would be no outcome to choose.
            if (w[0] + w[1] + w[2] + w[3] <= 0) return bad();
            c.committed = w[0], c.rolledBack = w[1], c.open = w[2], c.unrecognized = w[3];
        } else if (a == "--procs" || a == "--noise" || a == "--deletes" || a == "--insind" || a == "--system") {
            // The five options share one check. The chained conditional below yields the chosen
            // field itself, not a copy, so the assignment lands in c; the final alternative is
            // --system.
            double f;
            if (!value(v) || !ToFraction(v, f)) return bad();
            (a == "--procs" ? c.procChance : a == "--noise" ? c.noiseChance : a == "--deletes" ? c.deleteChance
             : a == "--insind" ? c.insindChance : c.systemChance) = f;
        } else if (a == "--no-unknown-records") {
            c.unknownRecords = false;
        } else if (a == "--concurrency") {
            if (!needInt(1, 10000)) return bad();
            c.concurrency = static_cast<int>(n);
        } else if (a == "--log-pages") {
            if (!needInt(1, 100000000)) return bad();
            c.logPages = n;
        } else if (a == "--dump-size") {
            // Sizes are counted in pages of 2048 bytes and the remainder is dropped: 1M gives
            // 1048576 / 2048 = 512 pages, 5000 gives 2. The result goes into the same field as
            // --log-pages, so the later of the two options wins.
            if (!value(v) || !ToSize(v, n) || n < 2048) return bad();
            c.logPages = n / 2048;
        } else if (a == "--start") {
            if (!value(c.start) || !ParseServerTime(c.start)) return bad();
        } else if (a == "--tick-step") {
            if (!needInt(0, 300 * 86400)) return bad();
            c.maxTickStep = static_cast<int>(n);
        } else if (a == "--name-form") {
            if (!value(v)) return bad();
            if (v == "mixed") c.nameForm = NameForm::Mixed;
            else if (v == "byte") c.nameForm = NameForm::LengthByte;
            else if (v == "computed") c.nameForm = NameForm::Computed;
            else return bad();
        } else if (a == "--name-hex" || a == "--proc-name-hex") {
            std::string name;
            // The limits apply to the decoded bytes, so a transaction name may take up to 134
            // hexadecimal digits. An empty name is accepted here, unlike for logins, tables and
            // columns.
            if (!value(v) || !FromHexText(v, name) || name.size() > (a == "--name-hex" ? 67u : 30u)) return bad();
            (a == "--name-hex" ? c.transactionNames : c.procNames).push_back(name);
        } else if (a == "--table-name-hex" || a == "--column-name-hex") {
            // TABLE=HEX or TABLE.COLUMN=HEX
            if (!value(v)) return bad();
            const size_t eq = v.find('=');
            if (eq == std::string::npos) return bad();
            Config::Rename r;
            r.table = v.substr(0, eq);
            if (a == "--column-name-hex") {
                // The column must be copied out before the table is cut at the dot. For
                // orders.code=6e6f7465 this leaves table orders, column code and the new name
                // note. With --table-name-hex the column stays empty. Whether the table exists is
                // not checked here.
                const size_t dot = r.table.find('.');
                if (dot == std::string::npos) return bad();
                r.column = r.table.substr(dot + 1);
                r.table.resize(dot);
            }
            if (!FromHexText(v.substr(eq + 1), r.name) || !RawName(r.name)) return bad();
            c.renames.push_back(r);
        } else if (a == "--value-hex") {
            std::string text;
            if (!value(v) || !FromHexText(v, text) || text.empty()) return bad();
            c.charValues.push_back(text);
        } else if (a == "--value-chance") {
            if (!value(v) || !ToFraction(v, c.charValueChance)) return bad();
        } else if (a == "--float-special") {
            if (!value(v) || !ToFraction(v, c.floatSpecialChance)) return bad();
        } else if (a == "--long-names") {
            c.longNames = true;
        } else if (a == "--start-timestamp") {
            if (!needInt(1, 0xFFFF00000000LL)) return bad();
            c.startTimestamp = static_cast<uint64_t>(n);
        } else if (a == "--window") {
            if (!needInt(1, 100000)) return bad();
            c.window = static_cast<int>(n);
        } else if (a == "--dump") {
            if (!value(c.dump.path) || c.dump.path.empty()) return bad();
        } else if (a == "--dump-range") {
            if (!value(v)) return bad();
            auto parts = Split(v, '-');
            // hi stays -1 when no TO is given, and that value is stored as toIndex to mark an open
            // end.
            int64_t lo, hi = -1;
            if (parts.empty() || parts.size() > 2 || !ToInt(parts[0], lo) || lo < 0) return bad();
            if (parts.size() == 2 && (!ToInt(parts[1], hi) || hi < lo)) return bad();
            c.dump.fromIndex = static_cast<int>(lo);
            c.dump.toIndex = static_cast<int>(hi);
        } else if (a == "--dump-order") {
            if (!value(v)) return bad();
            if (v == "inorder") c.dump.shuffled = false;
            else if (v == "shuffled") c.dump.shuffled = true;
            else return bad();
        } else if (a == "--dump-shuffle-window") {
            if (!needInt(1, 10000000)) return bad();
            c.dump.shuffleWindow = static_cast<int>(n);
        } else if (a == "--dump-copies") {
            if (!needInt(0, 8)) return bad();
            c.dump.copies = static_cast<int>(n);
        } else if (a == "--dump-copy-every") {
            if (!needInt(1, 1000000)) return bad();
            c.dump.copyEvery = static_cast<int>(n);
        } else if (a == "--dump-partial") {
            // At most 2047, one byte short of a whole page.
            if (!needInt(0, 2047)) return bad();
            c.dump.partialBytes = static_cast<int>(n);
        } else if (a == "--dump-mixed") {
            c.dump.mixed = true;
        } else if (a == "--log-only-in-dump") {
            c.logOnlyInDump = true;
        } else {
            return "unknown option " + a;
        }
    }
    // Comes before the checks below, so that --help works without --out.
    if (help) return {};
    if (c.outDir.empty()) return "--out DIR is required";
    if (c.logOnlyInDump && c.dump.path.empty()) return "--log-only-in-dump needs --dump FILE";
    // This has to wait until all options are read, because --vendor or --version may follow
    // --column-kinds and change what the server supports.
    for (const ColumnKind& kind : c.columns.kinds)
        if (IsNumericKind(kind) && !c.server.HasNumeric())
            return "numeric and decimal columns need Sybase 1000 or Microsoft 600 and later";
    return {};
}

}  // namespace mkimage
