/*
 * Keeps column descriptions sorted by colid and reduces datatype codes to the forms the row
 * decoder handles.
 */
#include "server/column.h"

#include <algorithm>

void cColumnArray::Insert(cColumn column)
{
    // If no colid is as large, the search yields the end and the column is appended.
    auto at = std::find_if(columns_.begin(), columns_.end(),
                           [&](const cColumn& c) { return c.colid >= column.colid; });
    columns_.insert(at, std::move(column));
}

uint8_t NormalizeType(uint8_t type, uint8_t length)
{
    using namespace dbtype;
    switch (type) {
    case kVarChar:
        return kChar;
    case kVarBinary:
        return kBinary;
    case kNumericMs:
        return kNumericN;
    case kDecimalMs:
        return kDecimalN;
    case kDateTimeN:
        // The length picks the fixed type: 4 gives kSmallDateTime, 8 gives kDateTime, and 6 would
        // leave the code unchanged.
        return length == 4 ? kSmallDateTime : length == 8 ? kDateTime : type;
    case kMoneyN:
        return length == 4 ? kSmallMoney : length == 8 ? kMoney : type;
    case kFloatN:
        return length == 4 ? kReal : length == 8 ? kFloat : type;
    case kIntN:
        return length == 1 ? kTinyInt : length == 2 ? kSmallInt : length == 4 ? kInt : type;
    default:
        return type;
    }
}
