// How names and values go into the SQL that the program writes.
//
// Names (database, table, column) go into statements as plain identifiers: 1 to 30
// characters, the first a letter, "_", "@" or "#", the others letters, digits, "_",
// "@", "#" or "$". A name outside that form (quotes, semicolons, blanks, line ends,
// bytes outside printable ASCII, a leading digit...) could change what the statement
// does, so it is never written: the statement or transaction that needs it is written
// as a comment line instead, and the name is reported once per pass.
//
// Values by datatype:
//   char, datetime, smalldatetime  between double quotes, an inner double quote doubled;
//                                  a control byte (below 0x20 but the tab, and 0x7f; NUL
//                                  among them) is char(N), N its code, joined to the
//                                  literals around it with " + ": "a" + char(10) + "b".
//                                  No line of the script holds a raw part of the value (a
//                                  line "go" would end the batch), no tool that reads the
//                                  script as a C string stops at a NUL, and no literal
//                                  is empty (the servers read "" as one blank, in a
//                                  concatenation too): a value that starts or ends with
//                                  a control byte starts or ends with char(N), one made
//                                  only of control bytes is char(N) + char(M) ...
//   binary                         0x and the hexadecimal text (hex digits only)
//   every other datatype           unchanged when it is a number (an optional sign,
//                                  digits with one optional '.', an optional exponent),
//                                  "<NUM>", or the text and image pointer texts; a float
//                                  that is not finite (nan, inf) is no number
// A value outside those forms is refused like a name. The quoted form and the number check
// are base/sql_literal.h's, which the direct row path (rows/row_text.h) also writes with.
//
// Texts inside comments (transaction and user names) have every byte outside printable
// ASCII written as \xNN and every "/" next to a "*" as \x2f, so that a comment can
// neither end early nor open a nested one, nor spread over lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

bool IsSqlIdentifier(std::string_view name);

// The value of the (normalized) datatype can be written in its SQL form.
bool IsSqlValue(uint8_t type, std::string_view text);
// The SQL form of a value of the (normalized) datatype into out; false when the value
// cannot be written safely (out is then unchanged).
bool AppendSqlValue(std::string& out, uint8_t type, std::string_view text);
// The same for a value that IsSqlValue has accepted already.
void AppendCheckedSqlValue(std::string& out, uint8_t type, std::string_view text);

// The text for inside a /* */ comment.
std::string CommentText(std::string_view text);

// A name or value made readable for a message: printable ASCII kept, other bytes \xNN.
std::string ShownText(std::string_view text);

// Reports (ReportError) that a name or value cannot be written into SQL, once per key
// until the refused names are forgotten (the start of every report pass).
void ReportRefusedSql(const std::string& key, const std::string& message);
void ForgetRefusedSql();
