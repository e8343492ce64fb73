// Reading what tessarok-mkimage wrote, for its tests: pages and catalog rows from the
// SQLite files, values of either byte order, and a data-row splitter written from the row
// format description (not from the generator's writers), so that the tests check the
// generator against an independent reading.
#pragma once

#include "support/sqlite_rows.h"
#include "support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mkimage_test {

using Bytes = std::vector<uint8_t>;

// A file in a test's directory.
inline std::string Path(const TempDir& dir, const std::string& name) { return (dir.path() / name).string(); }

// Runs the generator in-process with command-line arguments (--out and --truth are
// added); returns the ground truth.
nlohmann::json Generate(const TempDir& dir, std::vector<std::string> args);

inline std::map<int32_t, Bytes> ReadPages(const std::string& dbFile) { return ReadImagePages(dbFile); }
inline std::vector<std::vector<std::string>> Rows(const std::string& dbFile, const std::string& sql) {
    return QueryRows(dbFile, sql);
}
Bytes ReadFile(const std::string& path);

uint32_t U32(const uint8_t* p, bool big);
uint16_t U16(const uint8_t* p, bool big);
inline int32_t I32(const uint8_t* p, bool big) { return static_cast<int32_t>(U32(p, big)); }
inline int16_t I16(const uint8_t* p, bool big) { return static_cast<int16_t>(U16(p, big)); }
std::string HexOf(const uint8_t* p, size_t n);
inline std::string HexOf(const Bytes& b) { return HexOf(b.data(), b.size()); }
Bytes FromHex(const std::string& hex);

// Page header fields.
struct Header {
    int32_t thispage, nextpage, prevpage, objid;
    uint64_t timestamp;
    int nextrno, level, indid, freeoff, status, minlen;
};
Header ReadHeader(const Bytes& page, bool big);
// Offset of row n, 0 when the slot is empty.
int SlotOffset(const Bytes& page, int n, bool big);

// The columns of a stored row: for each column of the catalog entry, the stored bytes
// (nullopt for NULL); a bit column gives one byte 0 or 1.
std::vector<std::optional<Bytes>> SplitRow(const uint8_t* row, int minlen, const nlohmann::json& columns, bool big);
// Native little-endian bytes of a stored value, as the ground truth gives them.
std::string NativeHexOfStored(const nlohmann::json& column, const Bytes& stored, bool big);

const nlohmann::json& CatalogEntry(const nlohmann::json& truth, int32_t id);

}  // namespace mkimage_test
