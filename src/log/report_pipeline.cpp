#include "log/report_pipeline.h"

#include "base/errors.h"
#include "base/ui.h"
#include "log/audit_report.h"
#include "log/json_output.h"
#include "log/output_file.h"
#include "log/report_pass.h"
#include "log/report_state.h"
#include "log/sql_text.h"
#include "pages/dump_file.h"
#include "pages/page.h"
#include "rows/json_values.h"
#include "rows/row_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

// A pending row in its table's pendingRows: a head of kPendingHead bytes (the kind and the
// operation letter, a byte each; the row-length offset and the slot, two bytes each; the
// place among the transaction's rows and the lengths of the row's bytes and of the JSON
// place, four bytes each; all in the machine's order), then the row's bytes and, with the
// JSON output, the fields of the change's place (a JsonPlace, as it is in memory).
constexpr std::size_t kPendingHead = 18;
static_assert(std::is_trivially_copyable_v<JsonPlace>, "a place is kept as its bytes");

struct PendingRow {
    PendingRowKind kind = PendingRowKind::Bytes;
    char operation = 'I';
    int rowLengthOffset = 0;
    int slot = 0;
    uint32_t sequence = 0;
    RowBytes bytes;
    JsonPlace jsonPlace;  // with the JSON output
};

template <class T>
T Take(const char*& at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

template <class T>
char* Put(char* at, T value)
{
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

// The pending row at `at` in rows; `at` moves past it.
PendingRow Unpack(std::string_view rows, std::size_t& at)
{
    PendingRow row;
    const char* p = rows.data() + at;
    row.kind = static_cast<PendingRowKind>(Take<uint8_t>(p));
    row.operation = Take<char>(p);
    row.rowLengthOffset = Take<int16_t>(p);
    row.slot = Take<int16_t>(p);
    row.sequence = Take<uint32_t>(p);
    const uint32_t bytes = Take<uint32_t>(p);
    const uint32_t place = Take<uint32_t>(p);
    row.bytes = RowBytes(reinterpret_cast<const uint8_t*>(p), bytes);
    if (place == sizeof(JsonPlace))
        std::memcpy(&row.jsonPlace, p + bytes, sizeof(JsonPlace));
    at += kPendingHead + bytes + place;
    return row;
}

}  // namespace

void KeepPendingRow(cAffectedTable& table, char operation, uint32_t sequence, PendingRowKind kind, const cPage* page,
                    int slot, int rowLengthOffset, const cDbObject& object, const cReportRun& run,
                    const JsonPlace* jsonPlace, int rowData)
{
    std::string_view bytes;
    if (kind == PendingRowKind::Bytes) {
        // As DecodePageRow finds the row: its data (after the record header on a log
        // page), decoded with the log's row-length offset there and the page's minlen on
        // a data page.
        const bool big = run.dialect.bigEndian;
        const uint8_t* data = rowData == cRowChangeRecord::kRowDataUnknown ? page->RowData(slot, run.dialect)
                              : rowData < 0                                ? nullptr
                                                                           : page->Buffer() + rowData;
        if (!data) {
            kind = PendingRowKind::NoRow;
        } else {
            rowLengthOffset = page->objid(big) == kSyslogsObjectId ? rowLengthOffset : page->minlen(big);
            const RowBytes row = RowBytesOf(*page, data);
            if (table.fixedExtent == 0)
                table.fixedExtent =
                    static_cast<uint32_t>(FixedExtent(static_cast<int>(object.ColumnCount()), object.columns));
            const std::size_t keep = RowExtent(table.fixedExtent, rowLengthOffset, row, big);
            bytes = std::string_view(reinterpret_cast<const char*>(row.data()), keep);
        }
    }
    char head[kPendingHead];
    char* at = Put(head, static_cast<uint8_t>(kind));
    at = Put(at, operation);
    at = Put(at, static_cast<int16_t>(rowLengthOffset));
    at = Put(at, static_cast<int16_t>(slot));
    at = Put(at, sequence);
    at = Put(at, static_cast<uint32_t>(bytes.size()));
    const std::size_t place = jsonPlace ? sizeof(JsonPlace) : 0;
    Put(at, static_cast<uint32_t>(place));
    std::string& rows = table.pendingRows;
    rows.reserve(rows.size() + kPendingHead + bytes.size() + place);
    rows.append(head, kPendingHead).append(bytes);
    if (jsonPlace)
        rows.append(reinterpret_cast<const char*>(jsonPlace), sizeof(JsonPlace));
    ++table.pendingCount;
    if (operation == 'I')
        ++table.pendingInserts;
}

struct cReportPipeline::Item {
    cMessageRecorder before;  // the pass's messages up to the item
    cMessageRecorder during;  // its decoding's and writing's
    std::string text;         // what goes to the output
    long damaged = 0;         // bad records that the text marks
    std::unique_ptr<cXact> xact;
    Render render = Render::None;
    int transactionKind = kCommittedOnly;
    long parseFailures = 0;   // rows that did not decode
    bool outOfMemory = false;
    bool done = false;
    std::size_t bytes = 0;    // what the item holds, for the memory limit
    // The pending rows that its decoding turned into modifications. The pass's thread
    // allocated them and the writer frees them with the item: a worker that freed them
    // would contend with that thread for its allocator.
    std::vector<std::string> replaced;
};

cReportPipeline::cReportPipeline(cReportRun& run, int workers, cMessageRecorder& readerMessages)
    : run_(run), readerMessages_(readerMessages),
      // The pass's thread waits for the writer while the items in flight hold more than
      // 2 MiB a worker (at least 8 MiB): memory stays bounded, and the log is read no
      // further ahead of the output than that.
      byteLimit_(std::max<std::size_t>(8u << 20, static_cast<std::size_t>(std::max(workers, 1)) * (2u << 20)))
{
    writer_ = std::thread([this] { Write(); });
    for (int i = 0; i < std::max(workers, 1); ++i)
        workers_.emplace_back([this] { Work(); });
}

cReportPipeline::~cReportPipeline()
{
    if (!writer_.joinable())
        return;
    // Left without Finish: an exception (memory ran out) on the pass's thread. The
    // threads end without writing more, and nothing here allocates.
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    batch_.clear();
    EndThreads();
}

bool cReportPipeline::Stopped() const
{
    return stopped_;
}

void cReportPipeline::Push(std::unique_ptr<Item> item)
{
    readerMessages_.MoveTo(item->before);
    if (!item->xact)
        item->done = true;
    batchBytes_ += item->bytes;
    batch_.push_back(std::move(item));
    // Handed over in batches: one wake-up of the workers for many transactions.
    if (batch_.size() >= kBatchItems || batchBytes_ >= byteLimit_ / 4)
        Publish();
}

void cReportPipeline::Publish()
{
    if (batch_.empty())
        return;
    bool handedOver = false;
    bool writerMayGoOn = false;
    {
        std::unique_lock lock(mutex_);
        roomMade_.wait(lock, [&] { return stopped_ || bytesInFlight_ < byteLimit_ || items_.empty(); });
        if (!stopped_) {  // once stopped nothing more is written
            for (auto& item : batch_)
                items_.push_back(std::move(item));
            bytesInFlight_ += batchBytes_;
            handedOver = true;
            // A text needs no worker: the writer, when it waits for the first item, may
            // go on with it at once.
            writerMayGoOn = writerWaits_ && items_.front()->done;
        }
    }
    batch_.clear();
    batchBytes_ = 0;
    if (handedOver) {
        // One worker is woken here, and each worker that takes an item wakes the next
        // while items are left: this thread does not wait for every wake-up.
        workToDo_.notify_one();
        if (writerMayGoOn)
            itemDone_.notify_all();
    }
}

void cReportPipeline::Text(std::string text, long damaged)
{
    auto item = std::make_unique<Item>();
    item->bytes = text.size();
    item->text = std::move(text);
    item->damaged = damaged;
    Push(std::move(item));
}

void cReportPipeline::Transaction(std::unique_ptr<cXact> xact, Render render, int transactionKind)
{
    auto item = std::make_unique<Item>();
    std::size_t bytes = sizeof(cXact);
    for (const cAffectedTable& table : xact->tables)
        bytes += table.pendingRows.size() + table.pendingCount * sizeof(cMod);
    item->bytes = bytes;
    item->xact = std::move(xact);
    item->render = render;
    item->transactionKind = transactionKind;
    Push(std::move(item));
}

void cReportPipeline::Work()
{
    // Each worker keeps its own column arrays, one for each table description it met.
    WorkerRows rows;
    while (true) {
        Item* item = nullptr;
        bool more = false;
        {
            std::unique_lock lock(mutex_);
            workToDo_.wait(lock, [&] {
                while (nextToDecode_ < items_.size() && !items_[nextToDecode_]->xact)
                    ++nextToDecode_;  // a text: nothing to decode
                return finished_ || stopped_ || nextToDecode_ < items_.size();
            });
            if (nextToDecode_ >= items_.size())
                return;  // finished (or stopped) with nothing left to take
            item = items_[nextToDecode_++].get();
            more = nextToDecode_ < items_.size();
        }
        if (more)
            workToDo_.notify_one();
        std::size_t grown = 0;  // what the decoding added to the item
        if (!stopped_) {
            cThreadUiScope messages(item->during);
            try {
                Decode(*item, rows);
                grown = DecodedBytes(*item);
            } catch (const std::bad_alloc&) {
                item->text.clear();
                item->outOfMemory = true;
            }
        }
        std::lock_guard lock(mutex_);
        // Held until the writer is done with it: the pass's thread waits while the items
        // in flight hold more than their share, decoded or not.
        item->bytes += grown;
        bytesInFlight_ += grown;
        item->done = true;
        // The writer waits for the first item only.
        if (!items_.empty() && items_.front().get() == item)
            itemDone_.notify_all();
    }
}

std::size_t cReportPipeline::DecodedBytes(const Item& item)
{
    std::size_t bytes = item.text.size();
    for (const cAffectedTable& table : item.xact->tables)
        for (const cMod& mod : table.mods)
            bytes += mod.values.Bytes();
    return bytes;
}

void cReportPipeline::Decode(Item& item, WorkerRows& worker)
{
    auto& columns = worker.columns;
    cXact& x = *item.xact;
    const bool json = run_.criteria.outputKind == kReportJson;
    std::string values;
    std::vector<uint32_t> ends;
    for (std::size_t t = 0; t < x.tables.size(); ++t) {
        cAffectedTable& table = x.tables[t];
        if (table.pendingCount == 0)
            continue;
        // The rows go with the item (the writer frees them); the entry counts its
        // modifications only from here on.
        item.replaced.push_back(std::move(table.pendingRows));
        const std::string_view rows = item.replaced.back();
        const uint32_t pending = table.pendingCount;
        table.pendingRows.clear();
        table.pendingCount = 0;
        table.pendingInserts = 0;
        const cDbObject& object = *table.description;
        const int count = static_cast<int>(object.ColumnCount());
        cColumnArray* own = nullptr;
        if (!json) {
            auto it = std::find_if(columns.begin(), columns.end(),
                                   [&](const auto& entry) { return entry.first == &object; });
            if (it == columns.end()) {
                columns.emplace_back(&object, object.columns);
                it = columns.end() - 1;
            }
            own = &it->second;
        }
        std::size_t at = 0;
        for (uint32_t k = 0; k < pending; ++k) {
            const PendingRow row = Unpack(rows, at);
            cMod mod;
            mod.operation = row.operation;
            mod.sequence = row.sequence;
            mod.object = table.description;
            bool decoded = false;
            if (json) {
                values.clear();
                AppendJsonChangePlace(values, row.jsonPlace);
                ends.assign(1, static_cast<uint32_t>(values.size()));
                switch (row.kind) {
                case PendingRowKind::Bytes:
                    decoded = AppendJsonValues(count, object.columns, row.rowLengthOffset, row.bytes, values, ends,
                                               run_.dialect) == 1;
                    break;
                case PendingRowKind::NoRow:
                    AppendJsonErrorValues(count, object.columns, "no row in slot " + std::to_string(row.slot), values,
                                          ends);
                    break;
                case PendingRowKind::PageUnreadable:
                    AppendJsonErrorValues(count, object.columns, "the row's data page cannot be read", values, ends);
                    break;
                case PendingRowKind::ColumnsRefused:
                    AppendJsonErrorValues(count, object.columns, "the table's column descriptions are refused", values,
                                          ends);
                    break;
                }
                mod.values.AssignPieces(values, ends);
            } else {
                if (row.kind == PendingRowKind::Bytes &&
                    CaptureRowText(mod, worker.text, worker.plans.For(object.columns, count, run_.dialect),
                                   run_.criteria.outputKind, row.rowLengthOffset, row.bytes)) {
                    decoded = true;
                } else {
                    for (cColumn& column : *own)
                        column.value.clear();
                    if (row.kind == PendingRowKind::Bytes)
                        decoded = DecodeRow(count, *own, row.rowLengthOffset, row.bytes, run_.dialect) == 1;
                    CaptureValues(mod, *own, static_cast<std::size_t>(count), run_.criteria.outputKind);
                }
            }
            if (!decoded) {
                ++item.parseFailures;
                mod.parseError = true;
                x.parseError = true;
            }
            table.mods.Append(std::move(mod));
        }
    }
    if (item.render == Render::None || stopped_)
        return;
    cOutputFile memory(item.text);
    WriteReportTransaction(memory, x, run_.criteria.outputKind, item.transactionKind);
}

Result cReportPipeline::WriteItem(Item& item)
{
    item.before.Replay(ReportRefusedSql);
    if (item.outOfMemory) {
        CurrentUi().MessageBox(kOutOfMemoryText, "", MsgButtons::Ok, MsgIcon::None);
        return kStopped;
    }
    if (CountWrittenDamage(item.damaged, item.parseFailures) == kStopped)
        return kStopped;
    item.during.Replay(ReportRefusedSql);
    if (!item.text.empty() && run_.file)
        run_.file->Write(item.text);
    return kDone;
}

void cReportPipeline::Write()
{
    while (true) {
        std::unique_ptr<Item> item;
        {
            std::unique_lock lock(mutex_);
            writerWaits_ = true;
            itemDone_.wait(lock, [&] { return (!items_.empty() && items_.front()->done) || (finished_ && items_.empty()); });
            writerWaits_ = false;
            if (items_.empty())
                return;
            item = std::move(items_.front());
            items_.pop_front();
            if (nextToDecode_ > 0)
                --nextToDecode_;
        }
        const Result result = stopped_ ? kDone : WriteItem(*item);
        std::lock_guard lock(mutex_);
        bytesInFlight_ -= item->bytes;
        // Only this thread writes the file: a failed write stops the pass here.
        if (!stopped_ && (result == kStopped || (run_.file && run_.file->Failed()))) {
            stopped_ = true;
            stopResult_ = result == kStopped ? kStopped : kDone;
            workToDo_.notify_all();
        }
        roomMade_.notify_all();
    }
}

Result cReportPipeline::Finish()
{
    if (!readerMessages_.empty())
        Push(std::make_unique<Item>());  // the pass's last messages
    Publish();
    EndThreads();
    return stopResult_;
}

void cReportPipeline::EndThreads()
{
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        workToDo_.notify_all();
        itemDone_.notify_all();
    }
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    {
        // Items that no worker took once the writer stopped are written as nothing.
        std::lock_guard lock(mutex_);
        for (const auto& item : items_)
            item->done = true;
        itemDone_.notify_all();
    }
    writer_.join();
}
