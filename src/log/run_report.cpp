/*
 * Turns a report request into criteria and runs the report pass over them. The request's texts are
 * first checked against lookups, and only when that check finds nothing to refuse are names and
 * times resolved into the ids and datetimes the pass filters on. That order matters, because the
 * resolving step dereferences catalog and user entries without testing them again. The pass then
 * writes to a file or, when the file pointer is null, to the text pane. Both entry points share
 * this path and differ in who creates and finishes the file.
 */
#include "log/run_report.h"

#include "log/report_pass.h"
#include "log/report_state.h"
#include "log/screen_output.h"
#include "log/time_text.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/document.h"
#include "base/errors.h"
#include "base/ui.h"

#include <cstdio>

namespace {

constexpr int kErrConvert = 54;
constexpr int kCharType = 47;      // SYBCHAR
constexpr int kDateTimeType = 61;  // SYBDATETIME

// The format must hold exactly one %s, and its fixed text must fit in the 128 spare bytes;
// anything longer is cut by snprintf, not written past the buffer.
std::string WithName(const char* format, const std::string& name)
{
    std::vector<char> text(name.size() + 128);
    std::snprintf(text.data(), text.size(), format, name.c_str());
    return text.data();
}

}  // namespace

bool ConvertDateText(const std::string& text, dblib::DateTime& out)
{
    // Converted into a local first, so that out keeps its old value when the conversion fails.
    dblib::DateTime value{};
    const dblib::DBINT n =
        dblib::dbconvert(nullptr, kCharType, reinterpret_cast<const dblib::BYTE*>(text.c_str()),
                         static_cast<dblib::DBINT>(text.size()), kDateTimeType, reinterpret_cast<dblib::BYTE*>(&value),
                         sizeof value);
    if (n <= 0)
        return false;
    out = value;
    return true;
}

CriteriaLookups ProgramCriteriaLookups()
{
    // The lambdas capture nothing and ask for the catalog and users at each call, so they see the
    // state at that moment.
    CriteriaLookups lookups;
    lookups.isUser = [](const std::string& name) { return Susers().FindUserByName(name) != nullptr; };
    lookups.objectKind = [](const std::string& name) {
        const cDbObject* object = DbObjects().FindByName(name);
        if (!object)
            return ObjectKind::None;
        return object->type == 'U' ? ObjectKind::UserTable : ObjectKind::OtherObject;
    };
    lookups.readTime = [](const std::string& text, dblib::DateTime& value) {
        // The format test comes first: a text that fails it is refused even if the client library
        // could convert it.
        return IsReportTime(text) && ConvertDateText(text, value);
    };
    return lookups;
}

CriteriaTexts TextsOf(const ReportRequest& r)
{
    auto time = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
    return {r.userNames, r.objectNames, time(r.startTime), time(r.endTime)};
}

std::string ValidateCriteria(const CriteriaTexts& texts, const CriteriaLookups& lookups)
{
    if (texts.startTime || texts.endTime) {  // (the two defaults are in order)
        dblib::DateTime start{}, end{};
        // A single given bound is still compared with the other's default: a start of 6/1/2005
        // alone is checked against 12/30/9999.
        const std::string startText = texts.startTime.value_or(kDefaultStartTime);
        const std::string endText = texts.endTime.value_or(kDefaultEndTime);
        // Start is tried before end, so when both are bad the message names the start. The pairs
        // hold pointers, which is how the converted values reach start and end. A missing lookup
        // counts as a refusal.
        for (const auto& [text, value] : {std::pair{&startText, &start}, std::pair{&endText, &end}})
            if (!lookups.readTime || !lookups.readTime(*text, *value))
                return WithName("%s isn't a valid Time", *text);
        if (!IsBefore(start, end))
            return "End date/time must be greater than begin date/time";
    }
    for (const std::string& name : texts.objectNames) {
        const ObjectKind kind = lookups.objectKind ? lookups.objectKind(name) : ObjectKind::None;
        if (kind == ObjectKind::None)
            return WithName("%s isn't a valid Object Name", name);
        if (kind != ObjectKind::UserTable)
            return WithName("%s isn't a user table: a report covers the changes of user tables only", name);
    }
    for (const std::string& name : texts.userNames)
        if (!lookups.isUser || !lookups.isUser(name))
            return WithName("%s isn't a valid User Name", name);
    return "";
}

