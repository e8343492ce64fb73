/*
 * Turns results of the report pass into lines of JSON text. The stream header, record lines and
 * change places are built in strings, while a transaction goes to the output file in pieces as the
 * changes of its tables are merged into one order. A modification brings its values as ready JSON
 * text: the first is the place of the change, the rest are column values. The record detail
 * reopens the object that the record line has just closed, so it must follow that call on the same
 * string.
 */
#include "log/json_output.h"

#include "base/json_writer.h"
#include "base/shared_block.h"
#include "pages/dump_file.h"
#include "rows/json_values.h"
#include "server/catalog.h"
#include "server/connection.h"

#include <vector>

namespace {

// The letters are those of cXact's status; WriteJsonTransaction picks its status_code member by
// the same letters, so a new status needs a case in both places. An unlisted letter reads "open".
const char* Outcome(char status)
{
    switch (status) {
    case 'C': return "committed";
    case 'R': return "rolled back";
    case 'X': return "unrecognized";
    default: return "open";
    }
}

// The value texts of a modification in the JSON form: the place of the change, then
// one text a column.
void AppendChange(std::string& out, const std::string& database, const cAffectedTable& table, const cMod& mod,
                  const std::vector<std::string>& prefixes)
{
    cJsonWriter j(out);
    j.BeginObject().StringField("table", database + ".." + table.name);
    j.Key("op").String(mod.operation == 'I' ? "insert" : "delete");
    // The place is a run of members without braces, as JsonChangePlace makes it, so it fits into
    // the object that is open here.
    if (!mod.values.empty())
        j.Raw(mod.values[0]);
    j.Key("values").BeginArray();
    // Value i belongs to column i - 1, as value 0 is the place. The loop ends with the shorter
    // list: of four values with two prefixes, values 1 and 2 are written and value 3 is left out.
    for (std::size_t i = 1; i < mod.values.size() && i - 1 < prefixes.size(); ++i) {
        if (i > 1)
            out += ',';
        out += prefixes[i - 1];
        out += mod.values[i];
        out += '}';
    }
    j.EndArray().EndObject();
}

// The object prefix of each column's value, made once a table and transaction.
std::vector<std::string> ValuePrefixes(const cAffectedTable& table)
{
    std::vector<std::string> prefixes;
    // The object of the first modification supplies the columns for the whole table. Without one
    // the list is empty, and AppendChange then writes an empty values array.
    if (table.mods.empty() || !table.mods[0].object)
        return prefixes;
    for (const cColumn& column : table.mods[0].object->columns)
        prefixes.push_back(JsonValuePrefix(column));
    return prefixes;
}

}  // namespace

std::string JsonStreamHeader()
{
    std::string out;
    cJsonWriter j(out);
    j.BeginObject().Key("format").String("tessarok-json").Key("version").Int(1);
    // Without the shared block the same four members are written as null, so the header has the
    // same keys either way.
    if (SharedBlockExists()) {
        const cSharedBlock& block = SharedBlock();
        j.StringField("server", block.server.str()).StringField("database", block.database.str());
        j.Key("vendor").String(ServerIsMicrosoft() ? "microsoft" : "sybase");
        j.Key("server_version").Int(block.serverVersion);
    } else {
        j.Key("server").Null().Key("database").Null().Key("vendor").Null().Key("server_version").Null();
    }
    if (LogFileMode() && LogFile().file)
        j.StringField("dump", LogFile().file->Path());
    else
        j.Key("dump").Null();
    j.EndObject();
    out += '\n';
    return out;
}

