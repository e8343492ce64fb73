/*
 * Turns the type code of a log record into one constant row that tells callers how to name,
 * filter, parse, describe and treat the record. The name and the filter flag are read through the
 * same row lookup, so the rule for codes past the end of the table stands in one place. The rows
 * hold pointers to the parse and describe functions, but nothing here calls them; that is left to
 * whoever asked for the row. The data is fixed at compile time and no function changes it, so the
 * lookups may come in any order.
 */
#include "log/record_types.h"

#include "log/log_listing.h"
#include "log/log_record.h"

#include <array>

namespace {

using R = AssemblyRole;
using L = ListingRole;

// The position of a row is its type code, and the numbers in the margin are plain comments that
// the compiler does not check: a row put in the middle shifts every later code. A row missing at
// the end would still compile and leave a null name. The columns are independent of each other:
// modify (9) is listed yet Ignored by the assembly, while inoop (11) is not listed yet
// ChangesTable. A parser and a describer come as a pair, both set or both null. Names are no key,
// as 47 and 48 have the same text.
constexpr std::array<RecordTypeInfo, logtype::kLastNamed + 1> kTypes = {{
    /*  0 */ {"beginxact", true, R::BeginsTransaction, L::BeginsBlock, &ParseBody<cBeginXactRecord>, DescribeBeginXact},
    /*  1 */ {"chsysind", false, R::Ignored, L::Plain, nullptr, nullptr},
    /*  2 */ {"switchto", false, R::Ignored, L::Plain, nullptr, nullptr},
    /*  3 */ {"return", false, R::Ignored, L::Plain, nullptr, nullptr},
    /*  4 */ {"insert", true, R::InsertsRow, L::ChangesTable, &ParseBody<cRowChangeRecord>, DescribeRowChange},
    /*  5 */ {"delete", true, R::DeletesRow, L::ChangesTable, &ParseBody<cRowChangeRecord>, DescribeRowChange},
    /*  6 */ {"insind", true, R::InsertsRowFromPage, L::ChangesTable, &ParseBody<cInsindRecord>, DescribeFilteredRowChange},
    /*  7 */ {"iinsert", false, R::Ignored, L::Plain, nullptr, nullptr},
    /*  8 */ {"idelete", false, R::Ignored, L::Plain, nullptr, nullptr},
    /*  9 */ {"modify", true, R::Ignored, L::ChangesTable, &ParseBody<cRowChangeRecord>, DescribeRowChange},
    /* 10 */ {"noop", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 11 */ {"inoop", false, R::Ignored, L::ChangesTable, &ParseBody<cRowChangeRecord>, DescribeFilteredRowChange},
    /* 12 */ {"dnoop", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 13 */ {"alloc", false, R::Ignored, L::Detail, &ParseBody<cAllocRecord>, DescribeAlloc},
    /* 14 */ {"dbnextid", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 15 */ {"extent", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 16 */ {"split", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 17 */ {"checkpoint", true, R::Ignored, L::Detail, &ParseBody<cCheckpointRecord>, DescribeCheckpoint},
    /* 18 */ {"savexact", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 19 */ {"cmd", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 20 */ {"sort page dealloc", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 21 */ {"deallocate page", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 22 */ {"drop extents on alloc page", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 23 */ {"alloc extent - mark all pages used", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 24 */ {"alloc for new page of split", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 25 */ {"direct change to sysindexes", false, R::Ignored, L::Detail, &ParseBody<cSysindexesRecord>, DescribeSysindexes},
    /* 26 */ {"undefined", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 27 */ {"sort record", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 28 */ {"sort dealloc", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 29 */ {"alter database", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 30 */ {"endxact", true, R::EndsTransaction, L::EndsBlock, &ParseBody<cEndXactRecord>, DescribeEndXact},
    /* 31 */ {"sortts", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 32 */ {"direct insert text", true, R::Ignored, L::Plain, nullptr, nullptr},
    /* 33 */ {"deferred insert text", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 34 */ {"deferred text delete", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 35 */ {"indirect log insert", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 36 */ {"delete text log record", true, R::Ignored, L::Plain, nullptr, nullptr},
    /* 37 */ {"alloc pg to oam", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 38 */ {"dealloc oam page", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 39 */ {"insert new entry in oam", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 40 */ {"delete entry from oam", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 41 */ {"oam alloc during a create or sort", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 42 */ {"nooped cmd record", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 43 */ {"RS: record for stored proc begin exec", true, R::NamesTransaction, L::Plain, &ParseBody<cProcExecRecord>, DescribeProcExec},
    /* 44 */ {"RS: record for stored proc complete", true, R::Ignored, L::Plain, nullptr, nullptr},
    /* 45 */ {"RS: dump databse sync", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 46 */ {"RS: saved truncate point", true, R::Ignored, L::Plain, nullptr, nullptr},
    /* 47 */ {"RS: load database sync", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 48 */ {"RS: load database sync", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 49 */ {"RS: row image for replication", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 50 */ {"RS: unused", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 51 */ {"move oam entry", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 52 */ {"record oam attribute", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 53 */ {"delete column from row", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 54 */ {"dealloc multiple log pages", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 55 */ {"data slice control page modify", false, R::Ignored, L::Plain, nullptr, nullptr},
    /* 56 */ {"deferred insert of index row", false, R::Ignored, L::Plain, nullptr, nullptr},
}};

// Kept outside the table so that its position stands for no code. With null functions and the
// roles Ignored and Plain, a record of an unknown kind is treated like a named kind that has no
// body parser.
constexpr RecordTypeInfo kUnrecognized = {"unrecognized xact", false, R::Ignored, L::Plain, nullptr, nullptr};

}  // namespace

// The reference is to static constant data, so a caller may keep it for the whole run. The
// parameter is one byte: a wider value is cut before the call, so 260 would arrive as 4 and give
// the insert row.
const RecordTypeInfo& RecordType(uint8_t code)
{
    // The code is unsigned, so this one comparison bounds the index on both sides: 56 reads the
    // last row, 57 and 255 give the shared entry.
    return code <= logtype::kLastNamed ? kTypes[code] : kUnrecognized;
}

// Takes the text from the row, so a code without a row gives "unrecognized xact" and not null.
const char* RecordTypeName(uint8_t code)
{
    return RecordType(code).name;
}

// Turns the row's flag into a number: 9 (modify) gives 1, 11 (inoop) gives 0, and so does a code
// past the table.
int IsListedType(uint8_t code)
{
    return RecordType(code).listed ? 1 : 0;
}
