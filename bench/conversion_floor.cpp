// The floor under the redo figure: FreeTDS's conversions alone of the values the redo
// benchmark's rows hold (int, char(12), varchar(40), decimal(12,2), datetime, smallint,
// varbinary(16), tinyint), called straight, with the byte layouts the row renderers hand
// the library and the same targets. No row decoding, no statement text, no file. With
// --own, the program's own formatter (server/value_format.h) converts the same values
// into the same targets instead.
//
//   conversion-floor-bench ROWS [--own]
//
// Prints the wall seconds of the conversions of ROWS rows. Nothing here is a test.
#include "server/value_format.h"

#include <sybdb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The values of one row in the layouts the renderers give the library (machine byte
// order; a decimal as precision, scale, sign byte and magnitude).
struct Row {
    DBINT id;
    std::array<char, 12> fixed;
    std::array<char, 40> text;
    int textLength;
    std::array<BYTE, 2 + 6> decimal;
    DBDATETIME when;
    DBSMALLINT small;
    std::array<BYTE, 16> bytes;
    int byteCount;
    DBTINYINT tiny;
};

// A small deterministic generator, so every run converts the same values.
struct Draw {
    std::uint64_t state;
    std::uint32_t operator()()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

std::vector<Row> MakeRows(int count)
{
    std::vector<Row> rows(static_cast<std::size_t>(count));
    Draw draw{13};
    const char letters[] = "abcdefghijklmnopqrstuvwxyz ";
    for (int i = 0; i < count; ++i) {
        Row& r = rows[static_cast<std::size_t>(i)];
        r.id = i + 1;
        const int fixedLength = 1 + static_cast<int>(draw() % 12);
        r.fixed.fill(' ');
        for (int k = 0; k < fixedLength; ++k)
            r.fixed[static_cast<std::size_t>(k)] = letters[draw() % 27];
        r.textLength = 1 + static_cast<int>(draw() % 40);
        for (int k = 0; k < r.textLength; ++k)
            r.text[static_cast<std::size_t>(k)] = letters[draw() % 27];
        // decimal(12,2): 6 bytes after the sign, big-endian magnitude.
        r.decimal = {12, 2, static_cast<BYTE>(draw() % 2)};
        std::uint64_t magnitude = draw() % 100000000000ULL;
        for (int k = 7; k >= 3; --k) {
            r.decimal[static_cast<std::size_t>(k)] = static_cast<BYTE>(magnitude & 0xff);
            magnitude >>= 8;
        }
        r.when = {static_cast<DBINT>(draw() % 40000) + 14600, static_cast<DBINT>(draw() % 25920000)};
        r.small = static_cast<DBSMALLINT>(draw() % 65536 - 32768);
        r.byteCount = static_cast<int>(draw() % 17);
        for (int k = 0; k < r.byteCount; ++k)
            r.bytes[static_cast<std::size_t>(k)] = static_cast<BYTE>(draw());
        r.tiny = static_cast<DBTINYINT>(draw());
    }
    return rows;
}

// One conversion into a character text as the renderers ask for it; the length, which
// goes into the checksum so that nothing is optimised away.
long Convert(int type, const void* source, int length, DBINT targetLength = -1)
{
    std::array<char, 1024> target;
    target[0] = 0;
    const DBINT r = dbconvert(nullptr, type, static_cast<const BYTE*>(source), length, SYBCHAR,
                              reinterpret_cast<BYTE*>(target.data()), targetLength);
    return r < 0 ? 0 : r + target[0];
}

// The same by the own formatter.
long Format(int type, const void* source, int length, DBINT targetLength = -1)
{
    std::array<char, 1024> target;
    target[0] = 0;
    const int r = value_format::FormatValue(type, static_cast<const uint8_t*>(source), length, targetLength,
                                            target.data(), target.size());
    return r < 0 ? 0 : r + target[0];
}

using ConvertFn = long (*)(int, const void*, int, DBINT);

long ConvertRows(const std::vector<Row>& rows, ConvertFn convert)
{
    long sum = 0;
    for (const Row& r : rows) {
        sum += convert(SYBINT4, &r.id, 4, -1);
        sum += convert(SYBCHAR, r.fixed.data(), 12, -2);
        sum += convert(SYBVARCHAR, r.text.data(), r.textLength, -1);
        sum += convert(SYBDECIMAL, r.decimal.data(), 6, -1);
        sum += convert(SYBDATETIME, &r.when, 8, -1);
        sum += convert(SYBINT2, &r.small, 2, -1);
        sum += convert(SYBVARBINARY, r.bytes.data(), r.byteCount, -1);
        sum += convert(SYBINT1, &r.tiny, 1, -1);
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const bool own = argc > 2 && std::strcmp(argv[2], "--own") == 0;
    if (count < 1 || (argc > 2 && !own) || argc > 3) {
        std::fprintf(stderr, "usage: conversion-floor-bench ROWS [--own]\n");
        return 2;
    }
    if (dbinit() != SUCCEED) {
        std::fprintf(stderr, "conversion-floor-bench: dbinit failed\n");
        return 1;
    }
    const std::vector<Row> rows = MakeRows(count);
    const auto start = std::chrono::steady_clock::now();
    const long sum = ConvertRows(rows, own ? Format : Convert);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "checksum %ld\n", sum);
    std::printf("%.3f\n", took.count());
    return 0;
}
