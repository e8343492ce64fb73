/*
 * Builds the text that a save must write out of the ground truth's data_rows. Table goes through
 * Pages, Page through Rows, and Row writes a single row in the chosen layout, so a table's text is
 * its rows' texts one after another, with no header between pages. The truth and the
 * ExpectedReport that supplies the values are held by reference and must outlive the object.
 */
#include "e2e/recover/expected_saves.h"

#include <map>

namespace report_e2e {

using nlohmann::json;

std::string Join(const std::vector<std::string>& items, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? separator : "") + items[i];
    return out;
}

ExpectedSaves::ExpectedSaves(const json& truth, const ExpectedReport& expected)
    : truth_(truth), expected_(expected), database_(truth["database"]["name"].get<std::string>())
{
}

// The map sorts by partition number, and within a partition the pages keep their order in
// data_rows: partitions 2, 1, 2 come out as 1, 2, 2. The pointers lead into the truth, and a table
// without pages gives an empty list.
std::vector<const json*> ExpectedSaves::Pages(const std::string& table) const
{
    std::map<int, std::vector<const json*>> byPartition;
    for (const json& page : truth_["data_rows"])
        if (page["table"] == table)
            byPartition[page["partition"].get<int>()].push_back(&page);
    std::vector<const json*> pages;
    for (const auto& [partition, chain] : byPartition)
        pages.insert(pages.end(), chain.begin(), chain.end());
    return pages;
}

// A row in the truth does not go with its table's name and id by itself; they are copied from the
// page, because Row needs the table for its SQL target.
json ExpectedSaves::DataRow(const json& page, const json& row)
{
    return json{{"table_id", page["table_id"]}, {"table", page["table"]}, {"values", row["values"]}};
}

// Sorts by slot number whatever order the truth lists the rows in.
std::vector<json> ExpectedSaves::Rows(const json& page) const
{
    std::map<int, const json*> bySlot;
    for (const json& row : page["rows"])
        bySlot[row["slot"].get<int>()] = &row;
    std::vector<json> rows;
    for (const auto& [slot, row] : bySlot)
        rows.push_back(DataRow(page, *row));
    return rows;
}

std::string ExpectedSaves::Row(const json& row, SaveLayout layout) const
{
    const std::size_t n = row["values"].size();
    std::vector<std::string> fields, names, conditions;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string raw = expected_.RawValue(row, i);
        const int type = row["values"][i]["type"].get<int>();
        const std::string name = expected_.Column(row, i)["name"].get<std::string>();
        names.push_back(name);
        switch (layout) {
        case SaveLayout::Prn:
            // char, varchar, datetime and smalldatetime between double quotes (and any
            // value holding a quote, a comma or a line end), a quote inside written
            // twice; binary with "0x" when it is not empty.
            if (type == 47 || type == 58 || type == 61 || raw.find_first_of("\",\r\n") != std::string::npos) {
                // A value a"b is written as "a""b".
                std::string quoted = "\"";
                for (char c : raw)
                    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                fields.push_back(quoted + "\"");
            } else {
                fields.push_back(type == 45 && !raw.empty() ? "0x" + raw : raw);
            }
            break;
        case SaveLayout::Bcp: fields.push_back(raw); break;
        case SaveLayout::Delete:
            // Columns with an empty value are left out of the where clause: with a and c filled
            // and b empty, only the conditions on a and c are joined by AND.
            if (!raw.empty())
                conditions.push_back(name + " = " + expected_.SqlValue(row, i));
            break;
        // Writes NULL instead of leaving the column out, since names and fields must match up one
        // to one.
        case SaveLayout::Insert: fields.push_back(raw.empty() ? "NULL" : expected_.SqlValue(row, i)); break;
        }
    }
    const std::string target = database_ + ".." + row["table"].get<std::string>();
    // Only the SQL layouts give up such a row and put a comment in its place; Prn and Bcp write it
    // all the same.
    if ((layout == SaveLayout::Delete || layout == SaveLayout::Insert) && !expected_.SqlWritable(row))
        return "/* row NOT WRITTEN, a value cannot be written as an SQL literal */\n";
    switch (layout) {
    case SaveLayout::Prn: return Join(fields, ", ") + "\n";
    case SaveLayout::Bcp: return Join(fields, "\t") + "\n";
    case SaveLayout::Delete: return "delete " + target + "\nwhere " + Join(conditions, "\nAND\n") + "\ngo\n";
    case SaveLayout::Insert:
        return "insert " + target + "\n(" + Join(names, ", ") + ")\nvalues\n(" + Join(fields, ", ") + ")\ngo\n";
    }
    return "";
}

std::string ExpectedSaves::Page(const json& page, SaveLayout layout) const
{
    std::string out;
    for (const json& row : Rows(page))
        out += Row(row, layout);
    return out;
}

std::string ExpectedSaves::Table(const std::string& table, SaveLayout layout) const
{
    std::string out;
    for (const json* page : Pages(table))
        out += Page(*page, layout);
    return out;
}

}  // namespace report_e2e
