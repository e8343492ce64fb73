// A log page through the log listing, the record handler of the report pass and the
// filtered listing, with the output the selector names; then the transactions still
// open are written as a pass over the whole log would end, and a script that was
// written is checked for its structure.
//
// Input: the selector byte, 2048 bytes of the log page (zero-filled), then up to 2048
// bytes of the data page that every insind record's page read gets.
#include "fuzz/fuzz_session.h"

#include "log/audit_report.h"
#include "log/log_listing.h"
#include "log/report_pass.h"
#include "log/xact.h"
#include "server/catalog.h"
#include "server/connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    fuzz::InputScope input(data[0]);
    fuzz::InputPages& source = input.Pages();
    const std::span<const uint8_t> rest(data + 1, size - 1);
    const fuzz::PageBytes bytes = fuzz::PageFrom(rest);
    if (rest.size() > kPageSize)
        source.fallback = fuzz::PageFrom(rest.subspan(kPageSize));

    cPage page;
    std::copy(bytes.begin(), bytes.end(), page.Buffer());
    ListLogPage(Connection(), DbObjects(), Susers(), page);

    const fuzz::ReportChoice choice = fuzz::ReportChoiceOf(data[0]);
    cOutputFile* file = fuzz::ReportOutput(choice);
    cReportRun run(Connection(), file, DbObjects(), Susers(), Transactions(), choice.criteria);
    ProcessLogPage(run, page, choice.listing);
    if (file && choice.criteria.transactionKind == kAllTransactions)
        WriteUnclosed(run.xacts, *file, choice.criteria.outputKind);
    run.xacts.Clear();
    // Each slot of the page gives at most one row statement.
    fuzz::CheckScriptOutput(choice, static_cast<std::size_t>(page.SlotCount()));
    return 0;
}
