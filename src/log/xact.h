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

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The value texts of one modification in one block: the texts one after another and
// where each ends. Two allocations a row, where a string for each value would cost one
// allocation and 32 bytes more for most of them.
class cModValues {
public:
    cModValues() = default;
    cModValues(std::initializer_list<std::string_view> texts)
    {
        for (std::string_view text : texts)
            push_back(text);
    }
    cModValues(const std::vector<std::string>& texts)
    {
        for (const std::string& text : texts)
            push_back(text);
    }

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t i) const
    {
        const uint32_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(start, ends_[i] - start);
    }
    std::string_view front() const { return (*this)[0]; }

    void clear()
    {
        text_.clear();
        ends_.clear();
    }
    // Room for `count` texts of `bytes` characters together.
    void reserve(std::size_t count, std::size_t bytes)
    {
        ends_.reserve(count);
        text_.reserve(bytes);
    }
    void push_back(std::string_view text)
    {
        text_.append(text);
        ends_.push_back(static_cast<uint32_t>(text_.size()));
    }

private:
    std::string text_;
    std::vector<uint32_t> ends_;
};

// One row inserted or deleted.
class cMod {
public:
    // SQL output: one text per column in column order, then one empty text. Report and
    // screen output: a single text holding the whole row.
    cModValues values;
    char operation = 'I';                          // see OperationLetter
    std::shared_ptr<const cDbObject> object;       // the table, with its column list
};

// The operation letter of a row change: 'I' for an insert or insind record and 'D' for a
// delete record; the other way round when the redo flag is set. The SQL writer writes a
// delete statement for 'I' and an insert statement for 'D'.
char OperationLetter(uint8_t recordType, bool redo);

// The modifications of one table in one transaction, in log order.
class cModArray {
public:
    void Append(cMod mod) { mods_.push_back(std::move(mod)); }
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
};

// The transactions that have begun and not yet ended, in ascending xactid (page, then
// row). Lookup bisects on the page and scans the entries of that page; the entry found
// last is remembered and used by Remove.
class cXactArray {
public:
    // The transaction (page, row), or null. Remembers its index.
    cXact* Find(int32_t page, int16_t row);
    // Inserts after the entries with a smaller xactid and before the first entry of the
    // same page with an equal or greater row. Returns the entry in the array.
    cXact& Insert(std::unique_ptr<cXact> xact);
    // Removes (and deletes) the transaction; the remembered index is used when it names
    // this entry, else the entry is looked up. False when the array does not hold it.
    bool Remove(const cXact* xact);
    void Clear();

    std::size_t size() const { return xacts_.size(); }
    bool empty() const { return xacts_.empty(); }
    cXact& operator[](std::size_t i) { return *xacts_[i]; }
    const cXact& operator[](std::size_t i) const { return *xacts_[i]; }

    int found = -1;  // index of the entry found or inserted last; -1 none

private:
    // The first index whose page is not smaller than page.
    std::size_t FirstOfPage(int32_t page) const;

    std::vector<std::unique_ptr<cXact>> xacts_;
};

// The program-wide transaction array of the report pass.
cXactArray& Transactions();
