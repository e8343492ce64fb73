#include "log/xact.h"

#include "log/record_types.h"

#include <algorithm>

char OperationLetter(uint8_t recordType, bool redo)
{
    const bool inserts = recordType == logtype::kInsert || recordType == logtype::kInsind;
    return inserts != redo ? 'I' : 'D';
}

cAffectedTable* cAffectedTableArray::Find(int32_t key)
{
    auto it = std::find_if(tables_.begin(), tables_.end(),
                           [key](const cAffectedTable& t) { return t.key == key; });
    return it == tables_.end() ? nullptr : &*it;
}

cAffectedTable& cAffectedTableArray::FindOrAppend(int32_t key, const std::string& name)
{
    if (cAffectedTable* table = Find(key))
        return *table;
    return tables_.emplace_back(key, name);
}

cXact* cXactArray::Find(int32_t page, int16_t row)
{
    // The records of one transaction mostly come together: the entry remembered is the
    // answer when it is the first of its xactid (the one inserted last).
    const Key key(page, row);
    if (found_ != xacts_.end() && found_->first == key &&
        (found_ == xacts_.begin() || std::prev(found_)->first != key))
        return found_->second.get();
    const auto it = xacts_.lower_bound(key);
    if (it == xacts_.end() || it->first != key)
        return nullptr;
    found_ = it;
    return it->second.get();
}

cXact& cXactArray::Insert(std::unique_ptr<cXact> xact)
{
    const Key key(xact->xactPage, xact->xactRow);
    // In front of the entries of an equal xactid: the hint is the first of them.
    found_ = xacts_.emplace_hint(xacts_.lower_bound(key), key, std::move(xact));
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
    Map::iterator it = found_;
    if (it == xacts_.end() || it->second.get() != xact) {
        auto [from, to] = xacts_.equal_range(Key(xact->xactPage, xact->xactRow));
        it = std::find_if(from, to, [xact](const Map::value_type& entry) { return entry.second.get() == xact; });
        if (it == to)
            return nullptr;
    }
    std::unique_ptr<cXact> taken = std::move(it->second);
    xacts_.erase(it);
    found_ = xacts_.end();
    return taken;
}

void cXactArray::Clear()
{
    xacts_.clear();
    found_ = xacts_.end();
}
