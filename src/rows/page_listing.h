// Listing the page on display: the rows of a data page as lines of the text pane or of a
// saved file, a one-line summary of an index page, the bytes of a text or image page.
#pragma once

#include "base/text_sink.h"
#include "server/column.h"
#include "server/catalog.h"
#include "server/dblib_fwd.h"

#include <cstdio>
#include <functional>

class cPage;

// Output kinds of saved table data.
inline constexpr int kOutputSpreadsheet = 1;  // .prn
inline constexpr int kOutputBulkCopy = 2;     // .bcp
inline constexpr int kOutputSql = 3;          // .sql

// The writers of saved pages that belong to the log layer's savers, given by the caller
// of ListPageRows. A save that needs one that is not given is refused with a message,
// never skipped silently.
struct PageWriters {
    // A text or image page into the file (its text, byte for byte).
    std::function<void(std::FILE* file, const cPage& page, int kind)> saveTextPage;
    // One decoded data row as an SQL statement (the object's columns hold its values);
    // page and slot say where the row is.
    std::function<void(std::FILE* file, cColumnArray& columns, int count, const cDbObject& object, int32_t page,
                       int slot)>
        writeRowSql;
};

// Lists the page. The object is the catalog's current one when its id and index id are
// the page's, else the one FindById gives; a page of no known object is not listed
// (false). Without a file the lines go to out (the text pane's body unless another sink
// is given); with one, the rows of a data page go to the file in the output kind's layout.
//   indid 255  text or image page: ListTextPage, or the text-page save into the file
//   indid 1-254  index page: one summary line into out, also with a file
//   indid 0  data page: its columns loaded into columns (LoadColumns); without a file
//            a heading line of the column names and an empty line; then every row slot
//            that decodes gives one line (rows that are missing or fail are skipped);
//            the value texts are released afterwards
// False when the page's object is unknown (with a message when there is a file), the
// writer that the output kind needs is not among the writers given, or the catalog's
// column descriptions of a data page's table are refused (LoadColumns; both with a
// message). rows, when given, is increased by the rows of a data page that were written.
bool ListPageRows(DBPROCESS* connection, std::FILE* file, int kind, cDbObjectArray& catalog,
                  const cPage& page, cColumnArray& columns, const PageWriters* writers = nullptr,
                  cTextSink& out = DocumentBody(), long* rows = nullptr);

// One decoded row (the first count columns) as a line of the screen: fields separated
// by the field separator, binary values after "0x", values in the report-text form of
// the listings (base/report_text.h: \\, \t, \r, \n and \xNN for the other control
// bytes, so that no value adds a line or a field or reaches a terminal raw); the row
// terminator at the end.
void WriteScreenRow(const cColumnArray& columns, int count, cTextSink& out = DocumentBody());
// Bulk-copy text: the values unchanged, byte for byte (a NUL too), separated by the
// field separator, the row terminator after the last. No quoting: a value holding a
// separator does not load back as it was.
void WriteBcpRow(std::FILE* file, const cColumnArray& columns, int count);
// Spreadsheet text (comma-separated values as spreadsheets read them): the values
// separated by ", "; char and date values between double quotes, binary values after
// "0x" (when not empty); a value of any other type between double quotes only when it
// holds a double quote, a comma, a CR or an LF. Inside the quotes a double quote is
// written twice and every other byte (line ends, a NUL) as it is. "\n" after the last.
void WritePrnRow(std::FILE* file, const cColumnArray& columns, int count);

// The text of a text or image page (the bytes from offset 32 to freeoff) into out, in
// pieces of 512 bytes, each ending early at a zero byte.
void ListTextPage(const cPage& page, cTextSink& out = DocumentBody());