bool WriteJsonTransaction(cOutputFile& file, const cXact& x)
{
    // The head is written first and the changes follow in pieces, so a false return can leave part
    // of a line in the file.
    std::string out;
    cJsonWriter j(out);
    j.BeginObject().Key("xact").BeginArray().Int(x.xactPage).Int(x.xactRow).EndArray();
    j.StringField("name", x.name).StringField("user", x.user);
    j.Key("begin").String(IsoDateTime(x.startDate, x.startTime));
    if (x.EndSeen()) {
        j.Key("end").String(IsoDateTime(x.endDate, x.endTime));
        j.Key("duration_ms").Int(DateTimeMilliseconds(x.endDate, x.endTime) -
                                 DateTimeMilliseconds(x.startDate, x.startTime));
    } else {
        j.Key("end").Null().Key("duration_ms").Null();
    }
    j.Key("outcome").String(Outcome(x.status));
    // A rolled back transaction gets code 0, an unrecognized one the code stored with it, an open
    // one null, and a committed one has no such member.
    if (x.status == 'R')
        j.Key("status_code").Int(0);
    else if (x.status == 'X')
        j.Key("status_code").Int(x.statusCode);
    else if (x.status != 'C')
        j.Key("status_code").Null();
    if (x.parseError)
        j.Key("parse_error").Bool(true);
    // The array and the object stay open here; the "]}" after the merge closes them by hand, since
    // out is cleared in between.
    j.Key("changes").BeginArray();
    if (!file.Write(out))
        return false;

    // The tables hold their rows in log order; the changes go out in the order of the
    // whole transaction, merged by their sequence numbers.
    const std::string database = CurrentDatabaseName();
    const std::size_t tables = x.tables.size();
    std::vector<std::vector<std::string>> prefixes(tables);
    for (std::size_t t = 0; t < tables; ++t)
        prefixes[t] = ValuePrefixes(x.tables[t]);
    std::vector<std::size_t> next(tables, 0);
    bool first = true;
    out.clear();
    while (true) {
        std::size_t chosen = tables;
        // Picks the table whose next unwritten change has the lowest sequence number. With
        // sequences 1, 4 in table 0 and 2, 3 in table 1, the tables are taken in the order 0, 1,
        // 1, 0. On equal numbers the lower table wins.
        for (std::size_t t = 0; t < tables; ++t) {
            // The test for chosen == tables has to come first: until a table is chosen,
            // x.tables[chosen] would lie past the end.
            if (next[t] < x.tables[t].mods.size() &&
                (chosen == tables || x.tables[t].mods[next[t]].sequence < x.tables[chosen].mods[next[chosen]].sequence))
                chosen = t;
        }
        if (chosen == tables)
            break;
        if (!first)
            out += ',';
        first = false;
        AppendChange(out, database, x.tables[chosen], x.tables[chosen].mods[next[chosen]++], prefixes[chosen]);
        // Keeps the text of a long transaction from piling up in memory. The size is tested after
        // a whole change, so a piece can exceed 65536 bytes. The flag first is not set again, so
        // the next piece starts with its comma.
        if (out.size() >= 65536) {
            if (!file.Write(out))
                return false;
            out.clear();
        }
    }
    out += "]}\n";
    return file.Write(out);
}

JsonPlace JsonPlaceOf(int32_t logPage, const cRowChangeRecord& change)
{
    JsonPlace place{logPage, change.slot, change.page};
    if (change.type == logtype::kInsind) {  // the view of its kind
        place.insind = true;
        place.dataRow = static_cast<const cInsindRecord&>(change).DataRow();
    }
    return place;
}

void AppendJsonChangePlace(std::string& out, const JsonPlace& place)
{
    cJsonWriter j(out);
    j.Key("page").Int(place.logPage).Key("row").Int(place.slot).Key("data_page").Int(place.dataPage);
    if (place.insind)
        j.Key("data_row").Int(place.dataRow);
}

std::string JsonChangePlace(int32_t logPage, const cRowChangeRecord& change)
{
    std::string out;
    AppendJsonChangePlace(out, JsonPlaceOf(logPage, change));
    return out;
}

void AppendJsonRecordLine(std::string& out, int32_t logPage, const cParsedRecord& record)
{
    const cLogRecord* header = record.Header();
    if (!header)
        return;
    cJsonWriter j(out);
    j.BeginObject().Key("page").Int(logPage).Key("row").Int(header->slot).Key("type").Int(header->type);
    j.Key("kind").String(RecordTypeName(header->type));
    j.Key("xact").BeginArray().Int(header->xactPage).Int(header->xactRow).EndArray();
    j.Key("row_number").Int(header->rowNumber);
    if (!record.ok())
        j.Key("bad").Bool(true);
    j.EndObject();
    out += '\n';
}

