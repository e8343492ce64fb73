/*
 * Loads one of two vendors' client libraries at run time and forwards calls to it, hiding where
 * the two differ. LoadClientLibrary stores the handle in the shared binding state; after that a
 * wrapper finds its export through Export, which caches the address, and calls it or returns a
 * fixed fallback. Code outside namespace dblib builds on these wrappers for version text,
 * commands, conversions and column values. Whatever was learnt about one library is cleared when
 * it is loaded or unloaded, because addresses and conversion decisions hold for that library only.
 */
#include "server/binding.h"

#include "server/handlers.h"
#include "base/errors.h"
#include "base/profile.h"

#include <sybfront.h>
#include <sybdb.h>
#undef dbopen  // sybdb.h maps it to FreeTDS's tdsdbopen; the wrapper keeps the export's name

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <limits.h>

// Our names for the library's types must keep FreeTDS's layouts.
static_assert(sizeof(dblib::DateTime) == sizeof(DBDATETIME));
// Pointers to our DateTime are handed to the library as its own type, so equal size is not enough:
// the two fields must also sit at the same offsets.
static_assert(offsetof(DBDATETIME, dtdays) == offsetof(dblib::DateTime, days));
static_assert(offsetof(DBDATETIME, dttime) == offsetof(dblib::DateTime, ticks));
static_assert(sizeof(dblib::TypeInfo) == sizeof(DBTYPEINFO));
// CrackDate gives the library a raw array of this many integers to fill; a larger record would
// write past its end.
static_assert(sizeof(DBDATEREC) / sizeof(DBINT) <= dblib::kLibraryDateRecordInts);
static_assert(dblib::kSucceed == SUCCEED && dblib::kFail == FAIL);
static_assert(dblib::kNoMoreResults == NO_MORE_RESULTS && dblib::kNoMoreRows == NO_MORE_ROWS);
static_assert(dblib::kIntCancel == INT_CANCEL);
static_assert(dblib::kLoginUser == DBSETUSER && dblib::kLoginPassword == DBSETPWD &&
              dblib::kLoginApplication == DBSETAPP);
// CrackDate fills the record by position from ten values, so a field added, removed or moved there
// must be matched in each of its branches.
static_assert(sizeof(DateRecord) == 10 * sizeof(int32_t));

void LibraryCloser::operator()(void* handle) const
{
    if (!handle)
        return;
    if (handlersSaved) {
        using SetError = dblib::ErrorHandler(dblib::ErrorHandler);
        using SetMessage = dblib::MessageHandler(dblib::MessageHandler);
        // Looked up with dlsym directly, not through Export: when reset runs this closer, the
        // shared handle is already null and Export would find nothing. It must also come before
        // dlclose, after which the function may be unmapped.
        if (auto f = reinterpret_cast<SetError*>(dlsym(handle, "dberrhandle")))
            f(previousErrorHandler);
        if (auto f = reinterpret_cast<SetMessage*>(dlsym(handle, "dbmsghandle")))
            f(previousMessageHandler);
    }
    dlclose(handle);
}

