// The structure of an SQL script the program wrote (the undo and redo scripts of a report
// pass or a recovery, the statements of saved rows), checked without a server: every
// literal and comment is closed, and nothing but the statements the program writes for
// row changes lies outside them.
//
// What a script may hold, token by token (comments /* ... */ anywhere between tokens):
//   begin transaction NAME            a batch of row statements follows ...
//   commit transaction | rollback transaction      ... and ends it; a "go" line next
//   delete DB..TABLE where COL = VALUE [AND COL = VALUE]...
//   insert DB..TABLE (COL [, COL]...) values (VALUE [, VALUE]...)   (as many values as names)
//   go                                a line of its own: ends a batch; a row statement
//                                     outside a transaction is a batch of its own
// VALUE: NULL, a number (-12, 3.5, 1e+10), 0x and hexadecimal digits, a string in double
// quotes ("" inside for a quote; no line end inside) or strings joined by
// + char(N) +, the pointer texts "N :text ptr" and "N :image ptr", or <NUM>.
// A comment must not open another comment inside it; a "--" comment, a single quote, a
// "*/" outside a comment, a line end inside a literal, a word that is not a name where a
// name stands, or any other statement (drop, exec, ...) is a fault. The row statements
// may be at most as many as the row changes (or rows) the input held, and only on the
// tables given.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

struct ScriptRules {
    std::string database;           // the DB of DB..TABLE; empty: any name
    std::set<std::string> tables;   // the tables a statement may name; empty: any name
    std::size_t maxRowStatements = std::numeric_limits<std::size_t>::max();
};

// Nothing when the script holds only what the rules allow; else what is wrong and
// where (the byte offset and the text around it).
std::optional<std::string> CheckScript(std::string_view script, const ScriptRules& rules = {});
