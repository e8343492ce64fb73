// Byte-order accessors: the only way a multi-byte value of a page is read. Pages may
// come from a big-endian ("risc") server while the program runs little-endian; one
// program-wide flag says which (1, big-endian, until the connection has read the first
// log page).
#pragma once

#include <cstdint>

bool BigEndianPages();
void SetBigEndianPages(bool big);

int32_t GetInt4(const uint8_t* p);
int16_t GetInt2(const uint8_t* p);
uint32_t GetUInt4(const uint8_t* p);  // GetInt4 taken unsigned
uint16_t GetUInt2(const uint8_t* p);  // GetInt2 taken unsigned

// In place; each returns 1.
int SwapInt2(uint8_t* p);
int SwapInt4(uint8_t* p);
int SwapShortPair(uint8_t* p);  // each 2-byte half reversed (smalldatetime: days, minutes)
int SwapLongPair(uint8_t* p);   // each 4-byte half reversed (datetime, money)
int ReverseReal(uint8_t* p);    // all 4 bytes reversed
int ReverseFloat(uint8_t* p);   // all 8 bytes reversed

// A copy of an 8-byte datetime with each 4-byte half reversed when pages are big-endian.
void SwapDateTimeCopy(const uint8_t* src, uint8_t* dst);
