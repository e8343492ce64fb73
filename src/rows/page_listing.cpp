/*
 * Turns one page into lines of text, choosing the form by the page's index id: raw text for a text
 * or image page, one summary line for an index page, one line a row for a data page. For a data
 * page ListPageRows loads the column descriptions, then decodes slot after slot into the same
 * column array, and a row writer reads the value texts back before the next slot overwrites them.
 * The screen and bulk-copy lines take their separators from the shared block, while the
 * spreadsheet line has fixed ones.
 */
#include "rows/page_listing.h"

#include "pages/page.h"
#include "rows/column_loader.h"
#include "rows/row_decoder.h"
#include "base/document.h"
#include "base/errors.h"
#include "base/report_text.h"
#include "base/shared_block.h"

#include <algorithm>

namespace {

using namespace dbtype;

constexpr std::size_t kTextPiece = 512;

bool IsBinaryType(uint8_t type)
{
    return type == kBinary || type == kVarBinary;
}

bool IsQuotedInSpreadsheet(uint8_t type)
{
    return type == kChar || type == kVarChar || type == kSmallDateTime || type == kDateTime ||
           type == kDateTimeN;
}

// Keeps the index loops inside the array: a count of 5 for 3 columns becomes 3, a negative one 0.
// The writers clamp before the loop because the last field is recognised by comparing with count.
int ClampCount(const cColumnArray& columns, int count)
{
    return std::clamp(count, 0, static_cast<int>(columns.size()));
}

// Tries the catalog's current entry before searching. Id and index id must both match, and the
// result can be null, which the caller has to test.
cDbObject* PageObject(cDbObjectArray& catalog, const cPage& page)
{
    const int32_t objid = page.objid();
    const int indexId = CatalogIndexId(page.indid());
    if (catalog.cursor >= 0 && static_cast<std::size_t>(catalog.cursor) < catalog.size()) {
        cDbObject& current = catalog[static_cast<std::size_t>(catalog.cursor)];
        if (current.id == objid && current.indexId == indexId)
            return &current;
    }
    return catalog.FindById(objid, indexId);
}

void ListIndexSummary(const cPage& page, cTextSink& out)
{
    char id[32];
    char level[32];
    const uint8_t indid = page.indid();
    if (indid == 1)
        std::snprintf(id, sizeof id, "%s", "clustered");
    else
        std::snprintf(id, sizeof id, "id: %hd", static_cast<short>(indid));
    std::snprintf(level, sizeof level, "level: %hd", static_cast<short>(page.level()));
    // Columns of their own: the display array may hold a binary column, whose "0x"
    // would land in front of the summary.
    cColumnArray summary;
    // The casts give the three items one type; a char array beside a string literal would leave
    // the list's element type undeducible.
    for (const char* text : {"index", static_cast<const char*>(id), static_cast<const char*>(level)}) {
        cColumn column;
        column.value = text;
        summary.push_back(std::move(column));
    }
    WriteScreenRow(summary, 3, out);
}

void WriteHeading(const cColumnArray& columns, int count, cTextSink& out)
{
    const cSharedBlock& block = SharedBlock();
    for (int i = 0; i < count; ++i) {
        out.Print("%s", ReportText(columns[i].name).c_str());
        if (i + 1 < count)
            out.Print("%c", block.fieldSeparator);
        else
            out.Print("%c%c", block.rowSeparator, block.rowSeparator);
    }
}

// Clearing alone would keep each string's storage, so shrink_to_fit asks for it to be given back
// as well.
void ReleaseValueTexts(cColumnArray& columns, int count)
{
    for (int i = 0; i < count; ++i) {
        columns[i].value.clear();
        columns[i].value.shrink_to_fit();
    }
}

// A spreadsheet field that holds these is quoted whatever its type: unquoted, it would
// end its field or its row, or be read as a quoted field.
bool NeedsSpreadsheetQuotes(std::string_view value)
{
    return value.find_first_of("\",\r\n") != std::string_view::npos;
}

// A quoted spreadsheet field: a double quote written twice, every other byte as it is.
void AppendSpreadsheetQuoted(std::string& out, std::string_view value)
{
    // For example, 5" pipe becomes "5"" pipe".
    out += '"';
    for (char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// The bytes of a saved line, a NUL among them (the caller checks the stream).
void WriteBytes(std::FILE* file, const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), file);
}

void MissingWriter(const char* what)
{
    ReportError("Cannot save %s: no writer for it in this build", what);
}

}  // namespace

