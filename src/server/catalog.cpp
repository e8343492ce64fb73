/*
 * Searches and maintains the in-memory lists of objects, logins and partitions. Objects and
 * partitions are kept sorted as they are inserted, so a search by id starts with a binary search,
 * while searches by name, page or suid scan from the front and take the first match. Successful
 * object searches end in Found, which also moves the cursor; NextPartition continues from the
 * cursor that FirstPartition set. Returned pointers refer to entries inside the lists, and an
 * insertion may invalidate those to logins and partitions.
 */
#include "server/catalog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

cDbObject::cDbObject(int32_t id, int32_t doampg, int32_t firstPage, int32_t rootPage,
                     std::string owner, std::string name, char type, int16_t indexId,
                     int16_t minRowLength)
    : id(id), doampg(doampg), firstPage(firstPage), rootPage(rootPage), owner(std::move(owner)),
      name(std::move(name)), type(type), indexId(indexId), minRowLength(minRowLength)
{
}

void cDbObject::ClearColumnTexts()
{
    for (cColumn& column : columns)
        column.value.clear();
}

bool cDbObject::IsTableEntry() const
{
    return type == 'U' && (indexId == 0 || indexId == 1);
}

bool cDbObject::NameInRange(std::string_view range) const
{
    if (range.empty())
        return true;
    // The cast matters for characters above 127: where char is signed they would be negative,
    // which std::tolower does not accept.
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    // "a-z"; a shorter range names its last character as the upper bound.
    const int low = lower(range[0]);
    // With "m" both bounds are 'm', so only names starting with m or M pass.
    const int high = lower(range.size() >= 3 ? range[2] : range.back());
    // An empty name counts as 0, below every letter, so a range such as "a-z" leaves it out.
    const int first = name.empty() ? 0 : lower(name[0]);
    return first >= low && first <= high;
}

cDbObject AllocationPageEntry()
{
    return cDbObject(99, 99, 256, 0, "dbo", "allocation page", 'A', 0, 0);
}

// ---- cDbObjectArray

std::size_t cDbObjectArray::FirstOfId(int32_t id) const
{
    // Relies on ascending ids. With ids 5, 8, 8, 12, key 8 gives 1, key 9 gives 3 and key 20 gives
    // 4, the size, so callers check the bound before reading.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const std::unique_ptr<cDbObject>& e, int32_t key) { return e->id < key; });
    return static_cast<std::size_t>(it - entries_.begin());
}

cDbObject* cDbObjectArray::Found(std::size_t index)
{
    cursor = static_cast<int>(index);
    return entries_[index].get();
}

cDbObjectArray::cDbObjectArray(const cDbObjectArray& other) : cursor(other.cursor)
{
    entries_.reserve(other.entries_.size());
    for (const auto& entry : other.entries_)
        entries_.push_back(std::make_unique<cDbObject>(*entry));
}

cDbObjectArray& cDbObjectArray::operator=(const cDbObjectArray& other)
{
    // The copy is completed in a temporary and then moved in, so a failed allocation leaves this
    // list as it was.
    if (this != &other)
        *this = cDbObjectArray(other);
    return *this;
}

cDbObject& cDbObjectArray::Add(cDbObject entry)
{
    // The position is taken while entry.id is still intact, before the entry is moved. Rows of one
    // id arriving with index ids 0, 2, 3 end up as 3, 2, 0.
    auto position = entries_.begin() + static_cast<std::ptrdiff_t>(FirstOfId(entry.id));
    return **entries_.insert(position, std::make_unique<cDbObject>(std::move(entry)));
}

void cDbObjectArray::Clear()
{
    entries_.clear();
    cursor = 0;
}

cDbObject* cDbObjectArray::FindByName(std::string_view text)
{
    std::string_view owner;
    std::string_view name = text;
    // Kept apart from the owner text because ".t" asks for an empty owner, while "t" accepts any
    // owner.
    const bool ownerGiven = text.find('.') != std::string_view::npos;
    if (ownerGiven) {
        auto dot = text.find('.');
        owner = text.substr(0, dot);
        name = text.substr(dot + 1);
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const cDbObject& e = *entries_[i];
        // LoadObjects gives index entries their table's name, so the index id test is what selects
        // the table's own entry.
        if (e.name == name && (!ownerGiven || e.owner == owner) && (e.indexId == 0 || e.indexId == 1))
            return Found(i);
    }
    return nullptr;
}