namespace {

void ObjectName(cJsonWriter& j, const cDbObject* object)
{
    if (object)
        j.StringField("object", object->name);
    else
        j.Key("object").Null();
}

uint64_t Timestamp(uint16_t high, uint32_t low)
{
    // The cast must come before the shift, because a 16-bit value widens to int, which is too
    // narrow to shift by 32. High 1 and low 2 give 4294967298.
    return static_cast<uint64_t>(high) << 32 | low;
}

}  // namespace

void AppendJsonRecordDetail(std::string& out, const cParsedRecord& record, cDbObjectArray& objects,
                            cSuserArray& users)
{
    // Reopen the line's object: its "}\n" goes, the fields and a new "}\n" come.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "}\n") != 0)
        return;
    out.resize(out.size() - 2);
    cJsonWriter j(out);
    // Tells the writer that the object already has members, so that the next key is separated from
    // them.
    j.AfterMembers();
    if (const auto* b = record.As<cBeginXactRecord>()) {
        std::string name;
        b->TransactionName(name);
        j.StringField("name", name).Key("begin").String(IsoDateTime(b->start.days, b->start.ticks));
        j.StringField("user", users.UserName(b->suid));
        j.Key("spid").Int(b->spid).Key("suid").Int(b->suid).Key("uid").Int(b->uid);
    } else if (const cRowChangeRecord* c = record.RowChange()) {
        const cDbObject* object = c->doampg == kNoTableKey ? nullptr : objects.FindByOamPage(c->doampg);
        if (object)
            j.StringField("table", object->name);
        else
            j.Key("table").Null();
        j.Key("doampg").Int(c->doampg).Key("data_page").Int(c->page);
        if (const auto* insind = record.As<cInsindRecord>())
            j.Key("insind_page").Int(insind->DataPage()).Key("insind_row").Int(insind->DataRow());
        // The two parts fill at most 48 bits, so the signed cast keeps the value.
        j.Key("old_ts").Int(static_cast<int64_t>(Timestamp(c->oldTsHigh, c->oldTsLow)));
        j.Key("new_ts").Int(static_cast<int64_t>(Timestamp(c->newTsHigh, c->newTsLow)));
    } else if (const auto* a = record.As<cAllocRecord>()) {
        ObjectName(j, objects.FindById(a->objectId, -1));
        j.Key("object_id").Int(a->objectId).Key("alloc_page").Int(a->page).Key("oampg").Int(a->oampg);
        j.Key("ts").Int(a->timestamp);
    } else if (const auto* k = record.As<cCheckpointRecord>()) {
        // A day of 0 is taken as no time recorded, and the member is then null, as it is for
        // Microsoft servers.
        if (!ServerIsMicrosoft() && k->time.days != 0)
            j.Key("time").String(IsoDateTime(k->time.days, k->time.ticks));
        else
            j.Key("time").Null();
    } else if (const auto* s = record.As<cSysindexesRecord>()) {
        ObjectName(j, objects.FindById(s->objectId, -1));
        j.Key("object_id").Int(s->objectId).Key("was").Int(s->was).Key("is").Int(s->is);
    } else if (const auto* e = record.As<cEndXactRecord>()) {
        j.Key("end").String(IsoDateTime(e->end.days, e->end.ticks));
        j.Key("outcome").String(e->outcome == 0 ? "rolled back" : e->outcome == 2 ? "committed" : "unrecognized");
        j.Key("outcome_code").Int(e->outcome);
    } else if (const auto* p = record.As<cProcExecRecord>()) {
        j.StringField("procedure", p->procedure);
    }
    // Reached for kinds without a branch above too; their line is closed again just as it was.
    out += "}\n";
}
