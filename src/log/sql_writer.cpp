#include "log/sql_writer.h"

#include "log/report_state.h"
#include "log/sql_text.h"
#include "base/shared_block.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Why a statement cannot be written: the comment that takes its place and the message.
struct Refusal {
    std::string comment;  // the text after "NOT WRITTEN, "
};

std::optional<Refusal> RefuseName(const std::string& name, const char* what)
{
    ReportRefusedSql("name:" + name, "The " + std::string(what) + " name " + ShownText(name) +
                                         " cannot be written safely as an SQL identifier.\n"
                                         "The statements that need it are written as comment lines.\n");
    return Refusal{std::string("a ") + what + " name cannot be written as an SQL identifier"};
}

// The message names the value and, when it is known, the row (`row`: "a row of
// transaction 1234, 5", "row 3 of page 600") where the column's first such value is.
std::optional<Refusal> RefuseValue(const std::string& table, const cColumn& column, std::string_view text,
                                   std::string_view row)
{
    ReportRefusedSql("value:" + table + "." + column.name,
                     "The value " + ShownText(text) + " of column " + ShownText(column.name) + " of " +
                         ShownText(table) + (row.empty() ? std::string() : " (" + std::string(row) + ")") +
                         " cannot be written safely as an SQL literal.\n"
                         "The statements that need it are written as comment lines.\n");
    return Refusal{"a value cannot be written as an SQL literal"};
}

// The names that the statements on a table need.
std::optional<Refusal> CheckNames(const std::string& table, const cColumnArray& columns, std::size_t count,
                                  const std::string& database)
{
    if (!IsSqlIdentifier(database))
        return RefuseName(database, "database");
    if (!IsSqlIdentifier(table))
        return RefuseName(table, "table");
    for (std::size_t i = 0; i < count && i < columns.size(); ++i)
        if (!IsSqlIdentifier(columns[i].name))
            return RefuseName(columns[i].name, "column");
    return std::nullopt;
}

// The values of a row, given as one text per column.
template <class ValueAt>
std::optional<Refusal> CheckValues(const std::string& table, const cColumnArray& columns, std::size_t count,
                                   std::string_view row, ValueAt valueAt)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = valueAt(i);
        if (!text.empty() && !IsSqlValue(columns[i].type, text))
            return RefuseValue(table, columns[i], text, row);
    }
    return std::nullopt;
}

std::size_t ModColumnCount(const cMod& mod)
{
    return mod.object ? std::min(mod.values.size(), mod.object->columns.size()) : 0;
}

// The table and column count whose names were found good last, so that the rows of one
// table do not check the same names again.
struct CheckedNames {
    const cDbObject* table = nullptr;
    std::size_t count = 0;
};

// `row` names the modification's row in messages (empty: not known).
std::optional<Refusal> CheckMod(const cMod& mod, const std::string& database, std::string_view row = {},
                                CheckedNames* checked = nullptr)
{
    if (!mod.object)
        return Refusal{"a row without its table"};
    const cDbObject& table = *mod.object;
    const std::size_t count = ModColumnCount(mod);
    if (!checked || checked->table != &table || checked->count != count) {
        if (auto refusal = CheckNames(table.name, table.columns, count, database))
            return refusal;
        if (checked)
            *checked = {&table, count};
    }
    if (mod.literals)
        return std::nullopt;  // checked where they were made
    return CheckValues(table.name, table.columns, count, row, [&](std::size_t i) { return mod.values[i]; });
}

// A checked value of the modification in its SQL form.
void AppendModValue(std::string& out, const cMod& mod, std::size_t i)
{
    if (mod.literals)
        out += mod.values[i];
    else
        AppendCheckedSqlValue(out, mod.object->columns[i].type, mod.values[i]);
}

std::string Target(const char* verb, const std::string& database, const std::string& table)
{
    return std::string(verb) + database + ".." + table;
}

