// The known batches and how each runs against an image.
#include "batches.h"

#include "server_clock.h"
#include "server_message.h"

#include <string>

namespace imageserver {

namespace {

using Run = std::vector<ResultSet> (*)(const DatabaseSession&, const BatchParameters&);

constexpr int kNameWidth = 30;      // sysname
constexpr int kVersionWidth = 255;  // @@version

// Shared by the results that show db_name(), so that the column's width and its value are built
// from one description.
const ResultColumn kDbName{Datatype::VarChar, kNameWidth, "db_name()"};

// A server row without a time, or no server row at all, falls back on the clock through
// DefaultStyleNow(). A time that is there but cannot be read is reported as a defect of the image
// instead, so that a damaged value is not hidden behind the current time.
std::string ServerTimeText(const DatabaseSession& session) {
    Statement stmt(session.db(), "SELECT \"now\" FROM m_server LIMIT 1");
    // Step() has to come first: the column type may only be asked for once there is a row, and ||
    // stops before it when there is none.
    if (!stmt.Step() || stmt.ColumnType(0) == SQLITE_NULL) return DefaultStyleNow();
    std::optional<std::string> text = DefaultStyleText(stmt.Text(0));
    if (!text) ThrowImageDefect("server.now of master.db is not a \"YYYY-MM-DD hh:mm:ss\" time");
    return *text;
}

// if exists (... "Upgrade version") select db_name(), <time>, value ... else select ..., 600
std::vector<ResultSet> ServerInfo(const DatabaseSession& session, const BatchParameters&) {
    const ResultColumn time{Datatype::Char, kDefaultStyleLength, "convert(char(19),getdate())"};
    const ResultColumn value{Datatype::Int, 0, "sysconfigures.value"};
    ResultSet select{{kDbName, time, value}, {}};
    // Database name and time are worked out once, before the loop, so that all rows of the result
    // carry the same moment.
    Value database = TextValue(kDbName, session.database());
    Value now = TextValue(time, ServerTimeText(session));

    // One query serves both the test and the select of the first branch: a matching row means that
    // "if exists" holds.
    Statement stmt(session.db(), "SELECT \"value\" FROM m_sysconfigures WHERE \"comment\" = 'Upgrade version'");
    while (stmt.Step()) select.rows.push_back({database, now, ColumnValue(value, stmt, 0)});
    // No matching row is the else branch, which gives the constant of the batch. A sysconfigures
    // row with value 1500 gives {database, now, 1500}, and no such row gives {database, now, 600}.
    if (select.rows.empty()) select.rows.push_back({database, now, IntegerValue(value, 600)});
    // The first result belongs to the test of the if.
    return {ResultSet{}, std::move(select)};
}

// The result has one row whatever the name is, since sum() without GROUP BY gives a row even over
// nothing. Two sysusages rows of 1024 and 512 give 1536. For an unlisted name the inner SELECT is
// NULL, no dbid equals it, and the sum is NULL.
std::vector<ResultSet> DatabaseSize(const DatabaseSession& session, const BatchParameters& parameters) {
    Statement stmt(session.db(),
                   "SELECT sum(\"size\") FROM m_sysusages WHERE \"dbid\" = "
                   "(SELECT \"dbid\" FROM m_sysdatabases WHERE \"name\" = ?1 LIMIT 1)");
    // Index 0 relies on the "database size" form holding a single "%s"; a change of that form has
    // to be followed here.
    stmt.Bind(1, parameters.strings.at(0));
    return {CollectRows({{Datatype::Int, 0, "sum(sysusages.size)"}}, stmt)};
}

// Without a row in m_server the value is NULL, but the row is still there for a client that reads
// it without asking.
std::vector<ResultSet> ServerVersion(const DatabaseSession& session, const BatchParameters&) {
    const ResultColumn version{Datatype::VarChar, kVersionWidth, "server.version"};
    Statement stmt(session.db(), "SELECT \"version\" FROM m_server LIMIT 1");
    ResultSet result{{version}, {}};
    // A global variable always gives one row.
    result.rows.push_back({stmt.Step() ? ColumnValue(version, stmt, 0) : std::nullopt});
    return {std::move(result)};
}

// Answers both object batches, which differ only in their second and third columns. The variant
// without OAM pages repeats the object's id there, as its batch does, so the other columns keep
// their positions in either case.
std::vector<ResultSet> Objects(const DatabaseSession& session, bool oamPages) {
    // Both texts are constants chosen by the flag, so putting them into the SQL brings in nothing
    // from the client.
    std::string pages = oamPages ? "i.\"doampg\", i.\"ioampg\"" : "o.\"id\", o.\"id\"";
    // An object gives one row for each of its sysindexes rows, and none when it has no such row.
    // The owner's name comes from a subquery instead of a third join, so that an object whose uid
    // is not in sysusers stays in the result with a NULL name. The final sort key, the id, is not
    // in the batch: it gives objects of the same name a fixed order.
    Statement stmt(session.db(),
                   "SELECT o.\"id\", " + pages +
                       ", i.\"first\", i.\"root\", "
                       "(SELECT u.\"name\" FROM d_sysusers u WHERE u.\"uid\" = o.\"uid\" LIMIT 1), "
                       "o.\"name\", i.\"name\", o.\"type\", i.\"minlen\", i.\"indid\" "
                       "FROM d_sysobjects o JOIN d_sysindexes i ON o.\"id\" = i.\"id\" "
                       "ORDER BY lower(o.\"name\"), i.\"indid\", o.\"id\"");
    // These descriptions stand in the order of the SELECT above, so a column added, dropped or
    // moved in one list has to be changed in the other as well.
    return {CollectRows({{Datatype::Int, 0, "sysobjects.id"},
                         {Datatype::Int, 0, oamPages ? "sysindexes.doampg" : "sysobjects.id"},
                         {Datatype::Int, 0, oamPages ? "sysindexes.ioampg" : "sysobjects.id"},
                         {Datatype::Int, 0, "sysindexes.first"},
                         {Datatype::Int, 0, "sysindexes.root"},
                         {Datatype::VarChar, kNameWidth, "user_name(sysobjects.uid)"},
                         {Datatype::VarChar, kNameWidth, "sysobjects.name"},
                         {Datatype::VarChar, kNameWidth, "sysindexes.name"},
                         {Datatype::Char, 2, "sysobjects.type"},
                         {Datatype::SmallInt, 0, "sysindexes.minlen"},
                         {Datatype::SmallInt, 0, "sysindexes.indid"}},
                        stmt)};
}

// A Run is a plain function pointer without room for a flag, so each variant of Objects gets a
// function of its own.
std::vector<ResultSet> ObjectsWithOamPages(const DatabaseSession& session, const BatchParameters&) {
    return Objects(session, true);
}

std::vector<ResultSet> ObjectsWithoutOamPages(const DatabaseSession& session, const BatchParameters&) {
    return Objects(session, false);
}

// The =* outer join: every login, with its user id in this database or 2.
std::vector<ResultSet> Users(const DatabaseSession& session, const BatchParameters&) {
    // The uid range belongs in the ON clause. In a WHERE clause it would drop the logins without a
    // user, whose uid is NULL after the join. A login 7 with user 5 gives (7, 5, name); with no
    // user here, or only one of uid 20000, it gives (7, 2, name).
    Statement stmt(session.db(),
                   "SELECT l.\"suid\", coalesce(u.\"uid\", 2), l.\"name\" "
                   "FROM m_syslogins l LEFT JOIN d_sysusers u "
                   "ON u.\"suid\" = l.\"suid\" AND u.\"uid\" BETWEEN 0 AND 16383 "
                   "ORDER BY l.\"suid\", u.\"uid\"");
    return {CollectRows({{Datatype::SmallInt, 0, "syslogins.suid"},
                         {Datatype::SmallInt, 0, "sysusers.uid"},
                         {Datatype::VarChar, kNameWidth, "syslogins.name"}},
                        stmt)};
}

std::vector<ResultSet> Partitions(const DatabaseSession& session, const BatchParameters&) {
    // The batch orders by id alone; partitionid is added so that the partitions of one table come
    // in a fixed order.
    Statement stmt(session.db(),
                   "SELECT \"state\", \"id\", \"partitionid\", \"firstpage\", \"controlpage\" "
                   "FROM d_syspartitions ORDER BY \"id\", \"partitionid\"");
    return {CollectRows({{Datatype::SmallInt, 0, "syspartitions.state"},
                         {Datatype::Int, 0, "syspartitions.id"},
                         {Datatype::Int, 0, "syspartitions.partitionid"},
                         {Datatype::Int, 0, "syspartitions.firstpage"},
                         {Datatype::Int, 0, "syspartitions.controlpage"}},
                        stmt)};
}

std::vector<ResultSet> Databases(const DatabaseSession& session, const BatchParameters&) {
    // The batch asks for no order. Sorting by name makes the answer the same each time.
    Statement stmt(session.db(), "SELECT DISTINCT \"name\" FROM m_sysdatabases ORDER BY \"name\"");
    return {CollectRows({{Datatype::VarChar, kNameWidth, "sysdatabases.name"}}, stmt)};
}

// Answers both column batches for the object whose id the client put in place of %ld. An id
// without columns gives a result with its column descriptions but no rows.
std::vector<ResultSet> Columns(const DatabaseSession& session, const BatchParameters& parameters, bool precision) {
    std::vector<ResultColumn> columns = {{Datatype::VarChar, kNameWidth, "syscolumns.name"},
                                       {Datatype::TinyInt, 0, "syscolumns.type"},
                                       {Datatype::TinyInt, 0, "syscolumns.length"},
                                       {Datatype::TinyInt, 0, "syscolumns.colid"},
                                       {Datatype::SmallInt, 0, "syscolumns.offset"}};
    std::string sql = "SELECT \"name\", \"type\", \"length\", \"colid\", \"offset\"";
    // The descriptions and the SELECT list grow together and in the same order, so that prec and
    // scale follow offset in both.
    if (precision) {
        columns.push_back({Datatype::TinyInt, 0, "syscolumns.prec"});
        columns.push_back({Datatype::TinyInt, 0, "syscolumns.scale"});
        sql += ", \"prec\", \"scale\"";
    }
    Statement stmt(session.db(), sql + " FROM d_syscolumns WHERE \"id\" = ?1 ORDER BY \"colid\"");
    // Index 0 is the single %ld that both column forms hold.
    stmt.Bind(1, parameters.integers.at(0));
    return {CollectRows(std::move(columns), stmt)};
}

std::vector<ResultSet> ColumnsWithPrecision(const DatabaseSession& session, const BatchParameters& parameters) {
    return Columns(session, parameters, true);
}

std::vector<ResultSet> ColumnsWithoutPrecision(const DatabaseSession& session, const BatchParameters& parameters) {
    return Columns(session, parameters, false);
}

// The form and the function belong together: the function reads the parameters by their position
// in the form, so neither can be changed alone.
struct KnownBatch {
    const char* name;
    std::vector<Token> form;
    Run run;
};

// Each form is the program's batch, piece by piece as it appends them.
const std::vector<KnownBatch>& KnownBatches() {
    // Built once, at the first call, and kept until the program ends. FindForm can therefore hand
    // out pointers to its entries.
    static const std::vector<KnownBatch> batches = {
        {"server info",
         TokenizeForm(std::string("if exists ") + " (select *" + " from master.dbo.sysconfigures " +
                      " where comment = \"Upgrade version\")" + " select  db_name(), convert(char(19),getdate())" +
                      "," + " value from master.dbo.sysconfigures" + " where comment = \"Upgrade version\"" +
                      " else\n " + " select  db_name(), convert(char(19),getdate())" + "," + " 600 "),
         ServerInfo},
        {"database size",
         TokenizeForm(std::string(" ") + "select sum(size) " + "\tfrom master.dbo.sysusages " +
                      "\twhere dbid = db_id(\"%s\") " + " "),
         DatabaseSize},
        {"server version", TokenizeForm("select @@version"), ServerVersion},
        {"objects",
         TokenizeForm(std::string("select so.id, ") + "doampg, ioampg, " +
                      "first, root, user_name(uid), so.name, si.name, type, minlen, indid " +
                      "from sysobjects so, sysindexes si " + "where so.id =  si.id " + "order by lower(so.name), indid "),
         ObjectsWithOamPages},
        {"objects without OAM pages",
         TokenizeForm(std::string("select so.id, ") + "so.id, so.id, " +
                      "first, root, user_name(uid), so.name, si.name, type, minlen, indid " +
                      "from sysobjects so, sysindexes si " + "where so.id =  si.id " + "order by lower(so.name), indid "),
         ObjectsWithoutOamPages},
        {"users",
         TokenizeForm(std::string("select l.suid, isnull(uid, 2), l.name ") + "from sysusers u, master.dbo.syslogins l " +
                      "where u.suid =* l.suid " + "and uid between 0 and 16383 "),
         Users},
        {"partitions",
         TokenizeForm(std::string("select state, id, partitionid, firstpage, controlpage ") + "from syspartitions " +
                      "order by id "),
         Partitions},
        {"databases", TokenizeForm("select distinct name from master..sysdatabases "), Databases},
        {"columns with precision",
         TokenizeForm(std::string("select name, type, length, colid, offset ") + ", prec, scale " + "from syscolumns " +
                      "where id = %ld "),
         ColumnsWithPrecision},
        {"columns",
         TokenizeForm(std::string("select name, type, length, colid, offset ") + "from syscolumns " + "where id = %ld "),
         ColumnsWithoutPrecision},
    };
    return batches;
}

// Gives the first known batch whose form fits, and fills the parameters only then. A batch with an
// unclosed quoted string has no tokens to compare and counts as unknown.
const KnownBatch* FindForm(std::string_view batch, BatchParameters& parameters) {
    std::optional<std::vector<Token>> tokens = TokenizeBatch(batch);
    if (!tokens) return nullptr;
    for (const KnownBatch& known : KnownBatches()) {
        if (std::optional<BatchParameters> found = MatchForm(*tokens, known.form)) {
            parameters = std::move(*found);
            return &known;
        }
    }
    return nullptr;
}

// Shortens a batch for an error message: each run of blanks becomes one space, and blanks at
// either end disappear. "  select\t\n 1 " becomes "select 1".
std::string Excerpt(std::string_view batch) {
    std::string text;
    bool space = false;
    for (char c : batch) {
        bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (blank) {
            // A blank is only remembered here and written when another character follows, which
            // drops trailing ones. Before the first character nothing is remembered, which drops
            // leading ones.
            space = !text.empty();
            continue;
        }
        if (space) text.push_back(' ');
        space = false;
        text.push_back(c);
        // One round can add a space and a character, taking the length from 119 to 121, so a test
        // for exactly 120 could be stepped over.
        if (text.size() >= 120) {
            text += "...";
            break;
        }
    }
    return text;
}

}  // namespace

std::vector<ResultSet> RunBatch(const DatabaseSession& session, std::string_view batch) {
    BatchParameters parameters;
    const KnownBatch* known = FindForm(batch, parameters);
    if (!known)
        throw ServerFailure({kMsgBatchNotUnderstood, 1, 15,
                             "The image server does not run this batch: " + Excerpt(batch)});
    // A ServerFailure thrown while the batch runs passes through to the caller;
    // Connection::Execute makes a server message of it.
    return known->run(session, parameters);
}

}  // namespace imageserver
