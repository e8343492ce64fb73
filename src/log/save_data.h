// Saving table data: the rows of the page on display (Save), or of that page and the
// rest of its page chain, or of the chains of several objects (Save to End), as
// spreadsheet text (.prn), bulk-copy text (.bcp) or SQL statements (.sql). A text page
// is saved as its bytes; an index page adds nothing to the file.
//
// Every write is checked: a full disk or a failed close is a failed save, never a
// finished file.
#pragma once

#include "base/result.h"
#include "log/output_file.h"
#include "rows/page_listing.h"

#include <cstdio>
#include <string>

class cPage;

// How the rows are written: output kind 1 spreadsheet text, 2 bulk-copy text, 3 SQL
// (insert statements when insertStatements is set, else delete statements).
struct SaveFormat {
    int outputKind = kOutputSql;
    bool insertStatements = false;
};

// What a save wrote: pages, the rows of its data pages, the bytes of its text pages.
struct cSaveSummary {
    long pages = 0;
    long rows = 0;
    long textBytes = 0;
};

// The page on display into a file (CreateOutputFile: it takes the place of the target
// unless a write failed). With objects selected in the document the page is read
// again first ("Failed to read page %ld" when it cannot be). A file that cannot be
// made: numbered error 17. 1 saved, 0 not.
Result SaveCurrentPage(const std::string& fileName, const SaveFormat& format);
// The same, with what was written counted into the summary.
Result SaveCurrentPageAndCount(const std::string& fileName, const SaveFormat& format, cSaveSummary& summary);

// Without selected objects: the page on display and the rest of its chain. With
// selected objects, each name in order: its first page ("syslogs" in log-file mode: the
// first log page of the dump file; other names through FindByName, numbered error 23
// for a name not in the catalog, which is skipped) and the rest of its chain; all into
// one file, created with the first chain written. From server version 1100 on a
// partitioned table is written partition by partition, from the first partition's
// first page. Each page read shows its links in the status bar; a page that cannot be
// read ends its chain ("Failed to read page %ld") and saving goes on with the next
// object; a chain that comes back to a page ends there. Every page of a chain must be a
// page of the chain's object and kind (a named object's data pages, index id 0; for the
// page on display, its own object and index id): a chain that reaches another page (a
// text page, another object's page, a log chain that runs into data) ends before it
// with a message, and nothing of that page is written. The current page number is
// left at the last page written. 1 every object saved whole, 0 something was not
// saved (or the file could not be created or written), 3 stopped. The file takes the
// place of the target unless a write failed.
Result SaveToEnd(const std::string& fileName, const SaveFormat& format);
// The same, with what was written counted into the summary.
Result SaveToEndAndCount(const std::string& fileName, const SaveFormat& format, cSaveSummary& summary);
// The same into an output that the caller opened and ends (the report tool's).
Result SaveToEndTo(cOutputFile& file, const SaveFormat& format);

// The page on display into the file, in the layout of the output kind (ListPageRows
// with the savers of the text pages and of the SQL statements), counted in the summary
// when one is given. False when the page's object is not known, its column descriptions
// are refused or the file has failed.
bool WritePage(cOutputFile& file, const SaveFormat& format, cSaveSummary* summary = nullptr);

// What a save of the page on display would find: the rows its slots hold (a data
// page), the text bytes (a text or image page); 0 for an index page, a log page and a
// page of no known object.
long PageContentToSave();

// A text or image page: exactly the freeoff - 32 bytes after the page header, byte for
// byte (nothing when freeoff is 32 or less; never past the page's end).
void SaveTextPage(std::FILE* file, const cPage& page);

// The text-page saver and the SQL row writer, for ListPageRows.
const PageWriters& SaveWriters();
