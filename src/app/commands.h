// The commands behind the windowed program's Report, Recover and Save dialogs and its
// pictures of the database and its log, and the catalog view its dialogs choose from.
#pragma once

#include "app/activity_timeline.h"
#include "app/allocation_map.h"
#include "app/choices.h"

#include <memory>

// Report > Data / Syslogs with the Report dialog's choice. The page on display stays on
// display; a Data report's transactions become the activity timeline's.
CommandOutcome RunReportCommand(ReportMode mode, const ReportChoice& choice);
// Recover (and Save on a log page): the transaction named in the Recover dialog, as a
// report file or as SQL with the dialog's redo flag.
CommandOutcome RecoverCommand(const RecoverChoice& choice);
// File > Save and File > Save to End with the File Save Type dialog's choice. Save to
// End leaves the page on display on display.
CommandOutcome SaveCurrentPageCommand(const SaveChoice& choice);
CommandOutcome SaveToEndCommand(const SaveChoice& choice);

// Before a dialog asks for a file: the page on display has rows or text to save
// (false with the message that says why not), the transaction id names a begin record
// (false with numbered error 51).
bool PageHasContentToSave();
bool TransactionIdIsValid(int32_t page, int32_t row);

// The pages a pass over the log will read, as far as they are known (the dump file's
// pages in log-file mode, else the log's pages in use by the allocation map); 0 when
// not known.
long LogPagesToRead();
// The pages Save to End will read, as far as the allocation map knows them: the pages in
// use of the page on display's object and index, or of the data of the objects chosen
// (the document's selection). 0 when not known.
long PagesToSaveToEnd();
// The pages in use of an object's index (-1: all of it) by the allocation map read last
// for the current database; 0 when none has been read (nothing is read for it).
long KnownPagesInUse(int32_t objid, int indid);

// The allocation map of the current database: read again when asked to (or when the
// one read last is of another database), under a progress window with its own busy
// bit; null while another command runs.
std::shared_ptr<const cAllocationMap> AllocationMapCommand(bool reread);
// The activity timeline: the one of the last report pass over the current log, or that
// of the timeline's own pass (run when asked to, or when there is none), under a
// progress window with its own busy bit; null while another command runs or when the
// pass failed.
std::shared_ptr<const cActivityTimeline> TimelineCommand(bool ownPass);
// The timeline as it is now, without a pass (null when there is none for this log).
std::shared_ptr<const cActivityTimeline> CurrentTimeline();

// What the log is read from: the database, and the dump file in log-file mode. The
// pictures' models are kept with it and made again when it has changed.
std::string LogSource();

// What the dialogs choose from: the loaded catalog, the server's users and databases,
// and the client library's date conversion.
CatalogView CurrentCatalogView();