// The delete statement of a modification of literals: its length, and (PutDeleteStatement)
// the text itself put at `at`, the end returned.
std::size_t DeleteStatementLength(const cMod& mod, const std::string& database)
{
    const cDbObject& table = *mod.object;
    std::size_t length = 7 + database.size() + 2 + table.name.size() + 7 + 1;  // "delete " .. "\nwhere\n" .. "\n"
    std::size_t valued = 0;
    for (std::size_t i = 0; i < ModColumnCount(mod); ++i) {
        if (const std::size_t n = mod.values[i].size()) {
            length += table.columns[i].name.size() + 3 + n;
            ++valued;
        }
    }
    return length + (valued > 1 ? 5 * (valued - 1) : 0);
}

char* PutDeleteStatement(char* at, const cMod& mod, const std::string& database)
{
    const auto put = [&at](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
    const cDbObject& table = *mod.object;
    put("delete ");
    put(database);
    put("..");
    put(table.name);
    put("\nwhere\n");
    bool first = true;
    for (std::size_t i = 0; i < ModColumnCount(mod); ++i) {
        const std::string_view value = mod.values[i];
        if (value.empty())
            continue;
        if (!first)
            put("\nAND\n");
        first = false;
        put(table.columns[i].name);
        put(" = ");
        put(value);
    }
    *at++ = '\n';
    return at;
}

// The statements of checked modifications (CheckMod found them good), appended to `out`
// (a buffer the caller keeps from one statement to the next).
void AppendDeleteStatement(std::string& out, const cMod& mod, const std::string& database)
{
    if (mod.literals) {
        const std::size_t start = out.size();
        out.resize(start + DeleteStatementLength(mod, database));
        PutDeleteStatement(out.data() + start, mod, database);
        return;
    }
    const cDbObject& table = *mod.object;
    out.append("delete ").append(database).append("..").append(table.name).append("\nwhere\n");
    bool first = true;
    for (std::size_t i = 0; i < ModColumnCount(mod); ++i) {
        if (mod.values[i].empty())
            continue;
        if (!first)
            out += "\nAND\n";
        first = false;
        out.append(table.columns[i].name).append(" = ");
        AppendModValue(out, mod, i);
    }
    out += '\n';
}

// The names of the columns with values, in order.
template <typename Each>
void EachValued(const cMod& mod, std::size_t count, std::string& out, Each each)
{
    bool first = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (mod.values[i].empty())
            continue;
        if (!first)
            out += ", ";
        first = false;
        each(i);
    }
}

// An insert statement up to its first value.
void AppendInsertHead(std::string& out, const cMod& mod, const std::string& database)
{
    const cDbObject& table = *mod.object;
    out.append("insert ").append(database).append("..").append(table.name).append("\n(");
    EachValued(mod, ModColumnCount(mod), out, [&](std::size_t i) { out += table.columns[i].name; });
    out += ")\nvalues\n(";
}

// The head of an insert statement depends only on the table and on which of its columns
// have values: the rows of a transaction mostly share a few heads, so each is made once
// for the transaction.
class InsertHeads {
public:
    explicit InsertHeads(const std::string& database) : database_(database) {}

    std::string_view For(const cMod& mod)
    {
        const std::size_t count = ModColumnCount(mod);
        if (count > kMaxColumns) {
            scratch_.clear();
            AppendInsertHead(scratch_, mod, database_);
            return scratch_;
        }
        std::bitset<kMaxColumns> valued;
        for (std::size_t i = 0; i < count; ++i)
            if (!mod.values[i].empty())
                valued.set(i);
        for (const Head& head : heads_)
            if (head.table == mod.object.get() && head.count == count && head.valued == valued)
                return head.text;
        if (heads_.size() == kMaxHeads)
            heads_.erase(heads_.begin());
        Head& head = heads_.emplace_back(Head{mod.object.get(), count, valued, {}});
        AppendInsertHead(head.text, mod, database_);
        return head.text;
    }

private:
    static constexpr std::size_t kMaxColumns = 256;
    static constexpr std::size_t kMaxHeads = 16;
    struct Head {
        const cDbObject* table;
        std::size_t count;
        std::bitset<kMaxColumns> valued;
        std::string text;
    };
    const std::string& database_;
    std::vector<Head> heads_;
    std::string scratch_;
};

