/*
 * Turns times, rows and column definitions into JSON, giving most facts twice: in a raw form to
 * compare exactly and in a form to read. The work of rendering is left to the value and schema
 * helpers, so this code only decides which members an entry has.
 */
#include "truth_format.h"

namespace mkimage {

nlohmann::json TimeJson(const ServerTime& t) {
    return {{"days", t.days}, {"ticks", t.ticks}, {"text", FormatServerTime(t)}};
}

// Pairs columns and values by position, so values needs an entry for every column. A null value
// keeps its entry, with empty hex and text.
nlohmann::json ValuesJson(const TableDef& table, const std::vector<Value>& values) {
    nlohmann::json out = nlohmann::json::array();
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& c = table.columns[i];
        const Value& v = values[i];
        nlohmann::json e = {{"column", c.name},
                            {"column_hex", Hex(c.name)},
                            {"type", RenderedType(c.type, c.length)},
                            {"source_type", ConversionSourceType(c.type, c.length)},
                            {"null", v.null},
                            {"hex", NativeHex(c, v)},
                            {"text", ReadableValue(c, v)}};
        // For these columns hex and text show only the number of the first text page, so the value
        // itself is added here. Its length counts bytes, not characters.
        if (c.IsText() && !v.null) {
            if (c.type == dtype::kText) e["content"] = v.bytes;
            else e["content_hex"] = Hex(v.bytes);
            e["content_length"] = v.bytes.size();
        }
        out.push_back(std::move(e));
    }
    return out;
}

nlohmann::json ColumnsJson(const TableDef& t) {
    // Starting from an explicit array makes a table without columns give [] and not null.
    nlohmann::json cols = nlohmann::json::array();
    for (const ColumnDef& c : t.columns)
        cols.push_back({{"colid", c.colid},
                        {"name", c.name},
                        {"name_hex", Hex(c.name)},
                        {"type", c.type},
                        {"type_name", TypeName(c.type)},
                        {"rendered_type", RenderedType(c.type, c.length)},
                        {"length", c.length},
                        {"offset", c.offset},
                        {"prec", c.prec},
                        {"scale", c.scale},
                        {"variable", c.variable}});
    return cols;
}

}  // namespace mkimage
