// Datatype codes as the servers store them in syscolumns.type, the lengths they take on a
// page, and the code under which DB-Library converts a value of each.
#pragma once

#include <cstdint>
#include <string>

namespace mkimage {

namespace dtype {
constexpr int kImage = 34;
constexpr int kText = 35;
constexpr int kVarBinary = 37;
constexpr int kIntN = 38;
constexpr int kVarChar = 39;
constexpr int kBinary = 45;
constexpr int kChar = 47;
constexpr int kTinyInt = 48;
constexpr int kBit = 50;
constexpr int kSmallInt = 52;
constexpr int kDecimal = 55;
constexpr int kInt = 56;
constexpr int kSmallDateTime = 58;
constexpr int kReal = 59;
constexpr int kMoney = 60;
constexpr int kDateTime = 61;
constexpr int kFloat = 62;
constexpr int kNumeric = 63;
constexpr int kDecimalN = 106;
constexpr int kNumericN = 108;
constexpr int kFloatN = 109;
constexpr int kMoneyN = 110;
constexpr int kDateTimeN = 111;
constexpr int kSmallMoney = 122;
}  // namespace dtype

// The code a stored (type, length) pair is rendered as: varchar as char, varbinary as
// binary, the nullable "n" types by their length, numeric and decimal as their nullable
// forms. Other codes stay.
int RenderedType(int storedType, int length);

// The code DB-Library's dbconvert takes as the source type of a value's native bytes:
// the rendered type, except text and image pointers (converted as int) and numeric and
// decimal (FreeTDS knows them as 106 and 108 only).
int ConversionSourceType(int storedType, int length);

// Bytes a numeric or decimal value of the precision takes: one sign byte and the
// big-endian magnitude (FreeTDS's DBNUMERIC array for that precision).
int NumericBytes(int precision);

// A name for the README and the ground truth ("varchar", "intn", ...).
std::string TypeName(int storedType);

}  // namespace mkimage
