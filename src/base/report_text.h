// How names and values from a server or a log go into the text of reports and listings.
//
// A transaction, user, table or procedure name and a column value are written so that
// they stay on their own line and in their own field: a report line is never ended,
// and no field separator is added, by what a name or value holds.
//   \\ for a backslash; \t, \r and \n for a tab, a CR and an LF;
//   \xNN (two lower-case hexadecimal digits) for the other bytes below 0x20 and 0x7f;
//   every other byte unchanged (national characters stay readable).
// The form can be read back: a backslash always starts one of these sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string ReportText(std::string_view text);
// The same form appended to out: the runs that need no escape go in whole.
void AppendReportText(std::string& out, std::string_view text);

// The most bytes the form of a text of n bytes takes (every byte an \xNN).
constexpr std::size_t ReportTextBound(std::size_t n) { return 4 * n; }
// The same form written at out, which has room for ReportTextBound(text.size()) bytes;
// the end of what was written.
char* WriteReportText(char* out, std::string_view text);
