// Conversions through FreeTDS's DB-Library.
#include "conversions.h"

#include "library_state.h"

#include <dlfcn.h>

#include <string>

namespace imageserver {

namespace {

// FreeTDS's own date record: twelve integers (Sybase names, month 0-11, weekday 0-6
// with 0 = Sunday, quarter 0-3; it leaves the week alone).
struct FreeTdsDateRecord {
    DBINT year, quarter, month, dayOfMonth, dayOfYear, week, weekday, hour, minute, second, millisecond, timeZone;
};

constexpr int kErrNoConversionLibrary = 20900;

// FreeTDS's sql_variant (98) is no datatype of these servers: FreeTDS takes its bytes for
// an in-memory record that holds a pointer to the value, so bytes of a row converted as
// one send it to any address. A conversion from or to it fails as an unknown type.
constexpr int kFreeTdsVariantType = 98;
constexpr int kErrUnknownType = SYBEUDTY;  // 20060

bool IsFreeTdsOnlyType(int type) { return type == kFreeTdsVariantType; }

struct FreeTds {
    using ConvertFn = DBINT (*)(DBPROCESS*, int, const BYTE*, DBINT, int, BYTE*, DBINT);
    using ConvertPsFn = DBINT (*)(DBPROCESS*, int, const BYTE*, DBINT, int, BYTE*, DBINT, DBTYPEINFO*);
    using WillConvertFn = DBBOOL (*)(int, int);
    using CrackFn = RETCODE (*)(DBPROCESS*, FreeTdsDateRecord*, const DBDATETIME*);
    using ErrHandleFn = EHANDLEFUNC (*)(EHANDLEFUNC);
    using InitFn = RETCODE (*)();

    void* handle = nullptr;
    ConvertFn convert = nullptr;
    ConvertPsFn convertPs = nullptr;
    WillConvertFn willConvert = nullptr;
    CrackFn crack = nullptr;
    ErrHandleFn errHandle = nullptr;
    std::string problem;  // why it cannot be used

