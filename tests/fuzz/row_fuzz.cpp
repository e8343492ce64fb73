// A row through the row decoder, and through the typed JSON values, with column
// descriptions taken from the input.
//
// Input:
//   0        1   selector: the server kind (byte order of the row's values)
//   1        1   c: column descriptions (c % 33)
//   2        6c  each: type, length, offset (2 bytes, little-endian, signed), prec, scale
//   2+6c     2   the row-length offset (little-endian, signed)
//   4+6c     1   how many columns DecodeRow is asked for (may exceed c)
//   5+6c     ... the row: from its first byte to the end of its page
#include "fuzz/fuzz_session.h"

#include "server/column.h"
#include "rows/json_values.h"
#include "rows/page_listing.h"
#include "rows/row_decoder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxColumns = 33;
constexpr std::size_t kDescriptionSize = 6;

int16_t Int2(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const fuzz::InputScope input(data[0]);
    const std::size_t count = data[1] % kMaxColumns;
    std::size_t at = 2 + count * kDescriptionSize;
    if (size < at + 3)
        return 0;
    cColumnArray columns;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* d = data + 2 + i * kDescriptionSize;
        columns.Insert(cColumn("c" + std::to_string(i + 1), NormalizeType(d[0], d[1]), d[1], Int2(d + 2), d[4],
                               d[5], static_cast<int32_t>(i + 1)));
    }
    const int rowLengthOffset = Int2(data + at);
    const int asked = data[at + 2];
    at += 3;
    const RowBytes row(data + at, size - at);

    // The variable columns found lie inside the row, in order.
    cVarEntries entries{};
    const int n = LocateVarColumns(rowLengthOffset, row, entries, nullptr);
    fuzz::Require(n >= -1 && n <= 255, "LocateVarColumns gives -1 or a count of columns");
    for (int k = 0; k < n; ++k) {
        const cVarEntry& e = entries[k];
        if (e.length == 0)
            continue;
        fuzz::Require(e.length > 0, "a variable column's length is never negative");
        fuzz::Require(e.start >= row.data() && e.start + e.length <= row.data() + row.size(),
                      "a variable column lies inside the row");
    }

    const int decoded = DecodeRow(asked, columns, rowLengthOffset, row);
    fuzz::Require(decoded == 0 || decoded == 1, "DecodeRow gives 1 or 0");
    // A variable column that the row holds fails the row when the row is undecodable; one
    // the row does not hold (more than n variable columns) is NULL.
    const std::size_t rendered = std::min<std::size_t>(static_cast<std::size_t>(std::max(asked, 0)), count);
    const int held = row.empty() ? 0 : row[0];
    for (std::size_t i = 0; i < rendered; ++i) {
        const cColumn& c = columns[i];
        if (!c.variable)
            continue;
        if (-c.offset > held)
            fuzz::Require(c.value.empty(), "a variable column the row does not hold is NULL");
        else if (n == -1)
            fuzz::Require(decoded == 0, "an undecodable row with variable columns counts as failed");
    }
    WriteScreenRow(columns, static_cast<int>(count));

    // A copy of as much of the row as a decode reads (what a report pass with workers
    // keeps of a row, RowExtent) decodes to the same texts and result, and the same JSON.
    const std::size_t extent = RowExtent(asked, columns, rowLengthOffset, row, BigEndianPages());
    fuzz::Require(extent <= row.size(), "the extent lies inside the row");
    const std::vector<uint8_t> kept(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(extent));
    // (An empty row is kept as the empty row: a page's row has a byte at least.)
    const RowBytes keptRow = kept.empty() ? row : RowBytes(kept.data(), kept.size());
    cColumnArray copies = columns;
    const int again = DecodeRow(asked, copies, rowLengthOffset, keptRow);
    fuzz::Require(again == decoded, "the kept row decodes as the row does");
    for (std::size_t i = 0; i < rendered; ++i)
        fuzz::Require(copies[i].value == columns[i].value, "the kept row's values are the row's");
    std::string keptJson;
    const int keptTyped = AppendJsonRow(asked, columns, rowLengthOffset, keptRow, keptJson);

    // The same row as typed JSON: valid JSON of one value a column asked for, and a row
    // whose variable part does not decode is not counted as decoded.
    std::string json;
    const int typed = AppendJsonRow(asked, columns, rowLengthOffset, row, json);
    fuzz::Require(typed == 0 || typed == 1, "AppendJsonRow gives 1 or 0");
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    fuzz::Require(!parsed.is_discarded() && parsed.is_array() && parsed.size() == rendered,
                  "the typed row is a JSON array of a value a column");
    fuzz::Require(keptTyped == typed && keptJson == json, "the kept row's typed values are the row's");
    return 0;
}
