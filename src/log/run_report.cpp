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

void Tell(const std::string& text)
{
    CurrentUi().MessageBox(text, "", MsgButtons::Ok, MsgIcon::Warning);
}

std::string WithName(const char* format, const std::string& name)
{
    std::vector<char> text(name.size() + 128);
    std::snprintf(text.data(), text.size(), format, name.c_str());
    return text.data();
}

bool Bound(const std::string& text, const char* fallback, const char* what, dblib::DateTime& out)
{
    const std::string& used = text.empty() ? std::string(fallback) : text;
    if (!ConvertDateText(used, out)) {
        RaiseError(kErrConvert, 0, what);
        return false;
    }
    if (!TimeTextAgrees(used, out)) {
        Tell(WithName("%s isn't a valid Time", used));
        return false;
    }
    return true;
}

}  // namespace

bool ConvertDateText(const std::string& text, dblib::DateTime& out)
{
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

bool MakeCriteria(const ReportRequest& request, ReportCriteria& criteria)
{
    criteria = ReportCriteria{};
    criteria.outputKind = request.outputKind;
    criteria.transactionKind = request.transactionKind;
    if (!Bound(request.startTime, kDefaultStartTime, "start time", criteria.start) ||
        !Bound(request.endTime, kDefaultEndTime, "end time", criteria.end))
        return false;
    if (!IsBefore(criteria.start, criteria.end)) {
        Tell("End date/time must be greater than begin date/time");
        return false;
    }
    if (!request.objectNames.empty()) {
        criteria.objects.clear();
        for (const std::string& name : request.objectNames) {
            const cDbObject* object = DbObjects().FindByName(name);
            if (!object) {
                Tell(WithName("%s isn't a valid Object Name", name));
                return false;
            }
            criteria.objects.push_back(object->doampg);
        }
    }
    if (!request.userNames.empty()) {
        criteria.users.clear();
        for (const std::string& name : request.userNames) {
            const cSuser* user = Susers().FindUserByName(name);
            if (!user) {
                Tell(WithName("%s isn't a valid User Name", name));
                return false;
            }
            criteria.users.push_back(user->suid);
        }
    }
    return true;
}

namespace {

int RunWithCriteria(const ReportRequest& request, const ReportCriteria& criteria, cOutputFile* file,
                    const std::function<void(const cXact&)>& onWritten)
{
    SetRedoFlag(request.outputKind == kReportSqlFile ? request.redo : 0);
    if (!file) {
        ClearText();
        ScreenReset();
    }
    cReportRun run(Connection(), file, DbObjects(), Susers(), Transactions(), criteria);
    run.onWritten = onWritten;
    const int result = ReportPass(run, request.listing);
    if (file) {
        if (!file->Close() && result != 0)
            return ReportWriteFailure(*file);
    } else if (result != 3) {
        ShowText();
    }
    return result;
}

}  // namespace

int RunReportTo(const ReportRequest& request, cOutputFile* file, const std::function<void(const cXact&)>& onWritten)
{
    ReportCriteria criteria;
    if (!MakeCriteria(request, criteria))
        return 0;
    return RunWithCriteria(request, criteria, file, onWritten);
}

int RunReport(const ReportRequest& request, const std::function<void(const cXact&)>& onWritten)
{
    ReportCriteria criteria;
    if (!MakeCriteria(request, criteria))
        return 0;
    if (request.outputKind == kReportScreen)
        return RunWithCriteria(request, criteria, nullptr, onWritten);
    std::unique_ptr<cOutputFile> file = CreateOutputFile(request.fileName);
    if (!file)
        return 0;
    return RunWithCriteria(request, criteria, file.get(), onWritten);
}
