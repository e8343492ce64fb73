// Transactions as the report pass assembles them from the log: the open transactions
// (cXactArray of cXact, ascending xactid), the tables each one changed
// (cAffectedTableArray of cAffectedTable, in order of first use) and the rows it
// inserted or deleted (cModArray of cMod, in log order).
//
// Memory: a modification holds its value texts and a shared, read-only reference to its
// table's description (the catalog object with its column list), never a private copy,
// so a transaction of a million inserted rows costs the values only. Whoever records
// modifications takes one snapshot of a table's description per pass (after its columns
// are loaded) and hands the same pointer to every modification of that table.
#pragma once

#include "server/catalog.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The value texts of one modification in one allocation: the number of texts, where each
// ends, then the texts one after another. A string for each value would cost 32 bytes and
// mostly an allocation more a value.
class cModValues {
public:
    cModValues() = default;
    cModValues(std::initializer_list<std::string_view> texts)
    {
        Assign(texts.size(), [&](std::size_t i) { return texts.begin()[i]; });
    }
    cModValues(const std::vector<std::string>& texts)
    {
        Assign(texts.size(), [&](std::size_t i) { return std::string_view(texts[i]); });
    }
    cModValues(const cModValues& other) { *this = other; }
    cModValues(cModValues&&) noexcept = default;
    cModValues& operator=(const cModValues& other)
    {
        if (this != &other)
            Assign(other.size(), [&](std::size_t i) { return other[i]; });
        return *this;
    }
    cModValues& operator=(cModValues&&) noexcept = default;

    // The texts text(0) .. text(count - 1), in place of those held.
    template <class TextAt>
    void Assign(std::size_t count, TextAt text)
    {
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < count; ++i)
            bytes += std::string_view(text(i)).size();
        if (count == 0) {
            block_.reset();
            return;
        }
        auto block = std::make_unique_for_overwrite<char[]>(kWord * (1 + count) + bytes);
        Put(block.get(), static_cast<uint32_t>(count));
        uint32_t end = 0;
        char* chars = block.get() + kWord * (1 + count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view t = text(i);
            std::copy(t.begin(), t.end(), chars + end);
            end += static_cast<uint32_t>(t.size());
            Put(block.get() + kWord * (1 + i), end);
        }
        block_ = std::move(block);
    }

    // The pieces of one text: piece i ends at ends[i] and starts where piece i - 1 ends
    // (the first at 0). Pieces in order are taken as they come: one copy of the text
    // and one of the ends.
    void AssignPieces(std::string_view text, const std::vector<uint32_t>& ends)
    {
        const std::size_t count = ends.size();
        if (count == 0 || ends.back() > text.size() || !std::is_sorted(ends.begin(), ends.end())) {
            Assign(count, [&](std::size_t i) {
                const uint32_t start = i == 0 ? 0 : ends[i - 1];
                return text.substr(start, ends[i] - start);
            });
            return;
        }
        const std::size_t bytes = ends.back();
        auto block = std::make_unique_for_overwrite<char[]>(kWord * (1 + count) + bytes);
        Put(block.get(), static_cast<uint32_t>(count));
        std::memcpy(block.get() + kWord, ends.data(), kWord * count);
        std::memcpy(block.get() + kWord * (1 + count), text.data(), bytes);
        block_ = std::move(block);
    }

    std::size_t size() const { return block_ ? Get(block_.get()) : 0; }
    bool empty() const { return size() == 0; }
    // The memory the texts take.
    std::size_t Bytes() const { return block_ ? kWord * (1 + size()) + Get(block_.get() + kWord * size()) : 0; }
    std::string_view operator[](std::size_t i) const
    {
        const char* chars = block_.get() + kWord * (1 + size());
        const uint32_t start = i == 0 ? 0 : Get(block_.get() + kWord * i);
        return std::string_view(chars + start, Get(block_.get() + kWord * (1 + i)) - start);
    }
    std::string_view front() const { return (*this)[0]; }
    void clear() { block_.reset(); }

private:
    static constexpr std::size_t kWord = sizeof(uint32_t);
    static void Put(char* at, uint32_t value) { std::memcpy(at, &value, kWord); }
    static uint32_t Get(const char* at)
    {
        uint32_t value;
        std::memcpy(&value, at, kWord);
        return value;
    }

    std::unique_ptr<char[]> block_;
};