namespace {

// Indexed by ExportId, so the order must be that of the enum: dbcount is fourth in both and takes
// slot 3. The array size rejects a surplus name, but a missing or swapped one compiles and gives a
// wrong lookup.
constexpr std::array<const char*, static_cast<std::size_t>(ExportId::count)> kExportNames = {
    "dbcmd", "dbconvert", "dbconvert_ps", "dbcount", "dbdata", "dbdatecrack", "dbdatlen",
    "dberrhandle", "dbexit", "dbfreelogin", "dbinit", "dblogin", "dbloginfree", "dbmsghandle",
    "dbnextrow", "dbopen", "dbreadpage", "dbresults", "dbrows", "dbsetlname", "dbsetlogintime",
    "dbsettime", "dbsetversion", "dbsqlexec", "dbuse", "dbversion", "dbwillconvert",
};

// The export `id` of the loaded library as a function of type Fn, or null. Looked up
// once per loaded library (dlsym costs more than many of the calls it finds): loading and
// unloading a library forget the addresses.
template <typename Fn>
Fn* Export(ExportId id)
{
    BindingState& b = Binding();
    void* handle = b.handle.get();
    if (!handle)
        return nullptr;
    ExportCache& cache = b.exports;
    const auto slot = static_cast<std::size_t>(id);
    // The flag is kept apart from the address so that a name the library does not export is
    // remembered as null and not searched for at each call.
    if (!cache.resolved[slot]) {
        cache.address[slot] = dlsym(handle, kExportNames[slot]);
        cache.resolved[slot] = true;
    }
    // The cast is unchecked: Fn must have the parameters and result of the real export, or the
    // call misreads its arguments.
    return reinterpret_cast<Fn*>(cache.address[slot]);
}

// The Microsoft library numbers the application-name login item 4.
constexpr int kMicrosoftLoginApplication = 4;

constexpr std::size_t kCommandBuffer = 1024;
constexpr std::size_t kDateTextLimit = 45;
constexpr int kSybaseVersionField = 12;  // characters of the version field kept
constexpr std::size_t kWholeVersionText = 30;

bool IsDecimalType(int type)
{
    return type == 55 || type == 63 || type == 106 || type == 108;
}

constexpr int kCharType = 47;
constexpr int kDateTimeType = 61;

}  // namespace

