/*
 * Runs a report pass with its output turned off, after letting the caller attach its own collector
 * to the run.
 */
#include "app/quiet_pass.h"

#include "app/page_on_display.h"
#include "log/report_pass.h"
#include "log/run_report.h"
#include "server/catalog.h"
#include "server/connection.h"

Result RunQuietPass(const std::function<void(cReportRun&)>& setUp)
{
    ReportRequest request;
    request.transactionKind = kAllTransactions;
    request.outputKind = kReportStatisticsOnly;  // nothing is written, no row is kept
    ReportCriteria criteria;
    if (!MakeCriteria(request, criteria))
        return kFailed;
    // Declared before the run and so destroyed after it: the page comes back on every return from
    // here on.
    cPageOnDisplay onDisplay;
    cReportRun run(Connection(), nullptr, DbObjects(), Susers(), Transactions(), criteria);
    setUp(run);
    return ReportPass(run, false);
}
