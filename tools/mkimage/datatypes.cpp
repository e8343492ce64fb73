/*
 * Maps column type codes to the codes values are rendered and converted under, to numeric storage
 * sizes and to printable names. The functions share no state, and ConversionSourceType falls back
 * on RenderedType for all but text and image.
 */
#include "datatypes.h"

namespace mkimage {

int RenderedType(int t, int length) {
    using namespace dtype;
    switch (t) {
    case kVarChar: return kChar;
    case kVarBinary: return kBinary;
    case kDateTimeN: return length == 4 ? kSmallDateTime : length == 8 ? kDateTime : t;
    case kMoneyN: return length == 4 ? kSmallMoney : length == 8 ? kMoney : t;
    case kFloatN: return length == 4 ? kReal : length == 8 ? kFloat : t;
    // The length picks the fixed-size type: 1, 2 and 4 give tinyint, smallint and int. With
    // another length, such as 8, the code stays kIntN.
    case kIntN: return length == 1 ? kTinyInt : length == 2 ? kSmallInt : length == 4 ? kInt : t;
    case kNumeric: return kNumericN;
    case kDecimal: return kDecimalN;
    default: return t;
    }
}

int ConversionSourceType(int t, int length) {
    if (t == dtype::kText || t == dtype::kImage) return dtype::kInt;
    return RenderedType(t, length);
}

int NumericBytes(int precision) {
    // The smallest k with 256^k >= 10^precision, plus the sign byte.
    static const int table[] = {1,  2,  2,  3,  3,  4,  4,  4,  5,  5,  6,  6,  6,  7,  7,  8,  8,  9,  9,  9,
                                10, 10, 11, 11, 11, 12, 12, 13, 13, 14, 14, 14, 15, 15, 16, 16, 16, 17, 17};
    // Clamping to 1..38 keeps the index inside the 39 entries; entry 0 is only padding so that the
    // precision can index directly. Precision 9 gives 5 bytes, as 256^4 still covers 10^9, while
    // precision 10 needs 6.
    if (precision < 1) precision = 1;
    if (precision > 38) precision = 38;
    return table[precision];
}

std::string TypeName(int t) {
    using namespace dtype;
    switch (t) {
    case kImage: return "image";
    case kText: return "text";
    case kVarBinary: return "varbinary";
    case kIntN: return "intn";
    case kVarChar: return "varchar";
    case kBinary: return "binary";
    case kChar: return "char";
    case kTinyInt: return "tinyint";
    case kBit: return "bit";
    case kSmallInt: return "smallint";
    case kDecimal: return "decimal";
    case kInt: return "int";
    case kSmallDateTime: return "smalldatetime";
    case kReal: return "real";
    case kMoney: return "money";
    case kDateTime: return "datetime";
    case kFloat: return "float";
    case kNumeric: return "numeric";
    case kDecimalN: return "decimaln";
    case kNumericN: return "numericn";
    case kFloatN: return "floatn";
    case kMoneyN: return "moneyn";
    case kDateTimeN: return "datetimn";
    case kSmallMoney: return "smallmoney";
    // An unlisted code keeps its number in the name: 200 gives "type200".
    default: return "type" + std::to_string(t);
    }
}

}  // namespace mkimage
