/*
 * Runs conversions through a FreeTDS library opened at run time and hands the results to tests as
 * plain values. Each public function gets its entry point from Export, which looks the name up in
 * the one handle that FreeTds opens and initialises on first use. FreeTdsText and
 * FreeTdsNumericText share Convert, while FreeTdsConvert calls dbconvert itself so it can swap the
 * error handler around the call.
 */
#include "support/freetds_text.h"

#include "support/test_paths.h"

#include <dlfcn.h>
#include <sybfront.h>
#include <sybdb.h>

#include <algorithm>
#include <stdexcept>

namespace {

using ConvertFn = int32_t(void*, int, const uint8_t*, int32_t, int, uint8_t*, int32_t);
using WillConvertFn = unsigned char(int, int);

// The tests' own handle on FreeTDS, kept for the whole run.
void* FreeTds()
{
    static void* handle = [] {
        void* h = dlopen(FreeTdsPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h)
            throw std::runtime_error("cannot open " + FreeTdsPath());
        // dbinit has to come before other db-lib calls; inside the static's initialiser it runs
        // once, ahead of the first lookup.
        reinterpret_cast<int (*)()>(dlsym(h, "dbinit"))();
        return h;
    }();
    return handle;
}

template <typename Fn>
Fn* Export(const char* name)
{
    // Fn is a bare function type, so a wrong signature given by a caller still compiles; it must
    // match the C function exactly.
    auto f = reinterpret_cast<Fn*>(dlsym(FreeTds(), name));
    if (!f)
        throw std::runtime_error(std::string("FreeTDS lacks ") + name);
    return f;
}

std::optional<std::string> Convert(int type, const uint8_t* source, int32_t length)
{
    char target[1024] = {};
    const int32_t r =
        Export<ConvertFn>("dbconvert")(nullptr, type, source, length, 47, reinterpret_cast<uint8_t*>(target), -1);
    // Only a negative result is a failure here; 0 gives an empty text.
    if (r < 0)
        return std::nullopt;
    // A char value keeps every byte, a NUL among them: the result counts them.
    if ((type == 47 || type == 39) && length > 0)
        return std::string(target, static_cast<std::size_t>(std::min<int32_t>(r, sizeof target - 1)));
    return std::string(target);
}

}  // namespace

int32_t FreeTdsConvert(int type, const uint8_t* source, int32_t length, int targetLength, char* target)
{
    using Handler = int (*)(void*, int, int, int, char*, char*);
    static auto* dberrhandle = Export<Handler(Handler)>("dberrhandle");
    static auto* dbconvert = Export<ConvertFn>("dbconvert");
    // The handler returns without printing, and its INT_CANCEL makes the failing call come back
    // with an error.
    const Handler quiet = [](void*, int, int, int, char*, char*) { return 2; };  // INT_CANCEL
    const Handler previous = dberrhandle(quiet);
    const int32_t r = dbconvert(nullptr, type, source, length, 47, reinterpret_cast<uint8_t*>(target), targetLength);
    // dberrhandle returned the handler it replaced, so putting that back keeps the silence to this
    // one conversion.
    dberrhandle(previous);
    return r;
}

std::optional<std::string> FreeTdsText(int type, const std::vector<uint8_t>& native)
{
    return Convert(type, native.data(), static_cast<int32_t>(native.size()));
}

std::optional<std::string> FreeTdsNumericText(int type, uint8_t precision, uint8_t scale,
                                              const std::vector<uint8_t>& value)
{
    // DBNUMERIC: precision, scale, then up to 33 value bytes.
    std::vector<uint8_t> record(35, 0);
    record[0] = precision;
    record[1] = scale;
    // A 5-byte value fills record[2] to record[6] and leaves 28 zeros after it; bytes past the
    // 33rd are dropped.
    std::copy_n(value.begin(), std::min<std::size_t>(value.size(), 33), record.begin() + 2);
    return Convert(type, record.data(), static_cast<int32_t>(record.size()));
}

bool FreeTdsWillConvert(int sourceType, int targetType)
{
    return Export<WillConvertFn>("dbwillconvert")(sourceType, targetType) != 0;
}

std::optional<std::vector<uint8_t>> FreeTdsDateTime(const std::string& text)
{
    std::vector<uint8_t> target(8, 0);
    const int32_t r = Export<ConvertFn>("dbconvert")(nullptr, 47, reinterpret_cast<const uint8_t*>(text.data()),
                                                     static_cast<int32_t>(text.size()), 61, target.data(), 8);
    // Unlike in Convert, 0 counts as failure too, since a datetime always has bytes to write.
    if (r <= 0)
        return std::nullopt;
    return target;
}

std::optional<FreeTdsDateRecord> FreeTdsDateCrack(int32_t days, int32_t ticks)
{
    using CrackFn = RETCODE(DBPROCESS*, DBDATEREC*, DBDATETIME*);
    static auto* dbdatecrack = Export<CrackFn>("dbdatecrack");
    DBDATETIME datetime{days, static_cast<DBINT>(ticks)};
    // Zeroed first, so a field that dbdatecrack does not set reads as 0.
    DBDATEREC r{};
    if (dbdatecrack(nullptr, &r, &datetime) != SUCCEED)
        return std::nullopt;
    // The initialiser goes by position, so this order must follow the fields of FreeTdsDateRecord.
    return FreeTdsDateRecord{r.dateyear,   r.quarter,    r.datemonth,  r.datedmonth,  r.datedyear,   r.week,
                             r.datedweek,  r.datehour,   r.dateminute, r.datesecond,  r.datemsecond, r.datetzone};
}
