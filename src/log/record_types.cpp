#include "log/record_types.h"

#include <array>

namespace {

using R = AssemblyRole;

constexpr std::array<RecordTypeInfo, logtype::kLastNamed + 1> kTypes = {{
    /*  0 */ {"beginxact", true, R::BeginsTransaction},
    /*  1 */ {"chsysind", false, R::Ignored},
    /*  2 */ {"switchto", false, R::Ignored},
    /*  3 */ {"return", false, R::Ignored},
    /*  4 */ {"insert", true, R::InsertsRow},
    /*  5 */ {"delete", true, R::DeletesRow},
    /*  6 */ {"insind", true, R::InsertsRowFromPage},
    /*  7 */ {"iinsert", false, R::Ignored},
    /*  8 */ {"idelete", false, R::Ignored},
    /*  9 */ {"modify", true, R::Ignored},
    /* 10 */ {"noop", false, R::Ignored},
    /* 11 */ {"inoop", false, R::Ignored},
    /* 12 */ {"dnoop", false, R::Ignored},
    /* 13 */ {"alloc", false, R::Ignored},
    /* 14 */ {"dbnextid", false, R::Ignored},
    /* 15 */ {"extent", false, R::Ignored},
    /* 16 */ {"split", false, R::Ignored},
    /* 17 */ {"checkpoint", true, R::Ignored},
    /* 18 */ {"savexact", false, R::Ignored},
    /* 19 */ {"cmd", false, R::Ignored},
    /* 20 */ {"sort page dealloc", false, R::Ignored},
    /* 21 */ {"deallocate page", false, R::Ignored},
    /* 22 */ {"drop extents on alloc page", false, R::Ignored},
    /* 23 */ {"alloc extent - mark all pages used", false, R::Ignored},
    /* 24 */ {"alloc for new page of split", false, R::Ignored},
    /* 25 */ {"direct change to sysindexes", false, R::Ignored},
    /* 26 */ {"undefined", false, R::Ignored},
    /* 27 */ {"sort record", false, R::Ignored},
    /* 28 */ {"sort dealloc", false, R::Ignored},
    /* 29 */ {"alter database", false, R::Ignored},
    /* 30 */ {"endxact", true, R::EndsTransaction},
    /* 31 */ {"sortts", false, R::Ignored},
    /* 32 */ {"direct insert text", true, R::Ignored},
    /* 33 */ {"deferred insert text", false, R::Ignored},
    /* 34 */ {"deferred text delete", false, R::Ignored},
    /* 35 */ {"indirect log insert", false, R::Ignored},
    /* 36 */ {"delete text log record", true, R::Ignored},
    /* 37 */ {"alloc pg to oam", false, R::Ignored},
    /* 38 */ {"dealloc oam page", false, R::Ignored},
    /* 39 */ {"insert new entry in oam", false, R::Ignored},
    /* 40 */ {"delete entry from oam", false, R::Ignored},
    /* 41 */ {"oam alloc during a create or sort", false, R::Ignored},
    /* 42 */ {"nooped cmd record", false, R::Ignored},
    /* 43 */ {"RS: record for stored proc begin exec", true, R::NamesTransaction},
    /* 44 */ {"RS: record for stored proc complete", true, R::Ignored},
    /* 45 */ {"RS: dump databse sync", false, R::Ignored},
    /* 46 */ {"RS: saved truncate point", true, R::Ignored},
    /* 47 */ {"RS: load database sync", false, R::Ignored},
    /* 48 */ {"RS: load database sync", false, R::Ignored},
    /* 49 */ {"RS: row image for replication", false, R::Ignored},
    /* 50 */ {"RS: unused", false, R::Ignored},
    /* 51 */ {"move oam entry", false, R::Ignored},
    /* 52 */ {"record oam attribute", false, R::Ignored},
    /* 53 */ {"delete column from row", false, R::Ignored},
    /* 54 */ {"dealloc multiple log pages", false, R::Ignored},
    /* 55 */ {"data slice control page modify", false, R::Ignored},
    /* 56 */ {"deferred insert of index row", false, R::Ignored},
}};

constexpr RecordTypeInfo kUnrecognized = {"unrecognized xact", false, R::Ignored};

}  // namespace

const RecordTypeInfo& RecordType(uint8_t code)
{
    return code <= logtype::kLastNamed ? kTypes[code] : kUnrecognized;
}

const char* RecordTypeName(uint8_t code)
{
    return RecordType(code).name;
}

int IsListedType(uint8_t code)
{
    return RecordType(code).listed ? 1 : 0;
}
