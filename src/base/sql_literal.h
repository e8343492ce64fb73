// The two forms of a value in the SQL the program writes that more than one layer makes:
// a text between double quotes, and a number. (Which datatype takes which form, and the
// refusal of values that fit neither, is the SQL writer's: log/sql_text.h.)
//
// Quoted: runs of ordinary bytes (a tab among them) go into double-quoted literals with
// inner quotes doubled, and each control byte (below 0x20 but the tab, and 0x7f) is
// char(N); the pieces are joined with " + ". No piece is an empty literal: the servers
// read "" as one blank, in a concatenation too, so "a" + "" + char(10) would restore
// "a \n". A value that starts, ends or is made of control bytes starts, ends or is made of
// char(N) pieces; the empty value is "".
//
// A number, as the libraries write one: an optional sign, digits with at most one '.' (at
// least one digit), and an optional exponent: e or E, an optional sign, digits. The words
// a float can hold (nan, inf, -nan) are no numbers: written bare into a statement, the
// server would read them as column names.
#pragma once

#include "base/text_scan.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace sql_literal {

// The most bytes the quoted form of a text of n bytes takes (every byte a " + char(NNN)").
constexpr std::size_t QuotedBound(std::size_t n) { return 12 * n + 2; }

// The quoted form of text appended to out, which has append(const char*, std::size_t).
template <class Out>
void AppendQuoted(Out& out, std::string_view text)
{
    if (text.empty()) {
        out.append("\"\"", 2);
        return;
    }
    const auto special = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7f || c == '"';
    };
    // A word with a tab in it is looked at byte by byte.
    const auto mayHold = [](std::uint64_t word) {
        using namespace text_scan;
        return BytesBelow(word, 0x20) | BytesEqual(word, 0x7f) | BytesEqual(word, '"');
    };
    bool inLiteral = false;
    bool anyPiece = false;
    const auto nextPiece = [&] {
        if (anyPiece)
            out.append(" + ", 3);
        anyPiece = true;
    };
    const auto openLiteral = [&] {
        if (!inLiteral) {
            nextPiece();
            out.append("\"", 1);
            inLiteral = true;
        }
    };
    const auto closeLiteral = [&] {
        if (inLiteral) {
            out.append("\"", 1);
            inLiteral = false;
        }
    };
    while (!text.empty()) {
        const auto at = text_scan::FindSpecial(text, mayHold, special);
        if (at != text.begin()) {
            openLiteral();
            out.append(text.data(), static_cast<std::size_t>(at - text.begin()));
        }
        if (at == text.end())
            break;
        if (*at == '"') {
            openLiteral();
            out.append("\"\"", 2);
        } else {
            closeLiteral();
            nextPiece();
            char code[16];
            const int n = std::snprintf(code, sizeof code, "char(%d)", static_cast<unsigned char>(*at));
            out.append(code, static_cast<std::size_t>(n));
        }
        text.remove_prefix(static_cast<std::size_t>(at - text.begin()) + 1);
    }
    closeLiteral();
}

// Writes at a buffer known to have room (QuotedBound) for what is appended.
struct BufferOut {
    char* at;
    void append(const char* text, std::size_t n)
    {
        std::memcpy(at, text, n);
        at += n;
    }
};

bool IsNumber(std::string_view text);

}  // namespace sql_literal
