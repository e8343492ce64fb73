// The report pass on several threads (the report tool's --jobs N): the pass's own thread
// reads the log in order, parses its records and assembles the transactions as one
// thread does, but keeps each changed row as its bytes (a pending row, packed with the
// others of its table in the transaction). When a transaction ends (or, at the end of the
// log, is still open) it is handed over as an item; workers decode its rows and write its
// text into memory, and a writer thread takes the items in the order they were handed
// over and writes them to the output. So the output is byte for byte that of one thread.
//
// What happens in the order of the log happens in that order: the writer shows each
// item's messages (those of the pass's thread before it, then those of its decoding,
// refused SQL names once per pass), counts the rows that did not decode (the question of
// more than 20 errors), and stops at the first failed write. Marks of bad records are
// items of their own. Questions asked on the pass's thread or by a worker get the answer
// that goes on; the windowed program keeps one thread.
//
// The client library's conversions are called by one thread at a time (the binding's
// conversion lock); the own formatter needs none.
#pragma once

#include "base/result.h"
#include "base/message_recorder.h"
#include "log/json_output.h"
#include "log/log_record.h"
#include "log/xact.h"
#include "rows/row_text.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class cDbObject;
class cPage;
class cReportRun;
class cRowChangeRecord;

// What a pending row holds (the first byte of the pending text).
enum class PendingRowKind : uint8_t {
    Bytes,           // the row's bytes, as far as a decode reads them (RowExtent)
    NoRow,           // the slot held no row
    PageUnreadable,  // an insind's data page that could not be read
    ColumnsRefused,  // the table's column descriptions were refused
};

// Keeps the row of a row change in its table's entry (cAffectedTable::pendingRows), with
// its operation and its place among the transaction's rows, instead of a modification
// with its texts. page and slot: where the row is (a log page and its record's slot, or an
// insind's data page); rowLengthOffset: the decoder's for a log page. With the JSON output
// the change's place goes with it (jsonPlace; null for the other outputs).
// rowData: where the row begins on a log page when that is known already
// (cRowChangeRecord::rowData).
void KeepPendingRow(cAffectedTable& table, char operation, uint32_t sequence, PendingRowKind kind, const cPage* page,
                    int slot, int rowLengthOffset, const cDbObject& object, const cReportRun& run,
                    const JsonPlace* jsonPlace, int rowData = cRowChangeRecord::kRowDataUnknown);

class cReportPipeline {
public:
    // How a handed-over transaction goes to the output.
    enum class Render {
        None,    // decoded only (its rows count when they do not decode), not written
        Report,  // WriteReportTransaction with the transaction kind given
    };

    // Starts the workers and the writer. readerMessages: the recorder of the pass's own
    // thread, whose messages go with the next item handed over.
    cReportPipeline(cReportRun& run, int workers, cMessageRecorder& readerMessages);
    ~cReportPipeline();
    cReportPipeline(const cReportPipeline&) = delete;
    cReportPipeline& operator=(const cReportPipeline&) = delete;

    // A text for the output (a mark of a bad record, the lines around the unclosed
    // transactions) and the bad records it marks. Waits while the items in flight hold
    // more than their share of memory.
    void Text(std::string text, long damaged = 0);
    // A transaction to decode and, unless render is None, to write.
    void Transaction(std::unique_ptr<cXact> xact, Render render, int transactionKind);

    // The writer stopped: a write failed (the run's file says so), a question was
    // cancelled or memory ran out. The pass's thread then stops reading.
    bool Stopped() const;
    // Hands over the last messages, waits until every item is written and ends the
    // threads. 1, or 3 when a question was cancelled or memory ran out.
    Result Finish();

private:
    struct Item;
    void Push(std::unique_ptr<Item> item);
    void Publish();
    // Lets the workers and the writer finish what they hold and joins them.
    void EndThreads();
    void Work();
    void Write();
    // What a worker decodes rows with: a column array for each table description it met,
    // and the direct way from a row's bytes to its values.
    struct WorkerRows {
        std::vector<std::pair<const cDbObject*, cColumnArray>> columns;
        cRowTextPlans plans;
        cRowText text;
    };
    void Decode(Item& item, WorkerRows& worker);
    // The texts of the item's modifications and its output text.
    static std::size_t DecodedBytes(const Item& item);
    Result WriteItem(Item& item);

    cReportRun& run_;
    cMessageRecorder& readerMessages_;
    mutable std::mutex mutex_;
    std::condition_variable workToDo_;
    std::condition_variable itemDone_;
    std::condition_variable roomMade_;
    static constexpr std::size_t kBatchItems = 64;
    std::vector<std::unique_ptr<Item>> batch_;  // the pass's thread's, not yet handed over
    std::size_t batchBytes_ = 0;
    std::deque<std::unique_ptr<Item>> items_;  // handed over, not yet written, in order
    std::size_t nextToDecode_ = 0;             // index in items_ of the next item no worker took
    std::size_t bytesInFlight_ = 0;
    std::size_t byteLimit_;
    bool finished_ = false;
    bool writerWaits_ = false;  // for the first item to be done
    // Read by the pass's thread for every record: on a cache line that the others'
    // locking does not touch (what follows changes only when the pipeline stops).
    alignas(64) std::atomic<bool> stopped_ = false;
    Result stopResult_ = kDone;
    std::thread writer_;
    std::vector<std::thread> workers_;
};