bool MakeCriteria(const ReportRequest& request, ReportCriteria& criteria)
{
    criteria = ReportCriteria{};
    criteria.outputKind = request.outputKind;
    criteria.transactionKind = request.transactionKind;
    const std::string refusal = ValidateCriteria(TextsOf(request), ProgramCriteriaLookups());
    if (!refusal.empty()) {
        CurrentUi().MessageBox(refusal, "", MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    // The conditional yields a temporary string in either case; binding it to the const reference
    // keeps it alive to the end of the function.
    const std::string& start = request.startTime.empty() ? std::string(kDefaultStartTime) : request.startTime;
    const std::string& end = request.endTime.empty() ? std::string(kDefaultEndTime) : request.endTime;
    if (!ConvertDateText(start, criteria.start) || !ConvertDateText(end, criteria.end)) {
        RaiseError(kErrConvert, 0, "start or end time");  // (ValidateCriteria converted them already)
        return false;
    }
    if (!request.objectNames.empty()) {
        criteria.objects.clear();
        // The unchecked dereference relies on ValidateCriteria having just found this name in the
        // same catalog; nothing may reload the catalog in between.
        for (const std::string& name : request.objectNames)
            criteria.objects.push_back(DbObjects().FindByName(name)->doampg);
    }
    if (!request.userNames.empty()) {
        criteria.users.clear();
        for (const std::string& name : request.userNames)
            criteria.users.push_back(Susers().FindUserByName(name)->suid);
    }
    return true;
}

namespace {

Result RunWithCriteria(const ReportRequest& request, const ReportCriteria& criteria, cOutputFile* file,
                    const std::function<void(const cXact&)>& onWritten)
{
    // Set before the pass starts; for output other than an SQL file a redo request is ignored and
    // the flag becomes 0.
    SetRedoFlag(request.outputKind == kReportSqlFile ? request.redo : 0);
    if (!file) {
        ClearText();
        ScreenReset();
    }
    cReportRun run(Connection(), file, DbObjects(), Susers(), Transactions(), criteria);
    run.statistics = request.statistics;
    run.jobs = request.jobs;
    run.rings = request.rings;
    run.onWritten = onWritten;
    const Result result = ReportPass(run, request.listing);
    // A failed pass still shows the text gathered so far; only a stop leaves the pane unshown.
    if (!file && result != kStopped)
        ShowText();
    return result;
}

}  // namespace

Result RunReportTo(const ReportRequest& request, cOutputFile* file, const std::function<void(const cXact&)>& onWritten)
{
    ReportCriteria criteria;
    if (!MakeCriteria(request, criteria))
        return kFailed;
    return RunWithCriteria(request, criteria, file, onWritten);
}

Result RunReport(const ReportRequest& request, const std::function<void(const cXact&)>& onWritten)
{
    ReportCriteria criteria;
    // Checked before the output is created, so a refused request never touches the target file.
    if (!MakeCriteria(request, criteria))
        return kFailed;
    if (request.outputKind == kReportScreen)
        return RunWithCriteria(request, criteria, nullptr, onWritten);
    std::unique_ptr<cOutputFile> file = CreateOutputFile(request.fileName);
    if (!file)
        return kFailed;
    // Held back until the file is finished, which also happens after a stop or failure. If
    // finishing fails, kFailed replaces even a kStopped result.
    const Result result = RunWithCriteria(request, criteria, file.get(), onWritten);
    // A report that stopped keeps its transactions, each whole; a write that failed cut
    // one somewhere, and the target is left as it was.
    return FinishOutputFile(*file, true) ? result : kFailed;
}
