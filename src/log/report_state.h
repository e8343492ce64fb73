// The report pass's share of the program-wide state: the redo flag, the count of row
// images that failed to decode, the out-of-memory flag, the filtered listing's buffer
// and flags, and the names already reported as not writable into SQL.
#pragma once

#include <set>
#include <string>

// The filtered log listing collects one transaction at a time.
struct FilteredListingState {
    std::string buffer;     // the lines of the transaction being listed
    bool accepted = false;  // it meets the start bound and the user list
    bool touched = false;   // it changed a selected table
};

struct ReportState {
    int redo = 0;               // 1 redo, 0 undo: the operation letters and the SQL mode
    long parseErrors = 0;       // row images that did not decode; kept from pass to pass
    long damagedRecords = 0;    // records and pages of the log marked bad in this pass
    bool outOfMemory = false;
    FilteredListingState listing;
    std::set<std::string> refusedNames;  // reported once each, see sql_text.h
};

ReportState& ReportPassState();

inline int RedoFlag() { return ReportPassState().redo; }
inline void SetRedoFlag(int redo) { ReportPassState().redo = redo ? 1 : 0; }