bool ListPageRows(DBPROCESS* connection, std::FILE* file, int kind, cDbObjectArray& catalog,
                  const cPage& page, cColumnArray& columns, const PageWriters* writers, cTextSink& out,
                  long* rows)
{
    cDbObject* object = PageObject(catalog, page);
    if (!object) {
        if (file)
            ReportError("Page %ld belongs to no object of the catalog: nothing of it is saved\n",
                        static_cast<long>(page.thispage()));
        return false;
    }

    const uint8_t indid = page.indid();
    // Has to come before the test for a non-zero index id, which a text page would also pass and
    // then be listed as an index page.
    if (indid == kTextPageIndexId) {
        if (!file) {
            ListTextPage(page, out);
            return true;
        }
        if (!writers || !writers->saveTextPage) {
            MissingWriter("a text page");
            return false;
        }
        writers->saveTextPage(file, page, kind);
        return true;
    }
    if (indid != 0) {
        ListIndexSummary(page, out);
        return true;
    }

    const auto* writeRowSql = writers && writers->writeRowSql ? &writers->writeRowSql : nullptr;
    // Refused before the columns are loaded, so a save that cannot be written does no catalog
    // work.
    if (file && kind == kOutputSql && !writeRowSql) {
        MissingWriter("rows as SQL");
        return false;
    }
    const int count = LoadColumns(connection, *object, &columns);
    if (count == kColumnsRefused)
        return false;  // with its message
    if (count == 0)
        return true;
    if (!file)
        WriteHeading(columns, count, out);

    // Taken once, so the slot count and every row are read with the same byte order.
    const ServerDialect dialect = CurrentDialect();
    const int slots = page.SlotCount(dialect.bigEndian);
    for (int i = 0; i < slots; ++i) {
        // A skipped slot leaves a gap in the numbering: the SQL writer receives the slot number i,
        // not a running row count.
        if (DecodePageRow(count, columns, page, i, 0, dialect) != 1)
            continue;
        if (rows)
            ++*rows;
        if (!file)
            WriteScreenRow(columns, count, out);
        else if (kind == kOutputBulkCopy)
            WriteBcpRow(file, columns, count);
        else if (kind == kOutputSql)
            (*writeRowSql)(file, columns, count, *object, page.thispage(), i);
        else if (kind == kOutputSpreadsheet)
            WritePrnRow(file, columns, count);
    }
    ReleaseValueTexts(columns, count);
    return true;
}

void WriteScreenRow(const cColumnArray& columns, int count, cTextSink& out)
{
    const cSharedBlock& block = SharedBlock();
    count = ClampCount(columns, count);
    for (int i = 0; i < count; ++i) {
        const cColumn& column = columns[i];
        if (i > 0)
            out.Print("%c", block.fieldSeparator);
        std::string piece;
        // An empty value gets no prefix, so it stays an empty field instead of a bare "0x".
        if (IsBinaryType(column.type) && !column.value.empty())
            piece = "0x";
        AppendReportText(piece, column.value);
        if (!piece.empty())
            out.Print("%s", piece.c_str());
    }
    out.Print("%c", block.rowSeparator);
}

void WriteBcpRow(std::FILE* file, const cColumnArray& columns, int count)
{
    const cSharedBlock& block = SharedBlock();
    count = ClampCount(columns, count);
    std::string line;
    for (int i = 0; i < count; ++i) {
        line += columns[i].value;
        // The last field gets the row separator in place of a field separator; with no columns the
        // line stays empty, without a terminator.
        line += i + 1 < count ? block.fieldSeparator : block.rowSeparator;
    }
    WriteBytes(file, line);
}

void WritePrnRow(std::FILE* file, const cColumnArray& columns, int count)
{
    count = ClampCount(columns, count);
    std::string line;
    for (int i = 0; i < count; ++i) {
        const cColumn& column = columns[i];
        if (i > 0)
            line += ", ";
        // The type alone is enough to quote, so an empty char value is written as "". A char a"b,
        // an int 7 and an empty varbinary give "a""b", 7, and then an empty field.
        if (IsQuotedInSpreadsheet(column.type) || NeedsSpreadsheetQuotes(column.value))
            AppendSpreadsheetQuoted(line, column.value);
        else if (IsBinaryType(column.type) && !column.value.empty())
            line.append("0x").append(column.value);
        else
            line += column.value;
    }
    line += '\n';
    WriteBytes(file, line);
}

void ListTextPage(const cPage& page, cTextSink& out)
{
    const std::string_view text = page.TextBytes();
    // A zero byte ends its own piece, not the listing. With 1200 bytes the pieces start at 0, 512
    // and 1024; a zero at 600 drops 600 to 1023, and output resumes at 1024.
    for (std::size_t at = 0; at < text.size(); at += kTextPiece) {
        const std::string_view piece = text.substr(at, kTextPiece);
        out.Append(piece.substr(0, piece.find('\0')));
    }
}