// The values of an insert statement of literals, after its head: their length, and the
// text itself put at `at` (the end returned).
std::size_t LiteralValuesLength(const cMod& mod)
{
    const std::size_t count = ModColumnCount(mod);
    std::size_t length = 2;  // ")\n"
    std::size_t valued = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (const std::size_t n = mod.values[i].size()) {
            length += n;
            ++valued;
        }
    }
    return length + (valued > 1 ? 2 * (valued - 1) : 0);
}

char* PutLiteralValues(char* at, const cMod& mod)
{
    const std::size_t count = ModColumnCount(mod);
    bool first = true;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view value = mod.values[i];
        if (value.empty())
            continue;
        if (!first)
            at = std::copy_n(", ", 2, at);
        first = false;
        at = std::copy(value.begin(), value.end(), at);
    }
    return std::copy_n(")\n", 2, at);
}

// An insert statement: its head (from `heads` when given), then the values in the order
// of the names.
void AppendInsertStatement(std::string& out, const cMod& mod, const std::string& database,
                           InsertHeads* heads = nullptr)
{
    if (heads)
        out += heads->For(mod);
    else
        AppendInsertHead(out, mod, database);
    if (mod.literals) {
        const std::size_t start = out.size();
        out.resize(start + LiteralValuesLength(mod));
        PutLiteralValues(out.data() + start, mod);
        return;
    }
    EachValued(mod, ModColumnCount(mod), out, [&](std::size_t i) { AppendModValue(out, mod, i); });
    out += ")\n";
}

// The statement that puts the modification right (a delete for an insert when undoing)
// or does it again, in `out`.
void AppendStatement(std::string& out, const cMod& mod, const std::string& database, bool insert,
                     InsertHeads* heads = nullptr)
{
    if (insert)
        AppendInsertStatement(out, mod, database, heads);
    else
        AppendDeleteStatement(out, mod, database);
}

bool WriteStatement(cOutputFile& file, const cMod& mod, bool insert)
{
    const std::string database = CurrentDatabaseName();
    if (auto refusal = CheckMod(mod, database))
        return file.Write("/* statement NOT WRITTEN, " + refusal->comment + " */\n");
    std::string out;
    AppendStatement(out, mod, database, insert);
    return file.Write(out);
}

std::string RowStatement(const cColumnArray& columns, std::size_t count, const cDbObject& object,
                         const std::string& database, bool insert)
{
    std::string out;
    if (insert) {
        out = Target("insert ", database, object.name) + "\n(";
        for (std::size_t i = 0; i < count; ++i)
            out += (i ? ", " : "") + columns[i].name;
        out += ")\nvalues\n(";
        for (std::size_t i = 0; i < count; ++i) {
            if (i)
                out += ", ";
            if (columns[i].value.empty())
                out += "NULL";
            else
                AppendSqlValue(out, columns[i].type, columns[i].value);
        }
        return out + ")\ngo\n";
    }
    out = Target("delete ", database, object.name) + "\nwhere ";
    bool first = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (columns[i].value.empty())
            continue;
        if (!first)
            out += "\nAND\n";
        first = false;
        out += columns[i].name + " = ";
        AppendSqlValue(out, columns[i].type, columns[i].value);
    }
    return out + "\ngo\n";
}

// The row statement, or the comment line that takes its place.
std::string RowSql(const cColumnArray& columns, int count, const cDbObject& object, std::string_view row)
{
    const std::string database = CurrentDatabaseName();
    const std::size_t n = std::min(columns.size(), static_cast<std::size_t>(std::max(count, 0)));
    std::optional<Refusal> refusal = CheckNames(object.name, columns, n, database);
    if (!refusal)
        refusal = CheckValues(object.name, columns, n, row,
                              [&](std::size_t i) -> const std::string& { return columns[i].value; });
    if (refusal)
        return "/* row NOT WRITTEN, " + refusal->comment + " */\n";
    return RowStatement(columns, n, object, database, RedoFlag() != 0);
}

}  // namespace

