// The report pass: reads the whole log once, from its first page to its last, and
// turns its records into transactions (cXactArray), each handed to the output when its
// end record is met and then forgotten; what is still open at the end is listed last.
// The record handler (HandleLogRecord) also serves the recovery of one transaction.
#pragma once

#include "base/result.h"
#include "log/log_record.h"
#include "log/output_file.h"
#include "log/report_criteria.h"
#include "log/xact.h"
#include "pages/page.h"
#include "pages/recent_pages.h"
#include "pages/server_dialect.h"
#include "rows/row_text.h"
#include "server/catalog.h"
#include "server/dblib_fwd.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class cLogStatistics;
class cReportShards;

// What the record handler leaves to the writer of a pass split by transaction
// (report_shards.h), which counts it in the order of the log: the bad records and the
// row images that did not decode at the record in hand.
struct ShardCounts {
    long damaged = 0;
    long parseFailures = 0;
};

// The data page of an insind record, read for a shard by the pass's walk or its fetcher
// (which read every page in the order one thread reads them): the page's number,
// ReadInsindPage's result, the page that stops the pass (or -1), and the page read (held
// by the pass).
struct PrereadPage {
    int slot = -1;  // the record's on its log page
    int32_t number = -1;
    int result = 1;
    int32_t unreadPage = -1;
    const cPage* page = nullptr;
};

// The sizes of the rings of a pass split by transaction (report_shards.h): the log pages
// held between the walk and the output, the data pages the walk read for them (never
// fewer than the records of one log page), and how many pages a waiting shard, the
// waiting walk and the waiting writer let go by before they look again. A test makes
// them tiny, so that every thread waits for the others at every page.
// fetcherJobs: the least jobs whose pass over a dump file reads the data pages on a thread
// of their own. With fewer, the shards' decoding sets the pace and takes the thread (a
// shard does about ten times the walk's work for a page); a test makes it 0.
struct ShardRings {
    std::size_t pages = 1024;
    std::size_t dataPages = 256;
    uint64_t shardWakePages = 64;
    uint64_t walkWakePages = 128;
    uint64_t writerWakePages = 32;
    int fetcherJobs = 12;
};

// What one pass works with: the connection, the output (a file, or the screen when
// there is none), the catalog objects and server users it looks names up in, the
// transactions it assembles, and the criteria. The report pass makes one over the
// program-wide lists; a recovery makes one over arrays of its own.
class cReportRun {
public:
    cReportRun(DBPROCESS* connection, cOutputFile* file, cDbObjectArray& objects, cSuserArray& users,
               cXactArray& xacts, ReportCriteria criteria);

    DBPROCESS* connection;
    cOutputFile* file;  // null: the screen
    cDbObjectArray& objects;
    cSuserArray& users;
    cXactArray& xacts;
    ReportCriteria criteria;
    ServerDialect dialect;  // of the database open when the run was made

    // The description of a table (its catalog object with the column list, without
    // values) that every modification of the table shares, read-only: one copy per
    // table and run, made when the table's first row is recorded. (A pass split by
    // transaction has a run on each thread: no count is shared between threads.)
    std::shared_ptr<const cDbObject> Description(const cDbObject& object);
    // The user table that a row change's key names (UserTableOfKey), looked up once for
    // each key in a pass: the catalog does not change while it runs.
    cDbObject* UserTable(int32_t doampg);
    // The data pages that insind records name, the last few kept.
    cRecentPages& DataPages() { return dataPages_; }
    // The output could not be written: the pass stops. (Split by transaction the file
    // is the writer's: the pass looks at it only once the writer has stopped.)
    bool OutputFailed() const;
    // A page of the database that an insind record names could not be read (the server
    // dropped the connection, a dump file was cut): -1, or its number, and the pass
    // stops there instead of writing the row as one that did not decode.
    int32_t unreadPage = -1;
    bool Stopped() const;
    // Threads the pass may use: more than one for a file output of a report (not the
    // listing, the screen, a recovery, nor a pass whose statistics or onWritten look at
    // it as it goes), split by transaction (report_shards.h).
    int jobs = 1;
    // The walk's side of a pass split by transaction, while one runs (null otherwise),
    // and the sizes of its rings.
    cReportShards* shards = nullptr;
    ShardRings rings;
    // On a shard of such a pass: its counts for the writer, and the lock that its page
    // reads take (null otherwise).
    ShardCounts* shardCounts = nullptr;
    std::mutex* pageReads = nullptr;
    // The data page read for the record in hand, when the walk read it (null: none).
    const PrereadPage* preread = nullptr;
    // Counts the log and the transactions the pass accepts, when given (--stats).
    cLogStatistics* statistics = nullptr;
    // The value texts of the row being recorded, for the JSON output.
    std::string jsonValues;
    std::vector<uint32_t> jsonEnds;
    // The direct way from a row's bytes to its values, and the text of the row on it.
    cRowTextPlans rowTextPlans;
    cRowText rowText;

