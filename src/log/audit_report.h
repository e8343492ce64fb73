// The audit report: for each accepted transaction when it began and ended, its name,
// who began it, how long it took, how it ended, and the rows it inserted or deleted.
// Two layouts: a report file (.rpt) and the text pane.
//
// Report file, one transaction (\t a tab):
//   trans_id: PAGE, ROW
//   trans start date time: START
//   trans\tend date time: END                (empty while no end was seen)
//   trans name: NAME
//   user: USER
//   duration DURATION                        (nothing after "duration " while no end)
//   Status: Committed | Rolled Back | ...    (only in a report of all transactions)
//   table: DB..TABLE                         (each table in its order)
//   insert:\tVALUES | delete:\tVALUES        (each row in log order)
//   (two line ends)
//
// Screen, one transaction:
//   [Status: ...]                            (not committed; only for all transactions)
//   PAGE, ROW\tNAME\tUSER\tDURATION\tSTART
//   \n\ttable: TABLE \t                      (each table)
//   \ninsert:\tVALUES | \ndelete:\tVALUES    (each row)
#pragma once

#include "base/result.h"
#include "log/output_file.h"
#include "log/xact.h"
#include "server/binding.h"
#include "server/dblib_fwd.h"

#include <string>

// The line after a row that did not decode, in the report file and on the screen.
inline constexpr const char kRowParseErrorMark[] = "\nDATA PARSE ERROR: the row above did not decode";

// The lines around the transactions still open at the end of a report file or script.
inline constexpr const char kUnclosedBlockStart[] = "\n/*Unclosed transactions*/\n";
inline constexpr const char kUnclosedBlockEnd[] = "/*End Unclosed transactions*/\n";

// One transaction in the file layout, or in the script layout when the output kind is
// SQL, or as a JSON line (log/json_output.h). Nothing is written for a transaction that
// did not commit unless the transaction kind is all. False when the file could not be
// written.
bool WriteReportTransaction(cOutputFile& file, const cXact& xact, int outputKind, int transactionKind);

// One transaction on the screen, with the full-pane check (ScreenFullCheck) after each
// row and after the transaction. 1, or 3 when the user stops the report at a full pane.
Result WriteScreenTransaction(const cXact& xact, int transactionKind);

// The transactions still open at the end of a pass, for a file: nothing when there are
// none; else "\n/*Unclosed transactions*/\n", each in xactid order with the transaction
// kind all, "/*End Unclosed transactions*/\n" (JSON: the lines alone). False when the
// file could not be written.
bool WriteUnclosed(const cXactArray& xacts, cOutputFile& file, int outputKind);

// The time from start to end: "H:M:S:MS" with the hours, or "M:S:MS" under an hour
// (nothing padded); "end before start"; "more than a day" above 24 hours; "invalid"
// when the library cannot crack one of the dates.
std::string Duration(DBPROCESS* connection, const dblib::DateTime& start, const dblib::DateTime& end);