// One row inserted or deleted.
class cMod {
public:
    // SQL output: one text per column in column order, then one empty text. Report and
    // screen output: a single text holding the whole row.
    cModValues values;
    // SQL output: the values are written as they are, each the SQL literal of its value
    // already (made where the row was decoded), instead of being checked and quoted.
    bool literals = false;
    char operation = 'I';                          // see OperationLetter
    bool parseError = false;                       // its row image did not decode
    uint32_t sequence = 0;                         // its place among the transaction's rows, in log order
    std::shared_ptr<const cDbObject> object;       // the table, with its column list
};

// The operation letter of a row change: 'I' for an insert or insind record and 'D' for a
// delete record; the other way round when the redo flag is set. The SQL writer writes a
// delete statement for 'I' and an insert statement for 'D'.
char OperationLetter(uint8_t recordType, bool redo);

// The modifications of one table in one transaction, in log order.
class cModArray {
public:
    void Append(cMod mod)
    {
        // Most tables of a transaction take a few rows: room for them with the first.
        if (mods_.empty())
            mods_.reserve(kFirstRoom);
        mods_.push_back(std::move(mod));
    }
    void Clear() { mods_.clear(); }
    std::size_t size() const { return mods_.size(); }
    bool empty() const { return mods_.empty(); }
    cMod& operator[](std::size_t i) { return mods_[i]; }
    const cMod& operator[](std::size_t i) const { return mods_[i]; }
    auto begin() const { return mods_.begin(); }
    auto end() const { return mods_.end(); }
    auto rbegin() const { return mods_.rbegin(); }
    auto rend() const { return mods_.rend(); }

private:
    static constexpr std::size_t kFirstRoom = 4;
    std::vector<cMod> mods_;
};

// One table that a transaction changed.
class cAffectedTable {
public:
    cAffectedTable() = default;
    cAffectedTable(int32_t key, std::string name) : key(key), name(std::move(name)) {}

    int32_t Key() const { return key; }

    int32_t reserved = 0;  // always 0
    int32_t key = 0;       // the catalog object's doampg
    std::string name;      // the catalog object's name
    cModArray mods;
    // The table's description, which the modifications of this entry share (set by the
    // report pass with the first of them).
    std::shared_ptr<const cDbObject> description;

    // Its rows: one modification each.
    std::size_t RowCount() const { return mods.size(); }
};

// The tables of one transaction in the order in which it first touched each; one entry
// per table key.
class cAffectedTableArray {
public:
    // The entry of the key, or null.
    cAffectedTable* Find(int32_t key);
    // The entry of the key; a new one (key, name) appended at the end when there is none.
    cAffectedTable& FindOrAppend(int32_t key, const std::string& name);
    void Clear() { tables_.clear(); }

    std::size_t size() const { return tables_.size(); }
    bool empty() const { return tables_.empty(); }
    cAffectedTable& operator[](std::size_t i) { return tables_[i]; }
    const cAffectedTable& operator[](std::size_t i) const { return tables_[i]; }
    auto begin() const { return tables_.begin(); }
    auto end() const { return tables_.end(); }
    auto rbegin() const { return tables_.rbegin(); }
    auto rend() const { return tables_.rend(); }

private:
    std::vector<cAffectedTable> tables_;
    // The entry Find found last: the rows of a transaction mostly come table by table.
    std::size_t last_ = 0;
};

// One transaction, from its beginxact record to its endxact record. Copying copies every
// field and the tables with their modifications (the table descriptions stay shared).
class cXact {
public:
    cXact() = default;
    cXact(int32_t page, int16_t row) : xactPage(page), xactRow(row) {}

    int32_t Key() const { return xactPage; }

    int32_t xactPage = 0;    // page part of the xactid
    int16_t xactRow = 0;     // row part of the xactid
    int32_t startDate = 0;   // day number of the beginxact record's start time
    int32_t startTime = 0;   // time of day, 1/300 s
    int32_t endDate = 0;     // of the endxact record; 0 until the end is seen
    int32_t endTime = 0;
    std::string user;        // name of the login that began it
    std::string name;        // transaction name; "sp:" + procedure name after a type 43 record
    char status = 'B';       // 'B' begun, 'C' committed, 'R' rolled back, 'X' unrecognized outcome
    int16_t statusCode = 0;  // the outcome value of an 'X' transaction
    bool parseError = false; // a row image of one of its modifications failed to decode
    cAffectedTableArray tables;
    uint32_t rowsRecorded = 0;  // the modifications the report pass appended to its tables

    // Its endxact record has been seen.
    bool EndSeen() const { return endDate != 0 || endTime != 0; }

    // The rows of every table together.
    std::size_t ChangeCount() const
    {
        std::size_t count = 0;
        for (const cAffectedTable& table : tables)
            count += table.RowCount();
        return count;
    }
};