cDbObject* cDbObjectArray::FindById(int32_t id, int indexId)
{
    for (std::size_t i = FirstOfId(id); i < entries_.size() && entries_[i]->id == id; ++i) {
        if (indexId == -1 || entries_[i]->indexId == indexId)
            return Found(i);
    }
    return nullptr;
}

cDbObject* cDbObjectArray::FindByOamPage(int32_t value)
{
    if (value == -1)
        return entries_.empty() ? nullptr : Found(0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->doampg == value)
            return Found(i);
    }
    return nullptr;
}

cDbObject* cDbObjectArray::FindTableByOamPage(int32_t value)
{
    if (value == -1)
        return entries_.empty() ? nullptr : Found(0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const cDbObject& e = *entries_[i];
        if (e.doampg != value)
            continue;
        if (e.IsTableEntry())
            return Found(i);
        // A non-clustered entry stands before its table's own entry. If index ids 3, 2, 0 share
        // the value, 3 is passed over because 2 follows it, then 2 leads to 0. The name test keeps
        // the step within one table.
        if (i + 1 < entries_.size() && entries_[i + 1]->name == e.name && entries_[i + 1]->IsTableEntry())
            return Found(i + 1);
    }
    return nullptr;
}

// ---- cSuserArray

cSuser* cSuserArray::FindUserByName(std::string_view name)
{
    for (cSuser& u : users_) {
        if (u.name == name)
            return &u;
    }
    return nullptr;
}

cSuser* cSuserArray::FindUserBySuid(long suid)
{
    if (suid == kAnyUserSuid)
        return users_.empty() ? nullptr : &users_.front();
    for (cSuser& u : users_) {
        if (static_cast<long>(u.suid) == suid)
            return &u;
    }
    return nullptr;
}

const char* cSuserArray::UserName(long suid)
{
    // These cases come before the search because FindUserBySuid would answer kAnyUserSuid with the
    // first login.
    switch (suid) {
    case kAnyUserSuid:
        return "Any_User";
    case -2:
        return "public";
    case -1:
        return "guest";
    default:
        break;
    }
    if (const cSuser* u = FindUserBySuid(suid))
        return u->name.c_str();
    // The longest 64-bit number takes 20 characters, which makes 35 with the fixed text and
    // terminator, within the 40 of the buffer.
    std::snprintf(droppedUser_, sizeof droppedUser_, "Dropped_User(%ld)", suid);
    return droppedUser_;
}

// ---- cPartitionArray

void cPartitionArray::Add(cPartition partition)
{
    auto position = std::lower_bound(partitions_.begin(), partitions_.end(), partition,
                                     [](const cPartition& a, const cPartition& b) {
                                         // LoadPartitions orders its rows by id alone; this
                                         // tie-break puts the partitions of one id in order.
                                         return a.id != b.id ? a.id < b.id : a.partitionId < b.partitionId;
                                     });
    partitions_.insert(position, partition);
}

cPartition* cPartitionArray::FirstPartition(int32_t id)
{
    auto it = std::lower_bound(partitions_.begin(), partitions_.end(), id,
                               [](const cPartition& p, int32_t key) { return p.id < key; });
    if (it == partitions_.end() || it->id != id)
        return nullptr;
    cursor = static_cast<int>(it - partitions_.begin());
    return &*it;
}

cPartition* cPartitionArray::NextPartition()
{
    const std::size_t next = static_cast<std::size_t>(cursor + 1);
    // After Clear the cursor is -1, so the first entry comes next. Once the end resets it to 0,
    // another call would continue at index 1; start each walk with FirstPartition.
    if (cursor + 1 < 0 || next >= partitions_.size()) {
        cursor = 0;
        return nullptr;
    }
    cursor = static_cast<int>(next);
    return &partitions_[next];
}
