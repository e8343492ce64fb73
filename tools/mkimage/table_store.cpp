/*
 * Builds a table's data pages in memory, hands each one to a sink once it can no longer change,
 * and reports every row change as a RowChange with the page timestamps before and after. New rows
 * go to the last page of a partition's chain, and a full page causes a new one to be linked in and
 * older ones to be evicted. All page numbers come from the shared SpaceMap and all timestamps from
 * the shared Clock, so the order of calls decides both. Text values must be stored before their
 * row is inserted, and Finish comes last because it empties the held pages.
 */
#include "table_store.h"

#include <algorithm>
#include <stdexcept>

namespace mkimage {

// The switch has no default, so a compiler can warn when an enumerator is added without a name. A
// value outside the enumeration gives "?".
const char* PageKindName(PageKind kind) {
    switch (kind) {
    case PageKind::Log: return "log";
    case PageKind::Data: return "data";
    case PageKind::Index: return "index";
    case PageKind::Text: return "text";
    case PageKind::Allocation: return "allocation";
    case PageKind::Oam: return "oam";
    case PageKind::Control: return "control";
    }
    return "?";
}

namespace {
constexpr int kTextPerPage = 1800;
// Limit for each of the two sample lists on its own, so that samples of a large table stay small
// in memory.
constexpr size_t kMaxSamples = 400;
}  // namespace

// Every chain gets its first page here, so Insert can rely on a held last page. The window is
// raised to at least partitions + 1, since the last page of each chain cannot be evicted: with 4
// partitions and a window of 2, up to 5 pages are held.
TableStore::TableStore(const TableDef& table, ByteOrder order, SpaceMap& space, Clock& clock, PageSink pages,
                       FinalRowsSink finalRows, int window, bool keepValues)
    : table_(table), order_(order), space_(space), clock_(clock), pages_(std::move(pages)),
      finalRows_(std::move(finalRows)), window_(static_cast<size_t>(std::max(window, table.partitions + 1))),
      keepValues_(keepValues) {
    chains_.resize(static_cast<size_t>(std::max(1, table_.partitions)));
    for (size_t p = 0; p < chains_.size(); ++p) {
        HeldPage& h = NewDataPage(static_cast<int>(p), 0);
        chains_[p].first = h.page.ThisPage();
        // Only a table with several chains gets control pages. A control of 0 means none, and
        // Finish tests for that.
        if (chains_.size() > 1) chains_[p].control = space_.NewPage(table_.id, 0);
    }
}

// Makes the page the new end of its chain. The returned reference survives the Evict call because
// the page is already recorded as the chain's last one, which Evict passes over, and because held_
// owns pages through pointers that do not move.
TableStore::HeldPage& TableStore::NewDataPage(int partition, int32_t prev) {
    auto h = std::make_unique<HeldPage>();
    h->page = PageImage(order_);
    int32_t number = space_.NewPage(table_.id, 0);
    h->page.SetThisPage(number);
    h->page.SetPrevPage(prev);
    h->page.SetObjId(table_.id);
    h->page.SetMinlen(table_.minlen);
    h->page.SetFreeOff(kHeaderSize);
    h->page.SetStatus(static_cast<uint16_t>(pagestatus::kData | (table_.varCount == 0 ? pagestatus::kAllFixed : 0)));
    h->page.SetTimestamp(clock_.Next());
    h->partition = partition;
    chains_[static_cast<size_t>(partition)].last = number;
    HeldPage& ref = *h;
    // The old last page must get its next pointer before Evict runs: it is no longer protected as
    // a chain end and may go to the sink at once. A prev of 0 marks the first page of a chain.
    if (HeldPage* before = prev ? Held(prev) : nullptr) before->page.SetNextPage(number);
    held_[number] = std::move(h);
    order_held_.push_back(number);
    Evict();
    return ref;
}

TableStore::HeldPage* TableStore::Held(int32_t page) {
    auto it = held_.find(page);
    return it == held_.end() ? nullptr : it->second.get();
}

// Slots at offset 0 hold no row (deleted, or never filled) and are left out of the rows. The value
// pointers refer into the held page, so they are valid only during the call, and they are null
// when values are not kept.
void TableStore::Emit(HeldPage& h) {
    pages_(h.page, PageKind::Data);
    if (finalRows_) {
        std::vector<std::pair<int, const std::vector<Value>*>> rows;
        for (int s = 0; s < h.page.NextRno(); ++s)
            if (h.page.Slot(s) != 0) rows.emplace_back(s, keepValues_ ? &h.values[static_cast<size_t>(s)] : nullptr);
        finalRows_(table_, h.page, h.partition, rows);
    }
}

void TableStore::Evict() {
    while (held_.size() > window_) {
        // The oldest page that is not the last page of its chain and holds no row that a
        // transaction still has to delete.
        auto it = std::find_if(order_held_.begin(), order_held_.end(), [&](int32_t p) {
            return held_[p]->kept == 0 &&
                   std::none_of(chains_.begin(), chains_.end(), [&](const Chain& c) { return c.last == p; });
        });
        // Every held page is pinned, so the window is exceeded for now. Release does not evict by
        // itself; the next new data page tries again.
        if (it == order_held_.end()) return;
        int32_t number = *it;
        order_held_.erase(it);
        Emit(*held_[number]);
        held_.erase(number);
    }
}

// Sets v.i and v.textTimestamp, from which EncodeValue builds the pointer in the row, so this has
// to run before the row is encoded. Text pages go straight to the sink and are never held.
std::vector<int32_t> TableStore::StoreTexts(std::vector<Value>& values) {
    std::vector<int32_t> firsts;
    for (size_t i = 0; i < table_.columns.size(); ++i) {
        if (!table_.columns[i].IsText() || values[i].null) continue;
        Value& v = values[i];
        // Rounds up, with one page even for an empty value: 4000 bytes need (4000 + 1799) / 1800 =
        // 3 pages, holding 1800, 1800 and 400 bytes.
        size_t pagesNeeded = std::max<size_t>(1, (v.bytes.size() + kTextPerPage - 1) / kTextPerPage);
        std::vector<int32_t> numbers;
        // All numbers are taken first, because each page is written once and must already name its
        // successor.
        for (size_t k = 0; k < pagesNeeded; ++k) numbers.push_back(space_.NewPage(table_.id, 255));
        if (textFirst_ == 0) textFirst_ = numbers[0];
        for (size_t k = 0; k < pagesNeeded; ++k) {
            PageImage p(order_);
            p.SetThisPage(numbers[k]);
            p.SetPrevPage(k > 0 ? numbers[k - 1] : 0);
            p.SetNextPage(k + 1 < pagesNeeded ? numbers[k + 1] : 0);
            p.SetObjId(table_.id);
            p.SetIndid(255);
            p.SetStatus(static_cast<uint16_t>(pagestatus::kText | (k == 0 ? pagestatus::kFirstText : 0)));
            size_t from = k * kTextPerPage;
            size_t n = std::min<size_t>(kTextPerPage, v.bytes.size() - from);
            std::copy_n(v.bytes.data() + from, n, p.data() + kHeaderSize);
            p.SetFreeOff(kHeaderSize + static_cast<int>(n));
            uint64_t ts = clock_.Next();
            p.SetTimestamp(ts);
            if (k == 0) v.textTimestamp = ts;
            pages_(p, PageKind::Text);
        }
        v.i = numbers[0];
        firsts.push_back(numbers[0]);
    }
    return firsts;
}

RowChange TableStore::Insert(std::vector<Value> values, bool stored, int partition) {
    RowChange c;
    // The row is encoded before its page is known, as its length decides whether it fits. The slot
    // number is therefore 0 here and patched into byte 1 below.
    c.row = EncodeRow(table_, values, 0, order_);
    const int length = static_cast<int>(c.row.size());
    Chain& chain = chains_[static_cast<size_t>(partition)];
    HeldPage* h = Held(chain.last);
    if (!h->page.Fits(length)) {
        HeldPage& fresh = NewDataPage(partition, chain.last);
        c.allocatedPage = fresh.page.ThisPage();
        h = &fresh;
    }
    c.page = h->page.ThisPage();
    c.slot = h->page.NextRno();
    c.row[1] = static_cast<uint8_t>(c.slot);
    c.oldTs = h->page.Timestamp();
    // A row that is not stored still uses up a slot number and moves the page timestamp, so later
    // rows get the same slots as if it had been there.
    if (stored) h->page.AppendRow(c.row.data(), length);
    else h->page.AppendEmptySlot();
    c.newTs = clock_.Next();
    h->page.SetTimestamp(c.newTs);
    if (keepValues_) {
        // Grows the list to cover this slot even when nothing is stored, which keeps values
        // indexed by slot number.
        h->values.resize(static_cast<size_t>(c.slot) + 1);
        if (stored) h->values[static_cast<size_t>(c.slot)] = std::move(values);
    }
    if (stored && (rowSamples_.size() < kMaxSamples || pageSamples_.size() < kMaxSamples)) {
        KeySample s;
        for (const IndexDef& ix : table_.indexes) {
            const ColumnDef& kc = table_.columns[static_cast<size_t>(ix.keyColumn)];
            // Variable columns have no fixed offset in the row, so an empty string holds their
            // place and keys stays parallel to the table's indexes.
            s.keys.push_back(kc.variable ? std::string()
                                         : std::string(reinterpret_cast<const char*>(c.row.data()) + kc.offset,
                                                       static_cast<size_t>(kc.length)));
        }
        s.page = c.page;
        s.slot = c.slot;
        // Takes a page sample only when the page differs from that of the last sample, so
        // consecutive rows on one page add just the first.
        if (pageSamples_.size() < kMaxSamples && (pageSamples_.empty() || pageSamples_.back().page != c.page))
            pageSamples_.push_back(s);
        if (rowSamples_.size() < kMaxSamples) rowSamples_.push_back(std::move(s));
    }
    return c;
}

RowChange TableStore::Delete(RowRef ref, bool applied) {
    HeldPage* h = Held(ref.page);
    if (!h || h->page.Slot(ref.slot) == 0) throw std::logic_error("delete of a row that is not held");
    // Touch must come before the slot is cleared, since it copies the row image through the slot's
    // offset. If the delete is not applied, the timestamp still advances but the row and its
    // candidate entry stay.
    RowChange c = Touch(ref);
    if (applied) {
        h->page.SetSlot(ref.slot, 0);
        auto& cand = h->candidates;
        cand.erase(std::remove(cand.begin(), cand.end(), ref.slot), cand.end());
    }
    return c;
}

std::vector<uint8_t> TableStore::RowImage(RowRef ref) const {
    auto it = held_.find(ref.page);
    if (it == held_.end() || it->second->page.Slot(ref.slot) == 0) throw std::logic_error("a row that is not held");
    const PageImage& page = it->second->page;
    const uint8_t* row = page.data() + page.Slot(ref.slot);
    // A first byte of 0 marks a row without variable columns, whose length is minlen. Otherwise
    // the total length is stored as 2 bytes right after the fixed part, in page byte order.
    int length = row[0] == 0 ? table_.minlen : static_cast<int>(Get16(row + table_.minlen, order_));
    return std::vector<uint8_t>(row, row + length);
}

RowChange TableStore::Touch(RowRef ref) {
    HeldPage* h = Held(ref.page);
    if (!h || h->page.Slot(ref.slot) == 0) throw std::logic_error("change of a row that is not held");
    RowChange c;
    c.page = ref.page;
    c.slot = ref.slot;
    c.row = RowImage(ref);
    c.oldTs = h->page.Timestamp();
    c.newTs = clock_.Next();
    h->page.SetTimestamp(c.newTs);
    return c;
}

const std::vector<Value>* TableStore::ValuesOf(RowRef ref) const {
    auto it = held_.find(ref.page);
    if (it == held_.end() || !keepValues_) return nullptr;
    const auto& v = it->second->values;
    return static_cast<size_t>(ref.slot) < v.size() ? &v[static_cast<size_t>(ref.slot)] : nullptr;
}

// Counts per page, so each Keep needs its own Release before the page can be evicted. Both do
// nothing for a page that is no longer held.
void TableStore::Keep(RowRef ref) {
    if (HeldPage* h = Held(ref.page)) ++h->kept;
}

void TableStore::Release(RowRef ref) {
    if (HeldPage* h = Held(ref.page); h && h->kept > 0) --h->kept;
}

void TableStore::AddCandidate(RowRef ref) {
    if (HeldPage* h = Held(ref.page))
        if (h->page.Slot(ref.slot) != 0) h->candidates.push_back(ref.slot);
}

bool TableStore::TakeCandidate(Rng& rng, RowRef& out) {
    HeldPage* h = PickPageWithCandidates(rng);
    if (!h) return false;
    size_t i = rng.Below(h->candidates.size());
    out = {h->page.ThisPage(), h->candidates[i]};
    // Fills the gap with the last entry instead of shifting, as the order does not matter: taking
    // the first of 3, 7, 9 leaves 9, 7.
    h->candidates[i] = h->candidates.back();
    h->candidates.pop_back();
    return true;
}

bool TableStore::PeekCandidate(Rng& rng, RowRef& out) {
    HeldPage* h = PickPageWithCandidates(rng);
    if (!h) return false;
    out = {h->page.ThisPage(), h->candidates[rng.Below(h->candidates.size())]};
    return true;
}

// Chooses evenly among pages with candidates, not among rows, so a row on a page with few
// candidates is picked more often. held_ is ordered by page number, which makes the pick
// repeatable for the same random sequence.
TableStore::HeldPage* TableStore::PickPageWithCandidates(Rng& rng) {
    size_t with = 0;
    for (auto& entry : held_) with += !entry.second->candidates.empty();
    if (with == 0) return nullptr;
    size_t k = rng.Below(with);
    for (auto& entry : held_)
        if (!entry.second->candidates.empty() && k-- == 0) return entry.second.get();
    return nullptr;
}

// Writes the remaining pages in the order they were created, including chain ends and pages still
// marked by Keep, then the control pages. No row can be inserted afterwards, because no chain end
// is held any more.
void TableStore::Finish() {
    for (int32_t number : order_held_) Emit(*held_[number]);
    held_.clear();
    order_held_.clear();
    for (const Chain& c : chains_) {
        if (c.control == 0) continue;
        PageImage p(order_);
        p.SetThisPage(c.control);
        p.SetObjId(table_.id);
        p.SetFreeOff(kHeaderSize);
        p.SetTimestamp(clock_.Next());
        pages_(p, PageKind::Control);
    }
}

}  // namespace mkimage
