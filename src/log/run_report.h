// RunReport: a report as the Report dialog (or the report tool) asks for it. The time
// texts, user names and object names become the criteria, the output goes to a file or
// to the text pane, and the report pass runs over the program-wide catalog and
// transaction array.
#pragma once

#include "log/output_file.h"
#include "log/report_criteria.h"
#include "server/binding.h"

#include <functional>
#include <string>
#include <vector>

class cXact;

inline constexpr const char kDefaultStartTime[] = "1/1/1753";
inline constexpr const char kDefaultEndTime[] = "12/30/9999";

struct ReportRequest {
    int transactionKind = kCommittedOnly;
    int outputKind = kReportScreen;        // kReportSqlFile, kReportFile or kReportScreen
    int redo = 0;                          // the redo flag (SQL files)
    std::string fileName;                  // the output file (not for the screen)
    std::vector<std::string> userNames;    // empty: any user
    std::vector<std::string> objectNames;  // "name" or "owner.name"; empty: any table
    std::string startTime;                 // empty: 1/1/1753
    std::string endTime;                   // empty: 12/30/9999
    bool listing = false;                  // the filtered log listing (Report > Syslogs)
};

// A date text as the client library converts it to a datetime (char to datetime).
bool ConvertDateText(const std::string& text, dblib::DateTime& out);

// The criteria of a request. False, with the message shown, when a time does not
// convert (numbered error 54 with "start time" or "end time"), a user or object name is
// not in the catalog, or the end is not after the start; no report can run then.
bool MakeCriteria(const ReportRequest& request, ReportCriteria& criteria);

// Runs the report: criteria, output target (the file created or emptied, numbered error
// 17 when it cannot be; for the screen the text pane cleared), the pass, the file closed
// (a failed close is a failed report) or the pane shown unless the user stopped the pass.
// 1 done, 0 failed, 3 stopped. onWritten, when given, sees each transaction the pass
// writes (cReportRun::onWritten).
int RunReport(const ReportRequest& request, const std::function<void(const cXact&)>& onWritten = {});
// The same into an output that the caller opened (the report tool's standard output);
// null for the screen.
int RunReportTo(const ReportRequest& request, cOutputFile* file,
                const std::function<void(const cXact&)>& onWritten = {});
