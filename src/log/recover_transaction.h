// Recovering one transaction: named by its xactid (the page and row of its beginxact
// record), it is written alone as an audit report, redo SQL or undo SQL. The record
// handler of the report pass does the work, over an object array and a transaction
// array of the recovery's own (the report pass's program-wide array is not touched).
#pragma once

#include "base/result.h"
#include "log/output_file.h"
#include "server/catalog.h"
#include "server/dblib_fwd.h"

#include <cstdint>
#include <string>

class cPage;

// The page and row texts of a transaction selected in the text pane, such as the
// "(1234, 05)" of a listing line: the page text lies between the first "(" (or the
// start) and the first ",", the row text between that "," and the first ")" (or the
// end). Both are empty without a ",", or when the "(" comes after the "," or the ")"
// before it.
struct cTransactionSelection {
    std::string page;
    std::string row;
};
cTransactionSelection ParseTransactionSelection(const std::string& selected);

inline constexpr const char kNoUserTablesText[] = "No user tables affected!";
inline constexpr const char kNoUserTablesCaption[] = "Information Only";

// Writes transaction (page, row) into a file (CreateOutputFile: it takes the place of
// the target when the recovery is written whole), in the report layout (output kind 4)
// or as SQL (output kind 3; redo or undo by the redo flag).
//   - slot row of page must hold the beginxact record of (page, row): otherwise
//     numbered error 51 and nothing is written;
//   - a file that cannot be made: numbered error 17;
//   - a transaction that changed no user table: "No user tables affected!", and the
//     target is left as it was;
//   - a transaction whose end record is not in the log is written as an unclosed
//     transaction (with a message saying so), never as an empty file;
//   - a log that cannot be read to the transaction's end, a recovery that is stopped
//     and a file that cannot be written leave the target as it was.
// 1 written, 0 not, 3 stopped.
// outcome (when given) tells what the recovery met and wrote.
struct cRecoverRun;
Result RecoverTransaction(DBPROCESS* connection, const char* database, long page, long row, cDbObjectArray& objects,
                       cSuserArray& users, const std::string& fileName, int outputKind,
                       cRecoverRun* outcome = nullptr);
// The page holds the beginxact record of transaction (page, row): what RecoverTransaction
// checks before it opens its file. 1 it does, 0 not (numbered error 51, or "Failed to
// read page %ld"), 3 stopped.
Result CheckTransactionId(DBPROCESS* connection, const char* database, long page, long row);
// The same into an output that the caller opened and ends (the report tool's).
Result RecoverTransactionTo(DBPROCESS* connection, const char* database, long page, long row, cDbObjectArray& objects,
                         cSuserArray& users, cOutputFile& file, int outputKind);

// The scan of the log for one transaction whose beginxact record is slot row of the
// page in the buffer: the slots from row to the end of that page, then every slot of
// each following page (nextpage) until the transaction's endxact record. Records of
// other transactions are passed over. The tables it changes are looked up in the
// catalog (FindTableByOamPage); the user tables among them, with their columns
// loaded, go into an object array of the recovery's own. The transaction is written
// when its endxact record is met, or as an unclosed transaction when the log ends
// first.
struct cRecoverRun {
    bool userTableChanged = false;  // some record changed a user table
    bool endFound = false;          // the endxact record was met
    std::size_t rows = 0;           // the rows of the transaction written
    Result scan = kDone;                   // 1 the scan ended, 0 a page could not be read or the chain looped, 3 stopped
};
// 1 when at least one user table was changed, else 0 (after the message "No user
// tables affected!"). The buffer holds the last page read afterwards.
int RecoverRun(DBPROCESS* connection, const char* database, cPage& page, int32_t xactPage, int16_t xactRow,
               cDbObjectArray& catalog, cOutputFile& file, cSuserArray& users, int outputKind, cRecoverRun* outcome = nullptr);
