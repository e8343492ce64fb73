// The data pages of one table while the log is written: rows go onto the last page of a
// partition's chain (a new page is linked in when a row does not fit), deleted rows leave
// empty slots, rolled-back inserts take a slot that stays empty. Only the last `window`
// pages of the table stay in memory; older pages are final and handed to the sink, so
// deletes and modifications pick their rows from the pages still held. Text and image
// values are written to text pages (indid 255) as their rows are inserted.
#pragma once

#include "log_chain.h"
#include "page_image.h"
#include "row_format.h"
#include "schema.h"
#include "space_map.h"
#include "values.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mkimage {

enum class PageKind { Log, Data, Index, Text, Allocation, Oam, Control };
const char* PageKindName(PageKind kind);

struct RowRef {
    int32_t page = 0;
    int slot = 0;
};

struct RowChange {
    int32_t page = 0;
    int slot = 0;
    uint64_t oldTs = 0;
    uint64_t newTs = 0;
    int32_t allocatedPage = 0;  // a page newly linked into the chain for this row, else 0
    std::vector<uint8_t> row;   // the row image (inserted, deleted or as it stands)
};

struct KeySample {
    std::vector<std::string> keys;  // stored bytes of each index's key column (empty when variable)
    int32_t page = 0;
    int slot = 0;
};

class TableStore {
public:
    using PageSink = std::function<void(const PageImage&, PageKind)>;
    // The rows of a page as it goes out for good: (slot, values) of every row it holds.
    using FinalRowsSink = std::function<void(const TableDef&, const PageImage&, int partition,
                                             const std::vector<std::pair<int, const std::vector<Value>*>>& rows)>;

    TableStore(const TableDef& table, ByteOrder order, SpaceMap& space, Clock& clock, PageSink pages,
               FinalRowsSink finalRows, int window, bool keepValues);

    const TableDef& table() const { return table_; }
    int32_t FirstPage(int partition = 0) const { return chains_[static_cast<size_t>(partition)].first; }
    int32_t LastPage(int partition = 0) const { return chains_[static_cast<size_t>(partition)].last; }
    int32_t ControlPage(int partition) const { return chains_[static_cast<size_t>(partition)].control; }
    int Partitions() const { return static_cast<int>(chains_.size()); }
    int32_t TextFirstPage() const { return textFirst_; }

    // Writes the text pages of the row's text and image values and sets their pointers.
    // Returns the first text page of each non-null text value, in column order.
    std::vector<int32_t> StoreTexts(std::vector<Value>& values);
    // Places a row. `stored` false: the slot is taken but stays empty.
    RowChange Insert(std::vector<Value> values, bool stored, int partition);
    RowChange Delete(RowRef ref, bool applied);
    RowChange Touch(RowRef ref);  // a change that leaves the row as it is
    std::vector<uint8_t> RowImage(RowRef ref) const;
    const std::vector<Value>* ValuesOf(RowRef ref) const;

    // A row that its transaction deletes later (a work table's system rows): its page
    // stays held, whatever the window, until Release.
    void Keep(RowRef ref);
    void Release(RowRef ref);

    // Rows that may still be deleted or modified: on a page still held, not claimed before.
    void AddCandidate(RowRef ref);
    bool TakeCandidate(Rng& rng, RowRef& out);
    bool PeekCandidate(Rng& rng, RowRef& out);

    // First rows and first keys of pages, for the index pages.
    const std::vector<KeySample>& RowSamples() const { return rowSamples_; }
    const std::vector<KeySample>& PageSamples() const { return pageSamples_; }

    void Finish();

private:
    struct HeldPage {
        PageImage page;
        int partition = 0;
        std::vector<int> candidates;
        std::vector<std::vector<Value>> values;  // by slot (kept values only)
        int kept = 0;                            // rows of it that a transaction deletes later
    };
    struct Chain {
        int32_t first = 0;
        int32_t last = 0;
        int32_t control = 0;
    };
    HeldPage& NewDataPage(int partition, int32_t prev);
    HeldPage* Held(int32_t page);
    HeldPage* PickPageWithCandidates(Rng& rng);
    void Evict();
    void Emit(HeldPage& held);

    TableDef table_;
    ByteOrder order_;
    SpaceMap& space_;
    Clock& clock_;
    PageSink pages_;
    FinalRowsSink finalRows_;
    size_t window_;
    bool keepValues_;
    std::vector<Chain> chains_;
    std::map<int32_t, std::unique_ptr<HeldPage>> held_;
    std::deque<int32_t> order_held_;
    int32_t textFirst_ = 0;
    std::vector<KeySample> rowSamples_;
    std::vector<KeySample> pageSamples_;
};

}  // namespace mkimage