namespace dblib {

// The export has a different result type in each vendor's library: a text pointer in one, a status
// code in the other. Calling it with the wrong type would turn a status number into a pointer. The
// empty string only tells the caller that the function was there, since the status is dropped.
const char* dbinit()
{
    if (MicrosoftLibrary()) {
        auto f = Export<const char*()>(ExportId::dbinit);
        return f ? f() : nullptr;
    }
    auto f = Export<RETCODE()>(ExportId::dbinit);
    if (!f)
        return nullptr;
    f();
    return "";
}

const char* dbversion()
{
    auto f = Export<const char*()>(ExportId::dbversion);
    return f ? f() : nullptr;
}

ErrorHandler dberrhandle(ErrorHandler handler)
{
    auto f = Export<ErrorHandler(ErrorHandler)>(ExportId::dberrhandle);
    return f ? f(handler) : nullptr;
}

MessageHandler dbmsghandle(MessageHandler handler)
{
    auto f = Export<MessageHandler(MessageHandler)>(ExportId::dbmsghandle);
    return f ? f(handler) : nullptr;
}

RETCODE dbsetversion(DBINT version)
{
    if (!LibraryLoaded())
        return 0;
    auto f = Export<RETCODE(DBINT)>(ExportId::dbsetversion);
    // The fallback 1 equals kSucceed, so a library without this call looks to the caller like one
    // that accepted the version.
    return f ? f(version) : 1;
}

RETCODE dbsetlogintime(int seconds)
{
    auto f = Export<RETCODE(int)>(ExportId::dbsetlogintime);
    return f ? f(seconds) : 0;
}

RETCODE dbsettime(int seconds)
{
    auto f = Export<RETCODE(int)>(ExportId::dbsettime);
    return f ? f(seconds) : 0;
}

LOGINREC* dblogin()
{
    auto f = Export<LOGINREC*()>(ExportId::dblogin);
    return f ? f() : nullptr;
}

RETCODE dbsetlname(LOGINREC* login, const char* value, int item)
{
    auto f = Export<RETCODE(LOGINREC*, const char*, int)>(ExportId::dbsetlname);
    if (!f)
        return 0;
    if (item == kLoginApplication && MicrosoftLibrary())
        item = kMicrosoftLoginApplication;
    return f(login, value, item);
}

void dbloginfree(LOGINREC* login)
{
    auto f = Export<void(LOGINREC*)>(ExportId::dbloginfree);
    // The release function has two names among the libraries; the second is tried only when the
    // first is not exported.
    if (!f)
        f = Export<void(LOGINREC*)>(ExportId::dbfreelogin);
    if (f)
        f(login);
}

DBPROCESS* dbopen(LOGINREC* login, const char* server)
{
    auto f = Export<DBPROCESS*(LOGINREC*, const char*)>(ExportId::dbopen);
    return f ? f(login, server) : nullptr;
}

RETCODE dbuse(DBPROCESS* connection, const char* database)
{
    auto f = Export<RETCODE(DBPROCESS*, const char*)>(ExportId::dbuse);
    return f ? f(connection, database) : 0;
}

RETCODE dbcmd(DBPROCESS* connection, const char* text)
{
    auto f = Export<RETCODE(DBPROCESS*, const char*)>(ExportId::dbcmd);
    return f ? f(connection, text) : 0;
}

RETCODE dbsqlexec(DBPROCESS* connection)
{
    auto f = Export<RETCODE(DBPROCESS*)>(ExportId::dbsqlexec);
    return f ? f(connection) : 0;
}

RETCODE dbresults(DBPROCESS* connection)
{
    auto f = Export<RETCODE(DBPROCESS*)>(ExportId::dbresults);
    return f ? f(connection) : 0;
}

RETCODE dbrows(DBPROCESS* connection)
{
    auto f = Export<RETCODE(DBPROCESS*)>(ExportId::dbrows);
    return f ? f(connection) : 0;
}

int dbnextrow(DBPROCESS* connection)
{
    auto f = Export<int(DBPROCESS*)>(ExportId::dbnextrow);
    // Falling back to "no row left" makes a row loop stop at once when the function cannot be
    // called.
    return f ? f(connection) : kNoMoreRows;
}

DBINT dbdatlen(DBPROCESS* connection, int column)
{
    auto f = Export<DBINT(DBPROCESS*, int)>(ExportId::dbdatlen);
    return f ? f(connection, column) : -1;
}

BYTE* dbdata(DBPROCESS* connection, int column)
{
    auto f = Export<BYTE*(DBPROCESS*, int)>(ExportId::dbdata);
    return f ? f(connection, column) : nullptr;
}

DBINT dbcount(DBPROCESS* connection)
{
    auto f = Export<DBINT(DBPROCESS*)>(ExportId::dbcount);
    return f ? f(connection) : -1;
}

DBINT dbreadpage(DBPROCESS* connection, const char* database, DBINT page, BYTE* buffer)
{
    auto f = Export<DBINT(DBPROCESS*, const char*, DBINT, BYTE*)>(ExportId::dbreadpage);
    return f ? f(connection, database, page, buffer) : -1;
}

DBINT dbconvert(DBPROCESS* connection, int sourceType, const BYTE* source, DBINT sourceLength,
                int targetType, BYTE* target, DBINT targetLength)
{
    // Taken before Export, so the cache slot is also filled by one converting thread at a time.
    // The mutex is not recursive: an error handler that runs inside this call must not convert
    // anything through these wrappers, or it would wait for itself.
    std::lock_guard lock(Binding().conversionLock);
    auto f = Export<DBINT(DBPROCESS*, int, const BYTE*, DBINT, int, BYTE*, DBINT)>(ExportId::dbconvert);
    return f ? f(connection, sourceType, source, sourceLength, targetType, target, targetLength) : 0;
}

DBINT dbconvert_ps(DBPROCESS* connection, int sourceType, const BYTE* source, DBINT sourceLength,
                   int targetType, BYTE* target, DBINT targetLength, const TypeInfo* typeInfo)
{
    std::lock_guard lock(Binding().conversionLock);
    auto f = Export<DBINT(DBPROCESS*, int, const BYTE*, DBINT, int, BYTE*, DBINT, TypeInfo*)>(
        ExportId::dbconvert_ps);
    if (!f)
        return 0;
    // The export takes a pointer it could write through, so it gets a copy and the caller's const
    // object stays as it was. A null typeInfo is still passed on as null.
    TypeInfo copy{};
    if (typeInfo)
        copy = *typeInfo;
    return f(connection, sourceType, source, sourceLength, targetType, target, targetLength,
             typeInfo ? &copy : nullptr);
}

int dbwillconvert(int sourceType, int targetType)
{
    std::lock_guard lock(Binding().conversionLock);
    auto f = Export<DBBOOL(int, int)>(ExportId::dbwillconvert);
    return f ? f(sourceType, targetType) : 0;
}

RETCODE dbdatecrack(DBPROCESS* connection, DBINT* record, const DateTime* datetime)
{
    std::lock_guard lock(Binding().conversionLock);
    auto f = Export<RETCODE(DBPROCESS*, DBINT*, DateTime*)>(ExportId::dbdatecrack);
    if (!f)
        return 0;
    DateTime copy = *datetime;
    return f(connection, record, &copy);
}

void dbexit()
{
    // The export has to be called while the handle is still there, so unloading comes last; with
    // the other library only the unloading happens.
    if (MicrosoftLibrary()) {
        if (auto f = Export<void()>(ExportId::dbexit))
            f();
    }
    UnloadClientLibrary();
}

}  // namespace dblib

