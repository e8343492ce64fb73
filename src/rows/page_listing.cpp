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

constexpr uint8_t kTextPageIndexId = 255;
constexpr int kTextPiece = 512;

bool IsBinaryType(uint8_t type)
{
    return type == kBinary || type == kVarBinary;
}

bool IsQuotedInSpreadsheet(uint8_t type)
{
    return type == kChar || type == kVarChar || type == kSmallDateTime || type == kDateTime ||
           type == kDateTimeN;
}

int ClampCount(const cColumnArray& columns, int count)
{
    return std::clamp(count, 0, static_cast<int>(columns.size()));
}

// The catalog keeps a clustered index's index id 1 as 0, the table's own entry.
int CatalogIndexId(uint8_t indid)
{
    return indid == 1 ? 0 : indid;
}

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

void ListIndexSummary(const cPage& page)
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
    for (const char* text : {"index", static_cast<const char*>(id), static_cast<const char*>(level)}) {
        cColumn column;
        column.value = text;
        summary.push_back(std::move(column));
    }
    WriteScreenRow(summary, 3);
}

void WriteHeading(const cColumnArray& columns, int count)
{
    const cSharedBlock& block = SharedBlock();
    for (int i = 0; i < count; ++i) {
        PrintText("%s", ReportText(columns[i].name).c_str());
        if (i + 1 < count)
            PrintText("%c", block.fieldSeparator);
        else
            PrintText("%c%c", block.rowSeparator, block.rowSeparator);
    }
}

void ReleaseValueTexts(cColumnArray& columns, int count)
{
    for (int i = 0; i < count; ++i) {
        columns[i].value.clear();
        columns[i].value.shrink_to_fit();
    }
}

void MissingWriter(const char* what)
{
    ReportError("Cannot save %s: no writer for it in this build", what);
}

}  // namespace

bool ListPageRows(DBPROCESS* connection, std::FILE* file, int kind, cDbObjectArray& catalog,
                  const cPage& page, cColumnArray& columns, const PageWriters* writers, long* rows)
{
    cDbObject* object = PageObject(catalog, page);
    if (!object)
        return false;

    const uint8_t indid = page.indid();
    if (indid == kTextPageIndexId) {
        if (!file) {
            ListTextPage(page);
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
        ListIndexSummary(page);
        return true;
    }

    const auto* writeRowSql = writers && writers->writeRowSql ? &writers->writeRowSql : nullptr;
    if (file && kind == kOutputSql && !writeRowSql) {
        MissingWriter("rows as SQL");
        return false;
    }
    const int count = LoadColumns(connection, *object, &columns);
    if (count == 0)
        return true;
    if (!file)
        WriteHeading(columns, count);

    const int slots = page.SlotCount();
    for (int i = 0; i < slots; ++i) {
        if (DecodePageRow(count, columns, page, i, 0) != 1)
            continue;
        if (rows)
            ++*rows;
        if (!file)
            WriteScreenRow(columns, count);
        else if (kind == kOutputBulkCopy)
            WriteBcpRow(file, columns, count);
        else if (kind == kOutputSql)
            (*writeRowSql)(file, columns, count, *object);
        else if (kind == kOutputSpreadsheet)
            WritePrnRow(file, columns, count);
    }
    if (!file)
        ShowText();
    ReleaseValueTexts(columns, count);
    return true;
}

void WriteScreenRow(const cColumnArray& columns, int count)
{
    const cSharedBlock& block = SharedBlock();
    count = ClampCount(columns, count);
    for (int i = 0; i < count; ++i) {
        const cColumn& column = columns[i];
        if (i > 0)
            PrintText("%c", block.fieldSeparator);
        std::string piece;
        if (IsBinaryType(column.type) && !column.value.empty())
            piece = "0x";
        for (char c : column.value) {
            switch (c) {
            case '\r': piece += "\\r"; break;
            case '\n': piece += "\\n"; break;
            case '\t': piece += "\\t"; break;
            default: piece += c; break;
            }
        }
        if (!piece.empty())
            PrintText("%s", piece.c_str());
    }
    PrintText("%c", block.rowSeparator);
}

void WriteBcpRow(std::FILE* file, const cColumnArray& columns, int count)
{
    const cSharedBlock& block = SharedBlock();
    count = ClampCount(columns, count);
    for (int i = 0; i < count; ++i) {
        std::fprintf(file, "%s", columns[i].value.c_str());
        std::fprintf(file, "%c", i + 1 < count ? block.fieldSeparator : block.rowSeparator);
    }
}

void WritePrnRow(std::FILE* file, const cColumnArray& columns, int count)
{
    count = ClampCount(columns, count);
    for (int i = 0; i < count; ++i) {
        const cColumn& column = columns[i];
        if (i > 0)
            std::fputs(", ", file);
        if (IsQuotedInSpreadsheet(column.type))
            std::fprintf(file, "\"%s\"", column.value.c_str());
        else if (IsBinaryType(column.type) && !column.value.empty())
            std::fprintf(file, "0x%s", column.value.c_str());
        else
            std::fprintf(file, "%s", column.value.c_str());
    }
    std::fputs("\n", file);
}

void ListTextPage(const cPage& page)
{
    const int end = std::min<int>(page.freeoff(), kPageSize);
    const uint8_t* bytes = page.Buffer();
    for (int at = kPageHeaderSize; at < end; at += kTextPiece) {
        const int pieceEnd = std::min(at + kTextPiece, end);
        const auto* first = reinterpret_cast<const char*>(bytes + at);
        const auto* last = reinterpret_cast<const char*>(bytes + pieceEnd);
        PrintTextRaw(std::string_view(first, static_cast<std::size_t>(std::find(first, last, '\0') - first)));
    }
}
