/*
 * Turns one row's bytes into column texts and measures how many of those bytes a decode needs. A
 * row travels as a span that ends where its page ends, and reads are bounded by that span's size.
 * DecodeRow first has LocateVarColumns rebuild the starts and lengths of the variable columns,
 * then walks the columns in order and passes their bytes to the renderers, which share one scratch
 * buffer. DecodePageRow and PageRowBytes get from a page and row number to those bytes, and take
 * the row-length offset from the same helper.
 */
#include "rows/row_decoder.h"

#include "pages/byte_order.h"
#include "pages/page.h"
#include "rows/renderers.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::size_t kErrorTextLimit = 256;

std::string InvalidRowLength(int length)
{
    char text[64];
    std::snprintf(text, sizeof text, "error: Invalid row length (%d) found\n", length);
    return text;
}

}  // namespace

RowBytes RowBytesOf(const cPage& page, const uint8_t* row)
{
    const std::size_t left = row ? page.BytesLeft(row) : 0;
    return left ? RowBytes(row, left) : RowBytes();
}

// The checks run in the order the reads need them: the length field, then R, then the offset
// table. The last check comes after the loop, so entries may already be filled when -1 is returned
// and must not be used then.
int LocateVarColumns(int rowLengthOffset, RowBytes row, cVarEntries& entries, std::string* errorText, bool bigEndian)
{
    const auto fail = [&](std::string text) {
        if (errorText)
            *errorText = std::move(text);
        return -1;
    };
    if (row.empty())
        return fail(InvalidRowLength(0));
    const int n = row[0];
    if (n == 0)
        return 0;

    const int L = rowLengthOffset;
    const int available = static_cast<int>(row.size());
    if (L < 0 || L + 2 > available) {
        char text[64];
        std::snprintf(text, sizeof text, "error: Row length offset (%d) outside the page\n", L);
        return fail(text);
    }
    const int R = GetInt2(row.data() + L, bigEndian);
    if (R < 0 || R > kMaxRowLength)
        return fail(InvalidRowLength(R));
    // The row must lie on the page and hold its offset table after the length field.
    if (R > available || R - 1 - n < L + 2)
        return fail(InvalidRowLength(R));

    // Example: L = 250 gives base 0. Table bytes 252, 6 and 11 give starts 252, 262 (6 is below
    // 252, so base becomes 256) and 267, hence lengths 10 and 5. One step per entry is the most,
    // so no length exceeds 255.
    int base = (L + 2) & ~0xFF;
    int previous = 0;
    for (int k = 0; k <= n; ++k) {
        int start = base + row[R - 1 - k];
        if (k > 0 && start < previous) {
            base += 256;
            start += 256;
        }
        if (k > 0)
            entries[k - 1].length = start - previous;
        // A start can pass the end of the span before the check after the loop rejects the row;
        // the clamp keeps the pointer within the span or just past it.
        entries[k].start = row.data() + std::min(start, available);
        entries[k].length = 0;
        previous = start;
    }
    // The starts only grow, so the last one bounds them all.
    if (previous > R)
        return fail(InvalidRowLength(R));
    return n;
}

std::size_t FixedExtent(int count, const cColumnArray& columns)
{
    std::size_t need = 1;
    const int columnCount = std::min<int>(count, static_cast<int>(columns.size()));
    for (int i = 0; i < columnCount; ++i) {
        const cColumn& column = columns[i];
        // Every fixed value is read at its offset for at most its length or 8 bytes.
        if (!column.variable && column.offset >= 0)
            need = std::max<std::size_t>(need, static_cast<std::size_t>(column.offset) +
                                                   std::max<std::size_t>(column.length, 8));
    }
    return need;
}

std::size_t RowExtent(int count, const cColumnArray& columns, int rowLengthOffset, RowBytes row, bool bigEndian)
{
    return RowExtent(FixedExtent(count, columns), rowLengthOffset, row, bigEndian);
}

std::size_t RowExtent(std::size_t fixedExtent, int rowLengthOffset, RowBytes row, bool bigEndian)
{
    if (row.empty())
        return 0;
    std::size_t need = fixedExtent;
    const int L = rowLengthOffset;
    if (row[0] > 0 && L >= 0) {
        need = std::max<std::size_t>(need, static_cast<std::size_t>(L) + 2);
        // R is read only when its field lies in the row. A negative R counts as 0, and one past
        // the end is cut by the final min.
        if (static_cast<std::size_t>(L) + 2 <= row.size())
            need = std::max<std::size_t>(need, static_cast<std::size_t>(std::max<int>(GetInt2(row.data() + L, bigEndian), 0)));
    }
    return std::min(need, row.size());
}

int DecodeRow(int count, cColumnArray& columns, int rowLengthOffset, RowBytes row, const ServerDialect& dialect)
{
    cScratch scratch{};
    // Carried across the whole row, so fixed columns must be rendered in array order.
    int bitCounter = 0;
    int result = 1;
    const int n = row.empty() ? 0 : row[0];

    cVarEntries entries;  // entries 0 to n are set by LocateVarColumns
    std::string errorText;
    bool undecodable = false;
    if (n > 0)
        undecodable = LocateVarColumns(rowLengthOffset, row, entries, &errorText, dialect.bigEndian) == -1;

    const int columnCount = std::min<int>(count, static_cast<int>(columns.size()));
    for (int i = 0; i < columnCount; ++i) {
        cColumn& column = columns[i];
        column.value.clear();
        if (!column.variable) {
            if (!RenderFixed(column, bitCounter, scratch, row, dialect)) {
                column.value = "failed fixed_convert\n";
                result = 0;
            }
            continue;
        }
        const int k = -static_cast<int>(column.offset);
        // Tested before undecodable, so a column beyond n stays empty and does not fail the row,
        // even when the offset table is bad.
        if (k > n)
            continue;  // the row holds no value for it: NULL
        if (undecodable) {
            column.value = errorText.substr(0, kErrorTextLimit);
            result = 0;
            continue;
        }
        const cVarEntry& entry = entries[k - 1];
        if (!RenderVariable(column, RowBytes(entry.start, static_cast<std::size_t>(entry.length)), scratch, dialect)) {
            column.value = std::string("failed var_convert\n").substr(0, kErrorTextLimit);
            result = 0;
        }
    }
    return result;
}

namespace {

int PageRowLengthOffset(const cPage& page, int logRowLengthOffset, bool bigEndian)
{
    return page.objid(bigEndian) == kSyslogsObjectId ? logRowLengthOffset : page.minlen(bigEndian);
}

}  // namespace

// With no such row the columns keep their earlier texts, since DecodeRow is what clears them.
int DecodePageRow(int count, cColumnArray& columns, const cPage& page, int rowNumber,
                  int logRowLengthOffset, const ServerDialect& dialect)
{
    const uint8_t* row = page.RowData(rowNumber, dialect);
    if (!row)
        return 0;
    const int L = PageRowLengthOffset(page, logRowLengthOffset, dialect.bigEndian);
    return DecodeRow(count, columns, L, RowBytesOf(page, row), dialect);
}

RowBytes PageRowBytes(const cPage& page, int rowNumber, int logRowLengthOffset, int& rowLengthOffset,
                      const ServerDialect& dialect)
{
    const uint8_t* row = page.RowData(rowNumber, dialect);
    // Set even when the row does not exist and the returned span is empty.
    rowLengthOffset = PageRowLengthOffset(page, logRowLengthOffset, dialect.bigEndian);
    return row ? RowBytesOf(page, row) : RowBytes();
}
