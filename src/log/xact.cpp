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

std::size_t cXactArray::FirstOfPage(int32_t page) const
{
    auto it = std::lower_bound(xacts_.begin(), xacts_.end(), page,
                               [](const std::unique_ptr<cXact>& x, int32_t p) { return x->xactPage < p; });
    return static_cast<std::size_t>(it - xacts_.begin());
}

cXact* cXactArray::Find(int32_t page, int16_t row)
{
    for (std::size_t i = FirstOfPage(page); i < xacts_.size() && xacts_[i]->xactPage == page; ++i) {
        if (xacts_[i]->xactRow == row) {
            found = static_cast<int>(i);
            return xacts_[i].get();
        }
    }
    return nullptr;
}

cXact& cXactArray::Insert(std::unique_ptr<cXact> xact)
{
    std::size_t i = FirstOfPage(xact->xactPage);
    while (i < xacts_.size() && xacts_[i]->xactPage == xact->xactPage && xacts_[i]->xactRow < xact->xactRow)
        ++i;
    auto it = xacts_.insert(xacts_.begin() + static_cast<std::ptrdiff_t>(i), std::move(xact));
    found = static_cast<int>(i);
    return **it;
}

bool cXactArray::Remove(const cXact* xact)
{
    if (!xact)
        return false;
    std::size_t i;
    if (found >= 0 && static_cast<std::size_t>(found) < xacts_.size() && xacts_[found].get() == xact) {
        i = static_cast<std::size_t>(found);
    } else {
        auto it = std::find_if(xacts_.begin(), xacts_.end(),
                               [xact](const std::unique_ptr<cXact>& x) { return x.get() == xact; });
        if (it == xacts_.end())
            return false;
        i = static_cast<std::size_t>(it - xacts_.begin());
    }
    xacts_.erase(xacts_.begin() + static_cast<std::ptrdiff_t>(i));
    found = -1;
    return true;
}

void cXactArray::Clear()
{
    xacts_.clear();
    found = -1;
}
