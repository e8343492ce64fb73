/*
 * Writes one page as a single JSON object followed by a line end. AppendPageJson reads the page
 * into the shared current page, writes the header fields, then picks the object and the body by
 * objid and indid. The helpers all write to the same cJsonWriter, so each one must close the
 * arrays and objects it opens. Log records and row values arrive as finished JSON text and are
 * inserted raw.
 */
#include "app/page_json.h"

#include "base/errors.h"
#include "base/json_writer.h"
#include "base/shared_block.h"
#include "inspect/allocation_page.h"
#include "log/json_output.h"
#include "log/log_record.h"
#include "pages/page.h"
#include "rows/column_loader.h"
#include "rows/json_values.h"
#include "server/catalog.h"
#include "server/connection.h"

namespace {

// Written before the kind of page is decided, so a page of an unknown object has these fields too.
void AppendHeader(cJsonWriter& j, const cPage& page)
{
    j.Key("header").BeginObject();
    j.Key("thispage").Int(page.thispage()).Key("nextpage").Int(page.nextpage()).Key("prevpage").Int(page.prevpage());
    j.Key("objid").Int(page.objid()).Key("ts_low").Int(page.ts_low()).Key("nextrno").Int(page.nextrno());
    j.Key("level").Int(page.level()).Key("indid").Int(page.indid()).Key("ts_high").Int(page.ts_high());
    j.Key("freeoff").Int(page.freeoff()).Key("status").Int(page.status()).Key("minlen").Int(page.minlen());
    j.EndObject();
}

void AppendObject(cJsonWriter& j, const cDbObject* object)
{
    j.Key("object");
    // The key is written even without an object, so a reader finds "object": null and not a
    // missing field.
    if (!object) {
        j.Null();
        return;
    }
    j.BeginObject().Key("id").Int(object->id).Key("indid").Int(object->indexId);
    j.StringField("owner", object->owner).StringField("name", object->name).EndObject();
}

void AppendExtents(cJsonWriter& j, const cPage& page, int32_t n)
{
    // GetExtent needs a cAllocationPage. Assigning through the base part copies the page into a
    // local view and leaves the current page as it is.
    cAllocationPage view;
    static_cast<cPage&>(view) = page;
    j.Key("extents").BeginArray();
    for (int i = 0; i < kExtentsPerAllocationPage; ++i) {
        const cExtent e = GetExtent(view, i);
        // Counted from n, which must be the allocation page's own number: with 8 pages to an
        // extent, extent 3 of page 512 starts at 512 + 8 * 3 = 536. The 64-bit sum cannot overflow
        // near the largest page number.
        j.BeginObject().Key("first_page").Int(static_cast<int64_t>(n) + kPagesPerExtent * i);
        j.Key("objid").Int(e.objid).Key("indid").Int(e.indid).Key("alloc").Int(e.alloc);
        j.Key("dealloc").Int(e.dealloc).Key("status").Int(e.status).Key("in_use").Bool(e.InUse()).EndObject();
    }
    j.EndArray();
}

void AppendRecords(cJsonWriter& j, const cPage& page, int32_t n)
{
    const bool filtered = Preferences().filteredView != 0;
    j.Key("records").BeginArray();
    for (int slot = 0; slot < page.SlotCount(); ++slot) {
        const cParsedRecord record = ParseLogRecord(page, slot);
        const cLogRecord* header = record.Header();
        // Without a header there is no type to filter by, so deleted and bad slots are listed in
        // the filtered view as well.
        if (!header) {
            j.BeginObject().Key("page").Int(n).Key("row").Int(slot);
            j.Key(record.status == RecordStatus::NoRecord ? "deleted" : "bad").Bool(true).EndObject();
            continue;
        }
        if (filtered && !IsListedType(header->type))
            continue;
        std::string line;
        AppendJsonRecordLine(line, n, record);
        // A record whose header was read but whose rest did not parse keeps its plain line without
        // the detail.
        if (record.ok())
            AppendJsonRecordDetail(line, record, DbObjects(), Susers());
        line.pop_back();  // the line end
        // The text is already an object, so it goes in unquoted.
        j.Raw(line);
    }
    j.EndArray();
}

void AppendRows(cJsonWriter& j, const cPage& page, cDbObject& object)
{
    cColumnArray& columns = DisplayColumns();
    const int count = LoadColumns(Connection(), object, &columns);
    j.Key("rows").BeginArray();
    // When no columns can be loaded, count ends the loop at once and "rows" is an empty array.
    for (int slot = 0; count > 0 && slot < page.SlotCount(); ++slot) {
        // Empty slots are skipped but keep their numbers: with slots 0 and 2 in use, the rows are
        // numbered 0 and 2.
        if (!page.RowData(slot))
            continue;
        j.BeginObject().Key("row").Int(slot).Key("values");
        std::string values;
        AppendJsonRow(count, columns, page.minlen(), RowBytesOf(page, page.RowData(slot)), values);
        j.Raw(values).EndObject();
    }
    j.EndArray();
}

}  // namespace

int AppendPageJson(int32_t n, std::string& out)
{
    cSharedBlock& block = SharedBlock();
    // Set before the read, so the current page number stays n even when the read fails.
    block.currentPage = n;
    cPage& page = CurrentPage();
    // Only kFailed ends here; with any other result the page in the buffer is written.
    if (page.ReadPage(Connection(), block.database.c_str(), n) == kFailed) {
        ReportError("Failed to read page %ld", static_cast<long>(n));
        return 0;
    }
    cJsonWriter j(out);
    j.BeginObject().Key("page").Int(n);
    AppendHeader(j, page);
    const uint8_t indid = page.indid();
    if (page.objid() == kAllocationObjectId) {
        AppendObject(j, DbObjects().FindById(page.objid(), -1));
        j.Key("kind").String("allocation");
        AppendExtents(j, page, n);
    } else if (page.objid() == kSyslogsObjectId) {
        AppendObject(j, DbObjects().FindById(page.objid(), -1));
        j.Key("kind").String("log");
        AppendRecords(j, page, n);
    } else if (cDbObject* object = DbObjects().FindById(page.objid(), CatalogIndexId(indid))) {
        // Allocation and log pages were settled by objid alone, so the index id matters only from
        // here on.
        AppendObject(j, object);
        // Text pages are tested first because the next branch takes every other index id except 0
        // as an index.
        if (indid == kTextPageIndexId) {
            j.Key("kind").String("text");
            j.StringField("text", page.TextBytes());
        } else if (indid != 0) {
            j.Key("kind").String("index");
            j.Key("index").BeginObject().Key("indid").Int(indid).Key("level").Int(page.level());
            j.Key("clustered").Bool(indid == 1).EndObject();
        } else {
            j.Key("kind").String("data");
            AppendRows(j, page, *object);
        }
    } else {
        AppendObject(j, nullptr);
        j.Key("kind").String("unknown");
    }
    j.EndObject();
    // Added to out directly, after the object is closed, so each page takes a line of its own.
    out += '\n';
    return 1;
}
