// Redo and undo SQL: the row changes of assembled transactions as scripts that repeat
// (redo) or reverse (undo) them, and the rows of a data page as statements.
//
// One transaction (\t a tab):
//   begin transaction REDOpage_row | UNDOpage_row   (a minus sign of a damaged id as _)
//   /*trans name: NAME\tuser: USER*/
//   statements: redo in log order; undo tables last to first, rows last to first;
//               a modification 'I' is a delete statement, 'D' an insert statement
//   commit transaction\ngo\n\n  (committed) | rollback transaction\ngo\n\n (all others)
// A transaction with a row that did not decode is only
//   /* transaction: page_row : DATA PARSE ERROR */
// and one that needs a name or value that cannot be written safely (sql_text.h) only
//   /* transaction: page_row : NOT WRITTEN, ... */
//
// Log statements (columns without a value are left out):
//   delete DB..TABLE\nwhere\nCOL = VALUE\nAND\nCOL = VALUE\n
//   insert DB..TABLE\n(COL, COL)\nvalues\n(VALUE, VALUE)\n
// Data-page statements (each its own batch; the insert lists every column):
//   delete DB..TABLE\nwhere COL = VALUE\nAND\n...\ngo\n
//   insert DB..TABLE\n(COL, ...)\nvalues\n(VALUE or NULL, ...)\ngo\n
#pragma once

#include "log/output_file.h"
#include "log/xact.h"
#include "server/column.h"
#include "server/catalog.h"

#include <cstdio>
#include <string>
#include <string_view>

// One transaction in the script layout. False when the file could not be written.
bool WriteSqlTransaction(cOutputFile& file, const cXact& xact);

// One modification as a statement (into DB..TABLE of the modification's table); a
// statement that needs a name or value that cannot be written safely is written as a
// comment line. False when the file could not be written.
bool WriteDeleteStatement(cOutputFile& file, const cMod& mod);
bool WriteInsertStatement(cOutputFile& file, const cMod& mod);

// One value in its SQL form (sql_text.h) of the column's datatype. False when it cannot
// be written safely (nothing is written) or the file could not be written.
bool WriteSqlValue(cOutputFile& file, const cColumn& column, const std::string& text);

// One decoded data row (the first count columns hold its values) of the object as a
// statement of its own batch: an insert statement when the redo flag is set, else a
// delete statement. A row that needs a name or value that cannot be written safely is
// a comment line, and the message names the row by `row` ("row 3 of page 600") when
// it is given. False when the file could not be written.
bool WriteRowSql(cOutputFile& file, const cColumnArray& columns, int count, const cDbObject& object,
                 std::string_view row = {});
// The same on a stream that the caller writes and closes (the data-page saver): false
// when the stream has failed.
bool WriteRowSql(std::FILE* file, const cColumnArray& columns, int count, const cDbObject& object,
                 std::string_view row = {});
