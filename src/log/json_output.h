// The JSON Lines outputs of the report pass (tessarok-report --format json): one JSON
// object a line. Every stream begins with the header line (JsonStreamHeader); then
//   --data, --recover: one object a transaction, in the order the report lists them;
//   --syslogs: one object a log record that the filtered listing lists;
// docs/json-format.md lists every member with its type.
//
// Transaction:
//   {"xact": [PAGE, ROW], "name": ..., "user": ..., "begin": TIME, "end": TIME | null,
//    "duration_ms": N | null, "outcome": "committed" | "rolled back" | "unrecognized" |
//    "open", "status_code": N (not committed), "parse_error": true (when a row did not
//    decode), "changes": [CHANGE, ...]}
// Change, in log order:
//   {"table": "db..name", "op": "insert" | "delete", "page": LOG PAGE, "row": LOG SLOT,
//    "data_page": N, "values": [{"name": ..., "type": ..., "value": ...}, ...]}
// (rows/json_values.h says how each datatype's value is written.)
#pragma once

#include "log/log_record.h"
#include "log/output_file.h"
#include "log/xact.h"
#include "server/dblib_fwd.h"

#include <cstdint>
#include <string>

class cDbObjectArray;
class cSuserArray;

// {"format": "tessarok-json", "version": 1, "server": ..., "database": ...,
//  "vendor": "sybase" | "microsoft", "server_version": N, "dump": FILE | null}
// and a line end: the first line of every stream.
std::string JsonStreamHeader();

// One transaction as a line. False when the file could not be written.
bool WriteJsonTransaction(cOutputFile& file, const cXact& xact);

// The members of a change that come from its record, as the first value text of its
// modification: "page":P,"row":R,"data_page":D (and "data_row" of an insind record).
std::string JsonChangePlace(int32_t logPage, const cRowChangeRecord& change);
// The fields of that place, to be written later (by another thread), and their text
// appended to out.
struct JsonPlace {
    int32_t logPage = 0;
    int32_t slot = 0;
    int32_t dataPage = 0;
    bool insind = false;  // it has a data row
    int32_t dataRow = 0;
};
JsonPlace JsonPlaceOf(int32_t logPage, const cRowChangeRecord& change);
void AppendJsonChangePlace(std::string& out, const JsonPlace& place);

// A log record as a line: {"page": P, "row": SLOT, "type": CODE, "kind": NAME,
// "xact": [PAGE, ROW], "row_number": N} (and "bad": true for a record whose fields leave
// the page), then a line end.
void AppendJsonRecordLine(std::string& out, int32_t logPage, const cParsedRecord& record);
// The fields the listing shows for the record's kind, added to the line that
// AppendJsonRecordLine appended last (the end of out).
void AppendJsonRecordDetail(std::string& out, const cParsedRecord& record, cDbObjectArray& objects,
                            cSuserArray& users);