    // Sees each transaction the pass hands to its output (with the transaction kind
    // all also each one listed as still open at the end), just before it is written.
    // With the output kind kReportStatisticsOnly nothing is written: the transactions
    // go to it only (a pass that only looks at the log).
    std::function<void(const cXact&)> onWritten;

private:
    cRecentPages dataPages_;
    std::unordered_map<const cDbObject*, std::shared_ptr<const cDbObject>> descriptions_;
    std::unordered_map<int32_t, cDbObject*> userTables_;
    // Copies of the entries that named a table, looked up last (the map's entries do not
    // change once made).
    struct RecentTable {
        int32_t key = 0;
        cDbObject* object = nullptr;  // null: no entry
    };
    std::array<RecentTable, 8> recentTables_{};
    std::size_t nextRecentTable_ = 0;
};

// The whole log through the record handler, or with listing through the filtered log
// listing. The column lists of every catalog object are loaded first, the transaction
// array is emptied, and the log is walked from its first page, whatever page is on
// display. With the transaction kind all the transactions still open at the end are
// listed last. 1 done, 0 failed (no first log page, a page that cannot be read, a log
// chain that comes back to a page, an output that cannot be written), 3 stopped.
Result ReportPass(cReportRun& run, bool listing);

// The data page of an insind record, through the run's recent pages (under pageReads
// when given): 1 read, 0 not (run.unreadPage names it when the pass must stop, a page of
// the database that cannot be read; a page outside the database is a damaged record),
// 3 cancelled. kept: as cRecentPages::Read says it.
int ReadInsindPage(cReportRun& run, const cInsindRecord& insind, const cPage*& data, bool* kept = nullptr);
// The same for data page number, with the page that stops the pass set in unreadPage
// instead of the run's.
int ReadDataPage(cReportRun& run, int32_t number, const cPage*& data, bool* kept, int32_t& unreadPage);

// Every slot of a log page (0 .. SlotCount() - 1) through the record handler (or the
// filtered listing); stops at the first 3, or when the run stops (Stopped). The last
// result. records: the page's records parsed already, one a slot (null: parsed here).
int ProcessLogPage(cReportRun& run, const cPage& page, bool listing,
                   const std::vector<cParsedRecord>* records = nullptr);

// One record of a log page. 1 handled, 0 bad record (with its message), 3 stop the pass
// (the user cancelled, or memory ran out).
int HandleLogRecord(cReportRun& run, const cPage& page, int n);
// The same for the record parsed already from slot n of the page.
int HandleParsedRecord(cReportRun& run, const cPage& page, int n, const cParsedRecord& record);

// A record (row >= 0) or a page (row -1) of the log that the pass cannot take as it
// stands: counted (ReportState::damagedRecords, from 0 at the start of every pass and
// recovery), its message shown (ReportError), and a mark written into the output where
// the record was met, in the layout of the output:
//   script          /* BAD LOG RECORD: page P, row N: WHAT */\n
//   report file     BAD LOG RECORD: page P, row N: WHAT\n\n
//   screen          BAD LOG RECORD: page P, row N: WHAT\n
//   log listing     \nBAD LOG RECORD: page P, row N: WHAT   (its lines begin with \n)
// "BAD LOG PAGE: page P: WHAT" for a page. WHAT is the program's own text. Returns 0,
// the result of a bad record.
int MarkBadRecord(cReportRun& run, int32_t page, int row, const std::string& message, const char* what,
                  bool listing = false);
// The bad records that the record handler and the filtered listing both find: a slot
// without a record ("Bad rowpointer on page\n"), a record whose fields leave the page,
// a record whose row number names another slot ("Bad number on page\n").
int MarkNoRecord(cReportRun& run, const cPage& page, int n, bool listing);
int MarkFieldsLeavePage(cReportRun& run, const cPage& page, int n, bool listing);
int MarkWrongRowNumber(cReportRun& run, const cPage& page, const cLogRecord& record, bool listing);
// Records and pages marked bad since the pass (or recovery) began.
long DamagedRecords();

// The values of a modification from the column texts of the row decoded last: for SQL
// output one text per column and one empty text after them; for a report or the
// screen one text of the columns joined by tabs, "0x" before each non-empty binary value.
void CaptureValues(cMod& mod, const cColumnArray& columns, std::size_t count, int outputKind);
// The same values straight from the row's bytes, by the plan of its table (null: none;
// rows/row_text.h); for SQL output each value as its SQL literal (cMod::literals). False
// when the row is left to DecodeRow and CaptureValues, or the output keeps no such values
// (JSON, statistics only): the modification is then as it was.
bool CaptureRowText(cMod& mod, cRowText& text, const cRowTextPlan* plan, int outputKind, int rowLengthOffset,
                    RowBytes row);

inline constexpr const char kOutOfMemoryText[] =
    "Out of memory.\nThe number of inserts/deletes in this transaction\nexceeds the memory available to process "
    "them.\nTry adding more filters.";
inline constexpr const char kParseErrorQuestion[] =
    "There have been more than 20 errors\nparsing row data.  Could this be an incorrect log file?\n";

// A row image that did not decode: one more parse error and damaged record. Past 20
// parse errors over a dump file, kParseErrorQuestion: kStopped on Cancel, else the count
// starts again and kDone.
Result CountRowParseError();
// What the writer of a pass on several threads counts where a text of it is written, in
// the order of the log: its damaged records, and its rows that did not decode (each through
// CountRowParseError). kStopped when the question was cancelled.
Result CountWrittenDamage(long damaged, long parseFailures);