    bool usable() const { return problem.empty(); }
};

template <typename Fn>
void Find(FreeTds& freetds, Fn& target, const char* name) {
    target = reinterpret_cast<Fn>(dlsym(freetds.handle, name));
    if (!target && freetds.problem.empty()) freetds.problem = std::string("FreeTDS's libsybdb.so.5 lacks ") + name;
}

#ifndef TESSAROK_DLOPEN_KEEP
#define TESSAROK_DLOPEN_KEEP 0  // sanitizer builds keep unloaded libraries mapped
#endif

FreeTds LoadFreeTds() {
    FreeTds freetds;
    freetds.handle = dlopen(TESSAROK_FREETDS_SYBDB, RTLD_LOCAL | RTLD_NOW | TESSAROK_DLOPEN_KEEP);
    if (!freetds.handle) freetds.handle = dlopen("libsybdb.so.5", RTLD_LOCAL | RTLD_NOW | TESSAROK_DLOPEN_KEEP);
    if (!freetds.handle) {
        const char* why = dlerror();
        freetds.problem = std::string("cannot load FreeTDS's libsybdb.so.5: ") + (why ? why : "not found");
        return freetds;
    }
    FreeTds::InitFn init = nullptr;
    Find(freetds, init, "dbinit");
    Find(freetds, freetds.convert, "dbconvert");
    Find(freetds, freetds.convertPs, "dbconvert_ps");
    Find(freetds, freetds.willConvert, "dbwillconvert");
    Find(freetds, freetds.crack, "dbdatecrack");
    Find(freetds, freetds.errHandle, "dberrhandle");
    if (!freetds.usable()) return freetds;
    // FreeTDS's dbinit puts its own error handler back: whoever else in the process uses
    // FreeTDS keeps theirs.
    EHANDLEFUNC previous = freetds.errHandle(nullptr);
    init();
    freetds.errHandle(previous);
    return freetds;
}

// Loaded at the first conversion (a function-local static: std::call_once would write
// its per-thread state at every call).
const FreeTds& Library() {
    static const FreeTds freetds = LoadFreeTds();
    return freetds;
}

// The per-thread state below takes the initial-exec model: it lives in the static TLS block
// that the loader reserves for libraries opened at run time, so no access goes through
// __tls_get_addr (GCC 12's LeakSanitizer misreads the dynamic TLS blocks that call hands out
// and crashes while it scans them).
#define TESSAROK_STATIC_TLS thread_local __attribute__((tls_model("initial-exec")))

// The connection of the conversion under way, for the error handler.
TESSAROK_STATIC_TLS DBPROCESS* tConvertingFor = nullptr;
// FreeTDS calls its own exports by name through the global scope. When this library's
// exports are global too (it was loaded RTLD_GLOBAL or linked in), FreeTDS calls back into
// them; such a call is refused instead of going round in circles.
TESSAROK_STATIC_TLS bool tInsideFreeTds = false;
// Errors FreeTDS reported during the call under way.
TESSAROK_STATIC_TLS int tErrorsReported = 0;

int ForwardError(DBPROCESS*, int severity, int error, int osError, char* text, char* osText) {
    ++tErrorsReported;
    ReportLibraryError(tConvertingFor, severity, error, osError, text ? text : "", osText ? osText : "");
    return INT_CANCEL;
}

// While FreeTDS runs, its error handler forwards to ours. It is set for each call, since
// both flavours of this library may share one FreeTDS in a process.
class FreeTdsCall {
public:
    FreeTdsCall(const FreeTds& freetds, DBPROCESS* connection)
        : freetds_(freetds), previousConnection_(tConvertingFor) {
        tConvertingFor = connection;
        tInsideFreeTds = true;
        tErrorsReported = 0;
        previousHandler_ = freetds_.errHandle(ForwardError);
    }
    int errors() const { return tErrorsReported; }
    ~FreeTdsCall() {
        freetds_.errHandle(previousHandler_);
        tConvertingFor = previousConnection_;
        tInsideFreeTds = false;
    }
    FreeTdsCall(const FreeTdsCall&) = delete;
    FreeTdsCall& operator=(const FreeTdsCall&) = delete;

private:
    const FreeTds& freetds_;
    DBPROCESS* previousConnection_;
    EHANDLEFUNC previousHandler_ = nullptr;
};

const FreeTds* Usable(DBPROCESS* connection) {
    if (tInsideFreeTds) {
        ReportLibraryError(connection, EXRESOURCE, kErrNoConversionLibrary, DBNOERR,
                           "FreeTDS called back into the image server library: load it with RTLD_LOCAL", "");
        return nullptr;
    }
    const FreeTds& freetds = Library();
    if (freetds.usable()) return &freetds;
    ReportLibraryError(connection, EXRESOURCE, kErrNoConversionLibrary, DBNOERR, freetds.problem.c_str(), "");
    return nullptr;
}

bool Crack(DBPROCESS* connection, const DBDATETIME* datetime, FreeTdsDateRecord& record) {
    const FreeTds* freetds = Usable(connection);
    if (!freetds || !datetime) return false;
    FreeTdsCall call(*freetds, connection);
    record = {};
    return freetds->crack(nullptr, &record, datetime) == SUCCEED;
}

}  // namespace

int FreeTdsType(int type) {
    if (type == 55) return SYBDECIMAL;
    if (type == 63) return SYBNUMERIC;
    return type;
}

bool IsNumericType(int type) { return type == 55 || type == 63 || type == SYBDECIMAL || type == SYBNUMERIC; }

DBINT Convert(DBPROCESS* connection, int sourceType, const BYTE* source, DBINT sourceLength, int targetType,
              BYTE* target, DBINT targetLength, std::optional<Precision> precision) {
    if (IsFreeTdsOnlyType(sourceType) || IsFreeTdsOnlyType(targetType)) {
        ReportLibraryError(connection, EXCONVERSION, kErrUnknownType, DBNOERR, "Unknown datatype encountered.", "");
        return -1;
    }
    const FreeTds* freetds = Usable(connection);
    if (!freetds) return -1;
    FreeTdsCall call(*freetds, connection);
    int from = FreeTdsType(sourceType);
    int to = FreeTdsType(targetType);
    DBINT result;
    if (!IsNumericType(to)) {
        result = freetds->convert(nullptr, from, source, sourceLength, to, target, targetLength);
    } else {
        DBTYPEINFO typeinfo{18, 0};
        if (precision)
            typeinfo = {precision->precision, precision->scale};
        else if (IsNumericType(from) && source && sourceLength >= 2)
            typeinfo = {source[0], source[1]};
        result = freetds->convertPs(nullptr, from, source, sourceLength, to, target, targetLength, &typeinfo);
    }
    // For a type it does not know FreeTDS reports an error and returns 0 (its FAIL), which
    // reads as an empty text converted: a failure is negative.
    if (result == 0 && call.errors() > 0) return -1;
    return result;
}

DBBOOL WillConvert(int sourceType, int targetType) {
    if (IsFreeTdsOnlyType(sourceType) || IsFreeTdsOnlyType(targetType)) return 0;
    const FreeTds* freetds = Usable(nullptr);
    if (!freetds) return 0;
    return freetds->willConvert(FreeTdsType(sourceType), FreeTdsType(targetType));
}

RETCODE CrackDate(DBPROCESS* connection, SybaseDateRecord* record, const DBDATETIME* datetime) {
    FreeTdsDateRecord cracked;
    if (!record || !Crack(connection, datetime, cracked)) return FAIL;
    *record = {cracked.year,   cracked.month,  cracked.dayOfMonth, cracked.dayOfYear,   cracked.weekday,
               cracked.hour,   cracked.minute, cracked.second,     cracked.millisecond, cracked.timeZone};
    return SUCCEED;
}

RETCODE CrackDate(DBPROCESS* connection, MicrosoftDateRecord* record, const DBDATETIME* datetime) {
    FreeTdsDateRecord cracked;
    if (!record || !Crack(connection, datetime, cracked)) return FAIL;
    // FreeTDS gives no week: January 1st's weekday follows from the day's own.
    int januaryFirst = ((cracked.weekday - (cracked.dayOfYear - 1)) % 7 + 7) % 7;
    int week = (cracked.dayOfYear - 1 + januaryFirst) / 7 + 1;
    *record = {cracked.year,    cracked.quarter + 1, cracked.month + 1, cracked.dayOfYear,
               cracked.dayOfMonth, week,              cracked.weekday + 1, cracked.hour,
               cracked.minute,  cracked.second,      cracked.millisecond};
    return SUCCEED;
}

}  // namespace imageserver