// The transactions that have begun and not yet ended, in ascending xactid (page, then
// row). Insertion and removal take a time that grows with the logarithm of the number of
// entries, never with the entries of one page: a crafted log may hold any number of
// transactions of one page; a lookup goes through a hash of the xactids (mixed, so that
// no pattern of ids falls into one bucket). The entry found last is remembered and used
// by Remove.
class cXactArray {
    using Key = std::pair<int32_t, int16_t>;
    using Map = std::multimap<Key, std::unique_ptr<cXact>>;
    struct MixedKey {
        std::size_t operator()(uint64_t key) const noexcept;
    };
    // The first entry of each xactid in the map (the one Find gives).
    using FirstOf = std::unordered_map<uint64_t, Map::iterator, MixedKey>;

public:
    // Iterates over the transactions (cXact&) in ascending xactid.
    template <class It, class Value>
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = cXact;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;
        Iterator() = default;
        explicit Iterator(It it) : it_(it) {}
        reference operator*() const { return *it_->second; }
        pointer operator->() const { return it_->second.get(); }
        Iterator& operator++() { ++it_; return *this; }
        Iterator operator++(int) { Iterator was = *this; ++it_; return was; }
        Iterator& operator--() { --it_; return *this; }
        Iterator operator--(int) { Iterator was = *this; --it_; return was; }
        bool operator==(const Iterator& other) const { return it_ == other.it_; }

    private:
        It it_{};
    };
    using iterator = Iterator<Map::iterator, cXact>;
    using const_iterator = Iterator<Map::const_iterator, const cXact>;

    cXactArray() = default;
    // A move takes the entries; nothing is remembered afterwards on either side.
    cXactArray(cXactArray&& other) noexcept : xacts_(std::move(other.xacts_)), first_(std::move(other.first_))
    {
        other.Clear();
    }
    cXactArray& operator=(cXactArray&& other) noexcept
    {
        xacts_ = std::move(other.xacts_);
        first_ = std::move(other.first_);
        found_ = xacts_.end();
        ForgetRecent();
        other.Clear();
        return *this;
    }
    cXactArray(const cXactArray&) = delete;
    cXactArray& operator=(const cXactArray&) = delete;

    // The transaction (page, row), or null; of two with one xactid the one inserted
    // last. Remembers it.
    cXact* Find(int32_t page, int16_t row);
    // Inserts after the entries with a smaller xactid and before the entries with an
    // equal or greater one. Returns the entry in the array, which it remembers.
    cXact& Insert(std::unique_ptr<cXact> xact);
    // Removes (and deletes) the transaction; the remembered entry is used when it is this
    // one, else the entry is looked up by its xactid. False when the array does not hold it.
    bool Remove(const cXact* xact);
    // Removes the transaction and hands it over; null when the array does not hold it.
    std::unique_ptr<cXact> Take(const cXact* xact);
    void Clear();

    std::size_t size() const { return xacts_.size(); }
    bool empty() const { return xacts_.empty(); }
    iterator begin() { return iterator(xacts_.begin()); }
    iterator end() { return iterator(xacts_.end()); }
    const_iterator begin() const { return const_iterator(xacts_.begin()); }
    const_iterator end() const { return const_iterator(xacts_.end()); }

    // The entry found or inserted last; null after a removal or Clear.
    const cXact* Remembered() const { return found_ == xacts_.end() ? nullptr : found_->second.get(); }

private:
    static uint64_t Packed(const Key& key)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(key.first)) << 16) | static_cast<uint16_t>(key.second);
    }

    // The first entries of the xactids found or inserted last (the records of the open
    // transactions take turns), each in the place its xactid's bits pick, looked at
    // before the hash; an entry goes when its xactid's first entry changes.
    struct Recent {
        uint64_t key = 0;
        cXact* xact = nullptr;  // null: no entry
        Map::iterator it;
    };
    static constexpr int kRecentBits = 6;
    static std::size_t RecentSlot(uint64_t key)
    {
        return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> (64 - kRecentBits));
    }
    void Remember(uint64_t key, Map::iterator it) { recent_[RecentSlot(key)] = {key, it->second.get(), it}; }
    void ForgetRecent(uint64_t key);
    void ForgetRecent() { recent_.fill(Recent{}); }

    Map xacts_;
    FirstOf first_;
    Map::iterator found_ = xacts_.end();
    std::array<Recent, std::size_t{1} << kRecentBits> recent_{};
};

// The program-wide transaction array of the report pass.
cXactArray& Transactions();
