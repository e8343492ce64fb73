// What every fuzz target shares: one connection per process to the fuzz image (a small
// server image that the generator writes at build time, reached through the image server
// library, so that catalog queries and conversions are the real ones), the server kinds
// an input can choose, and pages served from the input instead of the server.
//
// The image is found by its bare name "fuzz" in $TESSAROK_IMAGE_PATH (set by the
// target itself to the build's folder when the variable is unset); the client library
// is the image server library beside the executable (its Microsoft flavour when
// $TESSAROK_FUZZ_LIBRARY is "microsoft"), or the one $TESSAROK_SYBDB or $TESSAROK_NTWDB names.
#pragma once

#include "log/output_file.h"
#include "log/report_criteria.h"
#include "pages/page.h"
#include "base/scripted_ui.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

namespace fuzz {

// The servers an input can stand for: vendor, version and page byte order.
struct ServerKind {
    const char* name;
    bool microsoft;
    int32_t version;
    bool big;
};
inline constexpr std::array<ServerKind, 8> kServerKinds{{
    {"sybase-1100-big", false, 1100, true},
    {"sybase-1100-little", false, 1100, false},
    {"sybase-1000-big", false, 1000, true},
    {"sybase-492-little", false, 492, false},
    {"microsoft-600-little", true, 600, false},
    {"microsoft-421-big", true, 421, true},
    {"microsoft-600-big", true, 600, true},
    {"sybase-492-big", false, 492, true},
}};
// The kind an input's selector byte names: its low three bits.
inline const ServerKind& KindOf(uint8_t selector) { return kServerKinds[selector & 7u]; }

using PageBytes = std::array<uint8_t, kPageSize>;

// Up to 2048 bytes of the input as a page; the rest of the page is zero.
PageBytes PageFrom(std::span<const uint8_t> bytes);

// Serves pages to the program in place of the server: a page stored under its number,
// else the fallback page for any number, else a failed read.
class InputPages : public PageServerReader {
public:
    std::map<int32_t, PageBytes> pages;
    std::optional<PageBytes> fallback;

    int ReadServerPage(DBPROCESS*, const char*, int32_t n, uint8_t* buffer) override;
    int UseDatabase(DBPROCESS*, const char*) override { return 1; }
};

// The session starts in LLVMFuzzerInitialize (fuzz_session.cpp, shared by every
// target): it connects to the fuzz image as sa, loads the column descriptions of every
// catalog object and puts an InputPages in place of the server's page reads. A failure
// ends the process with a message.

// One input: on entry the document, the user interface records, the transactions, the
// report state, the served pages and log-file mode as after the session's start, then
// the server kind of the selector put in place (version, vendor, name rule, byte order,
// offset of a dump's first page); on exit all of it released again, so that memory an
// input keeps shows as a leak.
class InputScope {
public:
    explicit InputScope(uint8_t selector);
    ~InputScope();
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

    // The page source, empty.
    InputPages& Pages();
};

// How a report pass over an input runs, from bits 3 to 7 of its selector: the output
// (bits 3-4: the screen, the report file, an undo or a redo script), every transaction
// or the committed ones (bit 5), the filtered listing instead of the record handler
// (bit 6) and the "View filtered log" preference (bit 7). Every time window and user.
struct ReportChoice {
    ReportCriteria criteria;
    bool redo = false;
    bool listing = false;
    bool filteredView = false;
};
ReportChoice ReportChoiceOf(uint8_t selector);
// The file output of a pass, or null for the screen; the redo flag and the preference of
// the choice put in place. A script (undo or redo) is kept in memory for
// CheckScriptOutput; a report file goes to /dev/null.
cOutputFile* ReportOutput(const ReportChoice& choice);
// The script that the pass wrote, checked for its structure (support/script_check.h):
// every literal and comment closed, nothing but row statements on the fuzz image's user
// tables of its database, at most rowRecords of them (the slots of the input's log
// pages), and the batches around them. A fault is a finding. Nothing to check for the
// other outputs, nor for the log listing (never a script: the program writes it as a
// report, whatever the choice says).
void CheckScriptOutput(const ReportChoice& choice, std::size_t rowRecords);

// Ends the process when a condition that must hold does not: a finding.
void Require(bool condition, const char* what);

}  // namespace fuzz
