#include "log/sql_writer.h"

#include "log/report_state.h"
#include "log/sql_text.h"
#include "shell/shared_block.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

std::string DatabaseName()
{
    return SharedBlockExists() ? SharedBlock().database.str() : std::string();
}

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

std::optional<Refusal> RefuseValue(const std::string& table, const cColumn& column)
{
    ReportRefusedSql("value:" + table + "." + column.name,
                     "A value of column " + ShownText(column.name) + " of " + ShownText(table) +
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
                                   ValueAt valueAt)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = valueAt(i);
        if (!text.empty() && !IsSqlValue(columns[i].type, text))
            return RefuseValue(table, columns[i]);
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

std::optional<Refusal> CheckMod(const cMod& mod, const std::string& database, CheckedNames* checked = nullptr)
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
    return CheckValues(table.name, table.columns, count,
                       [&](std::size_t i) { return mod.values[i]; });
}

std::string Target(const char* verb, const std::string& database, const std::string& table)
{
    return std::string(verb) + database + ".." + table;
}

// The statements of checked modifications (CheckMod found them good), appended to `out`
// (a buffer the caller keeps from one statement to the next).
void AppendDeleteStatement(std::string& out, const cMod& mod, const std::string& database)
{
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
        AppendCheckedSqlValue(out, table.columns[i].type, mod.values[i]);
    }
    out += '\n';
}

void AppendInsertStatement(std::string& out, const cMod& mod, const std::string& database)
{
    const cDbObject& table = *mod.object;
    const std::size_t count = ModColumnCount(mod);
    out.append("insert ").append(database).append("..").append(table.name).append("\n(");
    // The names of the columns with values, then the values in the same order.
    auto eachValued = [&](auto&& append) {
        bool first = true;
        for (std::size_t i = 0; i < count; ++i) {
            if (mod.values[i].empty())
                continue;
            if (!first)
                out += ", ";
            first = false;
            append(i);
        }
    };
    eachValued([&](std::size_t i) { out += table.columns[i].name; });
    out += ")\nvalues\n(";
    eachValued([&](std::size_t i) { AppendCheckedSqlValue(out, table.columns[i].type, mod.values[i]); });
    out += ")\n";
}

// The statement that puts the modification right (a delete for an insert when undoing)
// or does it again, in `out`.
void AppendStatement(std::string& out, const cMod& mod, const std::string& database, bool insert)
{
    if (insert)
        AppendInsertStatement(out, mod, database);
    else
        AppendDeleteStatement(out, mod, database);
}

bool WriteStatement(cOutputFile& file, const cMod& mod, bool insert)
{
    const std::string database = DatabaseName();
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
std::string RowSql(const cColumnArray& columns, int count, const cDbObject& object)
{
    const std::string database = DatabaseName();
    const std::size_t n = std::min(columns.size(), static_cast<std::size_t>(std::max(count, 0)));
    std::optional<Refusal> refusal = CheckNames(object.name, columns, n, database);
    if (!refusal)
        refusal = CheckValues(object.name, columns, n,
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
    const std::string database = DatabaseName();
    CheckedNames checked;
    for (const cAffectedTable& table : x.tables) {
        for (const cMod& mod : table.mods) {
            if (auto refusal = CheckMod(mod, database, &checked)) {
                std::snprintf(head, sizeof head, "/* transaction: %ld_%d : NOT WRITTEN, ", static_cast<long>(x.xactPage),
                              x.xactRow);
                return file.Write(head + refusal->comment + " */\n");
            }
        }
    }

    const bool redo = RedoFlag() != 0;
    std::snprintf(head, sizeof head, "begin transaction %s%ld_%d\n", redo ? "REDO" : "UNDO",
                  static_cast<long>(x.xactPage), x.xactRow);
    if (!file.Write(head) ||
        !file.Write("/*trans name: " + CommentText(x.name) + "\tuser: " + CommentText(x.user) + "*/\n"))
        return false;
    std::string statement;
    auto write = [&](const cMod& mod) {
        statement.clear();
        AppendStatement(statement, mod, database, mod.operation != 'I');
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

bool WriteRowSql(cOutputFile& file, const cColumnArray& columns, int count, const cDbObject& object)
{
    return file.Write(RowSql(columns, count, object));
}

bool WriteRowSql(std::FILE* file, const cColumnArray& columns, int count, const cDbObject& object)
{
    if (!file)
        return false;
    const std::string text = RowSql(columns, count, object);
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && !std::ferror(file);
}
