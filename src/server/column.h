// cColumn and cColumnArray: a table's column descriptions in colid order, each holding
// the rendered value text of the row decoded last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// DB-Library datatype codes the row decoder meets (after NormalizeType).
namespace dbtype {
inline constexpr uint8_t kImage = 34;
inline constexpr uint8_t kText = 35;
inline constexpr uint8_t kVarBinary = 37;
inline constexpr uint8_t kIntN = 38;
inline constexpr uint8_t kVarChar = 39;
inline constexpr uint8_t kBinary = 45;
inline constexpr uint8_t kChar = 47;
inline constexpr uint8_t kTinyInt = 48;
inline constexpr uint8_t kBit = 50;
inline constexpr uint8_t kSmallInt = 52;
inline constexpr uint8_t kDecimalMs = 55;
inline constexpr uint8_t kInt = 56;
inline constexpr uint8_t kSmallDateTime = 58;
inline constexpr uint8_t kReal = 59;
inline constexpr uint8_t kMoney = 60;
inline constexpr uint8_t kDateTime = 61;
inline constexpr uint8_t kFloat = 62;
inline constexpr uint8_t kNumericMs = 63;
inline constexpr uint8_t kDecimalN = 106;
inline constexpr uint8_t kNumericN = 108;
inline constexpr uint8_t kFloatN = 109;
inline constexpr uint8_t kMoneyN = 110;
inline constexpr uint8_t kDateTimeN = 111;
inline constexpr uint8_t kSmallMoney = 122;
}  // namespace dbtype

class cColumn {
public:
    cColumn() = default;
    cColumn(std::string name, uint8_t type, uint8_t length, int16_t offset, uint8_t prec,
            uint8_t scale, int32_t colid)
        : name(std::move(name)), type(type), length(length), variable(offset < 0 ? 1 : 0),
          offset(offset), prec(prec), scale(scale), colid(colid)
    {
    }

    std::string name;     // at most 30 characters
    uint8_t type = 0;     // after NormalizeType
    uint8_t length = 0;   // declared length in bytes
    int32_t variable = 0; // 1 when offset < 0
    int16_t offset = 0;   // byte offset of a fixed column, -k for the k-th variable column
    uint8_t prec = 0;
    uint8_t scale = 0;
    int32_t colid = 0;
    std::string value;    // rendered value of the row decoded last; empty: NULL or absent
};

// Kept in ascending colid order: a new column goes before the first with a colid greater
// than or equal to its own.
class cColumnArray {
public:
    void Insert(cColumn column);
    void Clear() { columns_.clear(); cursor = 0; }
    std::size_t size() const { return columns_.size(); }
    bool empty() const { return columns_.empty(); }
    cColumn& operator[](std::size_t i) { return columns_[i]; }
    const cColumn& operator[](std::size_t i) const { return columns_[i]; }
    auto begin() { return columns_.begin(); }
    auto end() { return columns_.end(); }
    auto begin() const { return columns_.begin(); }
    auto end() const { return columns_.end(); }
    void push_back(cColumn column) { columns_.push_back(std::move(column)); }

    int32_t cursor = 0;

private:
    std::vector<cColumn> columns_;
};

// The datatype a column of syscolumns is decoded as: the nullable and variable forms
// become their fixed forms by length (varchar -> char, varbinary -> binary, intn 1/2/4
// -> tinyint/smallint/int, floatn, moneyn and datetimn 4/8 -> their 4- and 8-byte
// types) and the Microsoft decimal and numeric codes become 106 and 108. Any other
// code, or a listed code with another length, is kept.
uint8_t NormalizeType(uint8_t type, uint8_t length);
