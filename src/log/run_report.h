// RunReport: a report as the Report dialog (or the report tool) asks for it. The time
// texts, user names and object names become the criteria, the output goes to a file or
// to the text pane, and the report pass runs over the program-wide catalog and
// transaction array.
#pragma once

#include "base/result.h"
#include "log/output_file.h"
#include "log/report_criteria.h"
#include "log/report_pass.h"
#include "server/binding.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class cLogStatistics;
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
    cLogStatistics* statistics = nullptr;  // counts the pass when given
    int jobs = 1;                          // threads of a pass into a file (cReportRun::jobs)
    ShardRings rings;                      // of such a pass (cReportRun::rings)
};

// A date text as the client library converts it to a datetime (char to datetime).
bool ConvertDateText(const std::string& text, dblib::DateTime& out);

// The texts of report criteria, as the Report dialog, RunReport and the report tool
// take them.
struct CriteriaTexts {
    std::vector<std::string> userNames;    // empty: any user
    std::vector<std::string> objectNames;  // "name" or "owner.name"; empty: any table
    std::optional<std::string> startTime;  // none: 1/1/1753
    std::optional<std::string> endTime;    // none: 12/30/9999
};
// A request's texts; an empty time is none.
CriteriaTexts TextsOf(const ReportRequest& request);

enum class ObjectKind { None, UserTable, OtherObject };

// What a check of criteria looks names and times up in: the catalog, the server's
// users and the client library for RunReport and the report tool
// (ProgramCriteriaLookups); the Report dialog passes those of its catalog view.
struct CriteriaLookups {
    std::function<bool(const std::string&)> isUser;
    std::function<ObjectKind(const std::string&)> objectKind;
    // A valid time (IsReportTime) and the datetime it converts to.
    std::function<bool(const std::string&, dblib::DateTime&)> readTime;
};
CriteriaLookups ProgramCriteriaLookups();

// The check of report criteria that the Report dialog, RunReport and the report tool
// share: the text of the first refusal, empty when a report can run on them. In order:
// each time given must be a valid time ("%s isn't a valid Time"), the end after the
// start, a bound not given taking its default ("End date/time must be greater than
// begin date/time"), each object a table of the catalog ("%s isn't a valid Object
// Name") and a user table (a report covers only the changes of user tables), each user
// a user of the server ("%s isn't a valid User Name").
std::string ValidateCriteria(const CriteriaTexts& texts, const CriteriaLookups& lookups);

// The criteria of a request. False, with ValidateCriteria's refusal shown, when they
// cannot be met; no report can run then.
bool MakeCriteria(const ReportRequest& request, ReportCriteria& criteria);

// Runs the report: criteria, output target (CreateOutputFile, numbered error 17 when it
// cannot be made; for the screen the text pane cleared), the pass, then the file put in
// place of the target unless a write or the close failed (a failed report: the target
// is left as it was), or the pane shown unless the user stopped the pass. A pass that
// stops keeps the transactions written before it stopped. 1 done, 0 failed, 3 stopped.
// onWritten, when given, sees each transaction the pass writes (cReportRun::onWritten).
Result RunReport(const ReportRequest& request, const std::function<void(const cXact&)>& onWritten = {});
// The same into an output that the caller opened and ends (the report tool's); null
// for the screen.
Result RunReportTo(const ReportRequest& request, cOutputFile* file,
                const std::function<void(const cXact&)>& onWritten = {});
