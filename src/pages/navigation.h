// Moving the current page along page chains (nextpage / prevpage links), to a page
// number, to an object's first page and to the start or end of the log. Results: 1 success, 0 nothing to do or failure, 3 cancelled.
#pragma once

#include "base/result.h"
#include "server/dblib_fwd.h"

#include <cstdint>
#include <string>

class cPage;

// The current page number, and the name of the database open now.
int32_t& CurrentPageNumber();
const char* CurrentDatabase();

// The next page number into the current page number, without reading: thispage + 256
// on an allocation page (objid 99), else nextpage. 0 when that is 0; 3 when cancelled.
Result StepNext();
// The same from the page given (read in place of the current page).
Result StepNext(const cPage& from);
// The same with prevpage, for every kind of page.
Result StepPrev();

// Follow prevpage to the first page of the chain, reading every page and checking that
// each page's nextpage names the page it was reached from ("Bad forward pointer in page
// chain" and back to the last good page when not). 0 when already at the start; 3 when
// cancelled (the current page number is the page reached); else 1. A walk that stops at a
// link that does not hold (or at a loop) sets broken, when given.
Result WalkToStart(DBPROCESS* connection, const char* database, bool* broken = nullptr);
// The mirror image along nextpage, checking prevpage ("Bad back pointer in page chain
// ..."). 0 only when nextpage is 0.
Result WalkToEnd(DBPROCESS* connection, const char* database);

// The first page of an object chosen by name: "syslogs" (without regard to case) in
// log-file mode is the first log page found in the dump file; every other name is
// looked up in the catalog (FindByName). False, with numbered error 23 ("I can't find
// %s"), when the catalog does not hold it.
bool FirstPageOfObject(const std::string& name, int32_t& first);

// The first page of the log into the current page number: in log-file mode the first
// log page found in the file, else the catalog's first page of "syslogs". 0 when there
// is none.
int FindLogStart();
// The last log page found in the dump file; 0 when none is recorded.
int FindLogEnd();
// FindLogStart and read that page; when the read fails, back to the page before.
// 1 (also when there is no log start), 0 when neither page can be read.
int GoToLogStart();
