/*
 * Looks up, inserts and removes open transactions by xactid, and finds a transaction's table
 * entries by key. The multimap owns the transactions in order; the hash leads to the first entry
 * of each xactid, and a small array of recent entries is tried before it. Both hold iterators into
 * the map, so Insert, Take and Clear must keep all three in step. Find and Insert leave their
 * entry in found_, which spares a following Take the search.
 */
#include "log/xact.h"

#include "log/record_types.h"

#include <algorithm>

char OperationLetter(uint8_t recordType, bool redo)
{
    // Every other type counts as a delete. An insert with redo set compares true with true and
    // gives 'D'.
    const bool inserts = recordType == logtype::kInsert || recordType == logtype::kInsind;
    return inserts != redo ? 'I' : 'D';
}

cAffectedTable* cAffectedTableArray::Find(int32_t key)
{
    // Clear leaves last_ as it was, so both its range and the key are checked before it is used.
    if (last_ < tables_.size() && tables_[last_].key == key)
        return &tables_[last_];
    auto it = std::find_if(tables_.begin(), tables_.end(),
                           [key](const cAffectedTable& t) { return t.key == key; });
    if (it == tables_.end())
        return nullptr;
    last_ = static_cast<std::size_t>(it - tables_.begin());
    return &*it;
}

cAffectedTable& cAffectedTableArray::FindOrAppend(int32_t key, const std::string& name)
{
    if (cAffectedTable* table = Find(key))
        return *table;
    last_ = tables_.size();
    // The reference holds only until the next append, which may move the entries.
    return tables_.emplace_back(key, name);
}

std::size_t cXactArray::MixedKey::operator()(uint64_t key) const noexcept
{
    // splitmix64's finaliser: every bit of the id moves every bit of the hash.
    key ^= key >> 30;
    key *= 0xbf58476d1ce4e5b9ULL;
    key ^= key >> 27;
    key *= 0x94d049bb133111ebULL;
    key ^= key >> 31;
    return static_cast<std::size_t>(key);
}

cXact* cXactArray::Find(int32_t page, int16_t row)
{
    // A miss leaves found_ at the entry remembered before.
    const uint64_t packed = Packed(Key(page, row));
    if (const Recent& recent = recent_[RecentSlot(packed)]; recent.xact && recent.key == packed) {
        found_ = recent.it;
        return recent.xact;
    }
    const auto it = first_.find(packed);
    if (it == first_.end())
        return nullptr;
    found_ = it->second;
    Remember(packed, found_);
    return found_->second.get();
}

void cXactArray::ForgetRecent(uint64_t key)
{
    // Another xactid may occupy the slot; its entry stays.
    if (Recent& recent = recent_[RecentSlot(key)]; recent.key == key)
        recent = Recent{};
}

cXact& cXactArray::Insert(std::unique_ptr<cXact> xact)
{
    const Key key(xact->xactPage, xact->xactRow);
    // In front of the entries of an equal xactid: the hint is the first of them.
    const auto first = first_.find(Packed(key));
    found_ = xacts_.emplace_hint(first != first_.end() ? first->second : xacts_.lower_bound(key), key, std::move(xact));
    first_.insert_or_assign(Packed(key), found_);
    Remember(Packed(key), found_);  // its first entry is the new one
    return *found_->second;
}

bool cXactArray::Remove(const cXact* xact)
{
    return Take(xact) != nullptr;
}

std::unique_ptr<cXact> cXactArray::Take(const cXact* xact)
{
    if (!xact)
        return nullptr;
    const Key key(xact->xactPage, xact->xactRow);
    const auto first = first_.find(Packed(key));
    if (first == first_.end())
        return nullptr;
    ForgetRecent(Packed(key));  // its first entry may go or change
    Map::iterator it = found_;
    // Entries with an equal xactid are told apart by address.
    if (it == xacts_.end() || it->second.get() != xact) {
        it = first->second;
        while (it != xacts_.end() && it->first == key && it->second.get() != xact)
            ++it;
        if (it == xacts_.end() || it->first != key)
            return nullptr;
    }
    // If the first of several equal entries goes, the next one takes its place in the hash;
    // otherwise the xactid leaves it.
    if (first->second == it) {
        const auto next = std::next(it);
        if (next != xacts_.end() && next->first == key)
            first->second = next;
        else
            first_.erase(first);
    }
    // Ownership must move out before the erase, which would otherwise delete the transaction.
    std::unique_ptr<cXact> taken = std::move(it->second);
    xacts_.erase(it);
    found_ = xacts_.end();
    return taken;
}

void cXactArray::Clear()
{
    xacts_.clear();
    first_.clear();
    found_ = xacts_.end();
    ForgetRecent();
}