bool WriteDeleteStatement(cOutputFile& file, const cMod& mod)
{
    return WriteStatement(file, mod, false);
}

bool WriteInsertStatement(cOutputFile& file, const cMod& mod)
{
    return WriteStatement(file, mod, true);
}

bool WriteSqlValue(cOutputFile& file, const cColumn& column, const std::string& text)
{
    std::string out;
    if (!AppendSqlValue(out, column.type, text))
        return false;
    return file.Write(out);
}

bool WriteSqlTransaction(cOutputFile& file, const cXact& x)
{
    char head[96];
    if (x.parseError) {
        std::snprintf(head, sizeof head, "/* transaction: %ld_%d : DATA PARSE ERROR */\n", static_cast<long>(x.xactPage),
                      x.xactRow);
        return file.Write(head);
    }
    // Every statement is checked before anything of the transaction is written: it is
    // written whole or not at all.
    const std::string database = CurrentDatabaseName();
    const std::string row = "a row of transaction " + std::to_string(x.xactPage) + ", " + std::to_string(x.xactRow);
    CheckedNames checked;
    for (const cAffectedTable& table : x.tables) {
        for (const cMod& mod : table.mods) {
            if (auto refusal = CheckMod(mod, database, row, &checked)) {
                std::snprintf(head, sizeof head, "/* transaction: %ld_%d : NOT WRITTEN, ", static_cast<long>(x.xactPage),
                              x.xactRow);
                return file.Write(head + refusal->comment + " */\n");
            }
        }
    }

    const bool redo = RedoFlag() != 0;
    std::snprintf(head, sizeof head, "begin transaction %s%ld_%d\n", redo ? "REDO" : "UNDO",
                  static_cast<long>(x.xactPage), x.xactRow);
    // A damaged id may hold a negative part, whose minus sign would make the name no
    // identifier: it is written as "_" (UNDO_1_1 for page -1, row 1), which no undamaged
    // id gives.
    std::replace(head, head + std::strlen(head), '-', '_');
    if (!file.Write(head) ||
        !file.Write("/*trans name: " + CommentText(x.name) + "\tuser: " + CommentText(x.user) + "*/\n"))
        return false;
    std::string statement;
    InsertHeads heads(database);
    // A statement of literals, whose length is known before it is made, is put straight
    // into the output when it has room.
    const auto put = [&](std::size_t length, const auto& fill) {
        char* room = file.Room(length);
        if (!room) {
            statement.resize(length);
            room = statement.data();
        }
        fill(room);
        return room != statement.data() || file.Write(statement);
    };
    auto write = [&](const cMod& mod) {
        if (mod.literals && mod.operation != 'I') {
            const std::string_view head = heads.For(mod);
            return put(head.size() + LiteralValuesLength(mod),
                       [&](char* at) { PutLiteralValues(std::copy(head.begin(), head.end(), at), mod); });
        }
        if (mod.literals)
            return put(DeleteStatementLength(mod, database),
                       [&](char* at) { PutDeleteStatement(at, mod, database); });
        statement.clear();
        AppendStatement(statement, mod, database, mod.operation != 'I', &heads);
        return file.Write(statement);
    };
    if (redo) {
        for (const cAffectedTable& table : x.tables)
            for (const cMod& mod : table.mods)
                if (!write(mod))
                    return false;
    } else {
        for (auto t = x.tables.rbegin(); t != x.tables.rend(); ++t)
            for (auto m = t->mods.rbegin(); m != t->mods.rend(); ++m)
                if (!write(*m))
                    return false;
    }
    return file.Write(x.status == 'C' ? "commit transaction\ngo\n\n" : "rollback transaction\ngo\n\n");
}

bool WriteRowSql(cOutputFile& file, const cColumnArray& columns, int count, const cDbObject& object,
                 std::string_view row)
{
    return file.Write(RowSql(columns, count, object, row));
}

bool WriteRowSql(std::FILE* file, const cColumnArray& columns, int count, const cDbObject& object,
                 std::string_view row)
{
    if (!file)
        return false;
    const std::string text = RowSql(columns, count, object, row);
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && !std::ferror(file);
}