std::string ExecutableDirectory()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so the string is built from the returned length. For
    // "/opt/app/bin/tool" the last slash is at 12 and the result is "/opt/app/bin".
    std::string exe(path, static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string LibrarySlotPath(LibrarySlot slot)
{
    const bool microsoft = slot == LibrarySlot::Microsoft;
    // A variable that is set but empty counts as unset, and the search goes on with the profile.
    if (const char* env = std::getenv(microsoft ? "TESSAROK_NTWDB" : "TESSAROK_SYBDB"); env && *env)
        return env;
    std::string configured = CurrentProfile().GetString(
        profile_key::kDbms, microsoft ? profile_key::kMicrosoftLibrary : profile_key::kSybaseLibrary, "");
    if (!configured.empty())
        return configured;
    const char* file = microsoft ? "libtessarok-ntwdb.so" : "libtessarok-sybdb.so";
    std::string dir = ExecutableDirectory();
    // Without a directory the bare file name is returned, and dlopen then looks for it along its
    // own search path.
    return dir.empty() ? std::string(file) : dir + "/../lib/" + file;
}

void PreferMicrosoftLibrary()
{
    Binding().preferMicrosoft = true;
}

#ifndef TESSAROK_DLOPEN_KEEP
#define TESSAROK_DLOPEN_KEEP 0  // sanitizer builds keep unloaded libraries mapped
#endif

bool LoadClientLibrary()
{
    BindingState& b = Binding();
    // A library already loaded is kept whatever the preference says now; a changed preference
    // takes effect only after unloading.
    if (b.handle)
        return true;
    const LibrarySlot order[2] = {
        b.preferMicrosoft ? LibrarySlot::Microsoft : LibrarySlot::Sybase,
        b.preferMicrosoft ? LibrarySlot::Sybase : LibrarySlot::Microsoft,
    };
    for (LibrarySlot slot : order) {
        std::string path = LibrarySlotPath(slot);
        // Clears any older message, so that the text read after a failed dlopen belongs to this
        // attempt.
        dlerror();
        // RTLD_NOW resolves all symbols here, so a library with an unresolved one fails now and
        // the other slot gets its turn, instead of failing later in the middle of a call.
        // RTLD_LOCAL keeps its symbols from being used to resolve those of libraries loaded
        // afterwards.
        void* handle = dlopen(path.c_str(), RTLD_LOCAL | RTLD_NOW | TESSAROK_DLOPEN_KEEP);
        if (!handle) {
            const char* why = dlerror();
            b.loadError = why ? why : path;
            continue;
        }
        b.handle = LibraryHandle(handle);
        b.exports = ExportCache{};  // a new library may come back at an old handle's address
        b.conversionRoutes = ConversionRoutes{};
        b.dateRoute = DateRoute{};
        b.microsoftLibrary = slot == LibrarySlot::Microsoft;
        b.libraryPath = path;
        // FreeTDS's DB-Library cracks dates into its own twelve-integer record.
        b.twelveIntDateRecord = !b.microsoftLibrary && dlsym(handle, "dbanydatecrack") != nullptr;
        return true;
    }
    return false;
}

void UnloadClientLibrary()
{
    // reset runs the stored closer, which puts back the saved handlers, so the closer may be
    // replaced only afterwards. Replacing it first would lose them and leave ours installed in a
    // library that stays in the process.
    Binding().handle.reset();
    Binding().handle.get_deleter() = LibraryCloser{};
    Binding().exports = ExportCache{};
    Binding().conversionRoutes = ConversionRoutes{};
    Binding().dateRoute = DateRoute{};
    Binding().twelveIntDateRecord = false;
}

void RememberReplacedHandlers(dblib::ErrorHandler error, dblib::MessageHandler message)
{
    LibraryCloser& closer = Binding().handle.get_deleter();
    // Only the first installation counts: at a later one the handlers replaced would be our own,
    // and saving those would put them back at unloading.
    if (!Binding().handle || closer.handlersSaved)
        return;
    closer.handlersSaved = true;
    closer.previousErrorHandler = error;
    closer.previousMessageHandler = message;
}

bool LibraryLoaded()
{
    return Binding().handle != nullptr;
}

bool MicrosoftLibrary()
{
    return Binding().microsoftLibrary;
}

const char* GetLibraryVersion()
{
    if (!LoadClientLibrary())
        return nullptr;
    // The returned pointer leads into this shared string, so it holds only until the next call,
    // which clears the text. Callers that need it longer must copy it.
    std::string& version = Binding().versionText;
    version.clear();
    // Some libraries end the process on an error while no handler is installed (FreeTDS
    // does for a failed conversion) and dbinit puts their own back: ours go in right after.
    if (MicrosoftLibrary()) {
        const char* text = dblib::dbinit();
        if (!text)
            return nullptr;
        InstallHandlers();
        version = std::string("Microsoft ") + text;
        return version.c_str();
    }
    dblib::dbinit();
    InstallHandlers();
    const char* text = dblib::dbversion();
    if (!text)
        return nullptr;
    const char* slash = std::strchr(text, '/');
    if (!slash) {
        version = std::string(text).substr(0, kWholeVersionText);
        return version.c_str();
    }
    char buffer[64];
    // The precision limits the field to 12 characters, which with the 26 of the prefix fits the
    // 64-byte buffer. The prefix has no "/", so the cut below falls inside the field: from
    // "aa/1.2.3/bb" the text "1.2.3/bb" is copied and "1.2.3" remains.
    std::snprintf(buffer, sizeof buffer, "Sybase DB-Library version %.*s", kSybaseVersionField,
                  slash + 1);
    if (char* cut = std::strchr(buffer, '/'))
        *cut = 0;
    version = buffer;
    return version.c_str();
}

dblib::RETCODE FormatCommand(DBPROCESS* connection, const char* format, ...)
{
    std::array<char, kCommandBuffer> buffer;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (n < 0)
        return 0;
    // vsnprintf returns the length the whole text needs, without the zero. 1023 characters just
    // fit; at 1024 the last one would already be lost, hence the test for equality too.
    if (static_cast<std::size_t>(n) >= buffer.size()) {
        // A cut command could say something else than the one intended.
        RaiseError(30, 0);
        return 0;
    }
    return dblib::dbcmd(connection, buffer.data());
}

dblib::DBINT ConvertWithPrecision(DBPROCESS* connection, int sourceType, const dblib::BYTE* source,
                                  dblib::DBINT sourceLength, int targetType, dblib::BYTE* target,
                                  dblib::DBINT targetLength, const dblib::TypeInfo* typeInfo)
{
    if (!MicrosoftLibrary())
        return dblib::dbconvert_ps(connection, sourceType, source, sourceLength, targetType, target,
                                   targetLength, typeInfo);
    // The plain dbconvert has no parameter for precision and scale, so they travel in the target's
    // first two bytes and must be there before the call. A typeInfo of 10 and 2 writes 10 and 2;
    // the target needs room for at least these two bytes.
    if (IsDecimalType(targetType) && target) {
        if (typeInfo) {
            target[0] = static_cast<dblib::BYTE>(typeInfo->precision);
            target[1] = static_cast<dblib::BYTE>(typeInfo->scale);
        } else if (IsDecimalType(sourceType) && source) {
            target[0] = source[0];
            target[1] = source[1];
        } else {
            target[0] = 18;
            target[1] = 0;
        }
    }
    return dblib::dbconvert(connection, sourceType, source, sourceLength, targetType, target,
                            targetLength);
}

dblib::RETCODE CrackDate(DBPROCESS* connection, DateRecord& record, const dblib::DateTime& datetime)
{
    dblib::DBINT raw[dblib::kLibraryDateRecordInts] = {};
    dblib::RETCODE result = dblib::dbdatecrack(connection, raw, &datetime);
    // Zeroed before the result is looked at, so a failed call cannot leave the previous date in
    // the caller's record.
    record = DateRecord{};
    if (result != dblib::kSucceed)
        return result;
    // Each library has its own field order and numbering, mapped here to months from 0 and
    // weekdays from 0. The first layout counts both from 1, so a March Sunday arrives as month 3
    // and weekday 1 and is stored as 2 and 0. Both longer layouts carry a quarter and a week that
    // are skipped.
    if (MicrosoftLibrary()) {
        // year, quarter, month 1-12, day of year, day of month, week, weekday 1-7,
        // hour, minute, second, millisecond
        record = {raw[0], raw[2] - 1, raw[4], raw[3], raw[6] - 1, raw[7], raw[8], raw[9], raw[10], 0};
    } else if (Binding().twelveIntDateRecord) {
        // year, quarter, month 0-11, day of month, day of year, week, weekday 0-6,
        // hour, minute, second, millisecond, time zone
        record = {raw[0], raw[2], raw[3], raw[4], raw[6], raw[7], raw[8], raw[9], raw[10], raw[11]};
    } else {
        // The ten-integer layout is taken over field by field, with no index shifted and no number
        // adjusted.
        record = {raw[0], raw[1], raw[2], raw[3], raw[4], raw[5], raw[6], raw[7], raw[8], raw[9]};
    }
    return result;
}

bool IsDateText(const char* text)
{
    // A text of 44 characters is still tried, one of 45 is refused without asking the library.
    if (!text || std::strlen(text) >= kDateTextLimit)
        return false;
    dblib::DateTime value{};
    // A source length of -1 tells the library that the text ends at its zero byte. Success gives
    // the number of bytes written, so 0 and negative results both mean no date, as does having no
    // library loaded.
    return dblib::dbconvert(nullptr, kCharType, reinterpret_cast<const dblib::BYTE*>(text), -1,
                            kDateTimeType, reinterpret_cast<dblib::BYTE*>(&value),
                            sizeof value) > 0;
}

namespace {

// The column's value widened from its own length; 0 for null or another length.
int64_t ColumnInteger(DBPROCESS* connection, int column)
{
    const dblib::BYTE* data = dblib::dbdata(connection, column);
    if (!data)
        return 0;
    switch (dblib::dbdatlen(connection, column)) {
    case 1:
        // A single byte is unsigned, so 200 stays 200, while the longer values below keep their
        // sign.
        return data[0];
    case 2: {
        int16_t v;
        // Copied with memcpy because the column's data need not be aligned for an integer; reading
        // it through a cast pointer would be undefined.
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    case 4: {
        int32_t v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    default:
        return 0;
    }
}

}  // namespace

std::string ColumnText(DBPROCESS* connection, int column, std::size_t maxLength)
{
    dblib::DBINT length = dblib::dbdatlen(connection, column);
    if (length <= 0)
        return {};
    const dblib::BYTE* data = dblib::dbdata(connection, column);
    if (!data)
        return {};
    // The data carries no terminating zero, so the reported length decides how much is read, cut
    // to the caller's maximum.
    std::size_t n = std::min(static_cast<std::size_t>(length), maxLength);
    return std::string(reinterpret_cast<const char*>(data), n);
}

std::size_t ColumnText(DBPROCESS* connection, int column, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    // One byte is held back for the zero: a buffer of 8 takes at most 7 characters. A null column
    // leaves an empty string in the buffer, but a null or zero-size buffer is not touched.
    std::string text = ColumnText(connection, column, size - 1);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return text.size();
}

int16_t ColumnInt2(DBPROCESS* connection, int column)
{
    // The cast keeps the low 16 bits, so a 4-byte column holding 70000 comes back as 4464; use
    // ColumnInt4 for such columns.
    return static_cast<int16_t>(ColumnInteger(connection, column));
}

int32_t ColumnInt4(DBPROCESS* connection, int column)
{
    return static_cast<int32_t>(ColumnInteger(connection, column));
}

uint8_t ColumnByte(DBPROCESS* connection, int column)
{
    // Only the low byte is kept: a wider column holding 256 gives 0, and one holding -1 gives 255.
    return static_cast<uint8_t>(ColumnInteger(connection, column));
}
