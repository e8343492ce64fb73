// The filtered log listing: the Report command on syslogs. A report pass hands it every
// record of the log; it collects the lines of each begin ... end block and writes the
// block, on the screen or to the report file, when the end record of a transaction
// that meets the criteria is reached. Lines are those of the page listing (the line
// prefix and the per-type texts, names and dates unpadded), each after a line end.
//
// With the "View filtered log" preference on only the kinds of record it keeps are
// listed; with it off every record between the begin and the end is. The listing
// follows the log as a sequence of blocks: it does not separate transactions whose
// records interleave, and its accepted flag is set again after every end record.
#pragma once

class cPage;
class cReportRun;

// One slot of a log page. 1 listed, 0 ignored or dropped; also 0 for a bad record (a
// slot without a record, fields that leave the page, a row number of another slot),
// which is marked in the output when it is met (MarkBadRecord), before the block that
// holds its line.
int ListFilteredRecord(cReportRun& run, const cPage& page, int n);

// Empties the buffer and clears both flags: the start of every report pass.
void ResetFilteredListing();
