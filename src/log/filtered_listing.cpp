/*
 * Lists log records one at a time, holding back a transaction's text until its end record decides
 * whether it is written or dropped. ListFilteredRecord parses a record, lets ListRecord add to the
 * buffer and then marks damaged records. Between calls the buffer and the accepted and touched
 * flags live in the report pass state, so records have to come in log order and a new listing has
 * to start from ResetFilteredListing.
 */
#include "log/filtered_listing.h"

#include "log/json_output.h"
#include "log/log_listing.h"
#include "log/log_record.h"
#include "log/report_pass.h"
#include "log/report_state.h"
#include "log/screen_output.h"
#include "base/shared_block.h"

namespace {

// "\n" and the line prefix of the record.
void AppendLine(std::string& buffer, const cLogRecord& record)
{
    buffer += '\n';
    RecordLinePrefix(record, &buffer);
}

void WriteBlock(cReportRun& run, const std::string& block)
{
    if (run.file)
        run.file->Write(block);
    else
        ScreenAppend(block);
}

}  // namespace

void ResetFilteredListing()
{
    ReportPassState().listing = FilteredListingState{};
}

namespace {

int ListRecord(cReportRun& run, const cPage& page, const cParsedRecord& record, const cLogRecord* header)
{
    FilteredListingState& state = ReportPassState().listing;
    std::string& buffer = state.buffer;
    const bool filtered = Preferences().filteredView != 0;
    if (filtered && !IsListedType(header->type))
        return 0;
    // A line of the listing, or with the JSON output an object a line.
    const bool json = run.criteria.outputKind == kReportJson;
    const auto line = [&] {
        if (json)
            AppendJsonRecordLine(buffer, page.thispage(), record);
        else
            AppendLine(buffer, *header);
    };
    const auto detail = [&] {
        if (json)
            AppendJsonRecordDetail(buffer, record, run.objects, run.users);
        else
            AppendRecordDetail(run.connection, record, run.objects, run.users, DetailStyle::Filtered, run.dialect, buffer);
    };
    // Remembers where this record's text begins, so that a row change on an unwanted table can
    // take back its own line and leave the earlier ones.
    const std::size_t lineStart = buffer.size();
    // The unfiltered view writes the line before anything is tested, so even a record that does
    // not decode gets one. The filtered view waits until the record is known to belong.
    if (!filtered)
        line();
    if (!record.ok())
        return 0;  // its fields leave the page: nothing more is read from it

    switch (RecordType(header->type).listing) {
    case ListingRole::BeginsBlock: {
        const auto& b = *record.As<cBeginXactRecord>();
        state.accepted = true;
        state.touched = false;
        // A block that starts too early or belongs to a user not asked for is refused here; the
        // cleared flag makes its later row changes and details empty the buffer until the end
        // record.
        if (IsBefore(b.start, run.criteria.start) || b.UserIndex(run.criteria.users) < 0) {
            buffer.clear();
            state.accepted = false;
            return 0;
        }
        // Drops whatever an earlier block without an end left behind. Unfiltered, the buffer
        // stays, as it already holds this record's line.
        if (filtered) {
            buffer.clear();
            line();
        }
        detail();
        return 1;
    }
    case ListingRole::ChangesTable: {
        if (!state.accepted) {
            buffer.clear();
            return 0;
        }
        const cRowChangeRecord& change = *record.RowChange();
        const cDbObject* table = run.UserTable(change.doampg);
        if (!table || (!run.criteria.AnyTable() && !run.criteria.HasTable(table->doampg))) {
            buffer.resize(lineStart);  // the record adds nothing
            return 0;
        }
        state.touched = true;
        if (filtered)
            line();
        detail();
        return 1;
    }
    case ListingRole::Detail:
        if (!state.accepted) {
            buffer.clear();
            return 0;
        }
        if (filtered)
            line();
        detail();
        return 1;
    case ListingRole::EndsBlock: {
        // A block in which no wanted table changed is dropped whole. Setting accepted again lets
        // records that follow outside a block be kept until the next begin record judges anew.
        if (!state.accepted || !state.touched) {
            buffer.clear();
            state.accepted = true;
            return 0;
        }
        const auto& e = *record.As<cEndXactRecord>();
        if (filtered)
            line();
        detail();
        // The end time can be tested only now, which is why the block was buffered. The buffer is
        // emptied whether or not it was written.
        if (!IsBefore(run.criteria.end, e.end))
            WriteBlock(run, buffer);
        buffer.clear();
        state.accepted = true;
        return 1;
    }
    case ListingRole::Plain:
        return 1;
    }
    return 1;
}

}  // namespace

int ListFilteredRecord(cReportRun& run, const cPage& page, int n)
{
    const cParsedRecord record = ParseLogRecord(page, n, run.dialect);
    const cLogRecord* header = record.Header();
    if (!header)
        return MarkNoRecord(run, page, n, true);
    // Runs before the two checks below so that the record's own text is in place first; when a
    // check fails, the result of its mark replaces this one.
    const int result = ListRecord(run, page, record, header);
    if (!record.ok())
        return MarkFieldsLeavePage(run, page, n, true);
    if (!header->RowNumberMatches())
        return MarkWrongRowNumber(run, page, *header, true);
    return result;
}
