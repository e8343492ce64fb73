// The binding layer over the client library (DB-Library), loaded at run time.
//
// Two library slots, each a file name or a path given to dlopen:
//   Sybase slot:    $TESSAROK_SYBDB, else profile "DBMS"/"SybaseLibrary",
//                   else <directory of the executable>/../lib/libtessarok-sybdb.so
//   Microsoft slot: $TESSAROK_NTWDB, else profile "DBMS"/"MicrosoftLibrary",
//                   else <directory of the executable>/../lib/libtessarok-ntwdb.so
//
// Every library function the program calls has a wrapper of the same name in namespace
// dblib. A wrapper looks the export up in the loaded library the first time it is called
// (the address is kept until that library is unloaded) and calls it; when no library is
// loaded or the name is not exported it returns a fixed value without calling. The
// wrappers adapt the two vendors' variants (login item numbers, the name of the
// login-record release, dbexit, dbinit's result, date records, decimal precision bytes)
// so that the rest of the program sees one interface.
//
// This header does not include FreeTDS's sybdb.h (whose FAIL and SUCCEED macros clash
// with other code): the few library types are given here under their own names, and
// binding.cpp checks them against sybdb.h.
#pragma once

#include "server/dblib_fwd.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace dblib {

using RETCODE = int;
using DBINT = int32_t;
using BYTE = unsigned char;

inline constexpr RETCODE kSucceed = 1;        // SUCCEED
inline constexpr RETCODE kFail = 0;           // FAIL
inline constexpr RETCODE kNoMoreResults = 2;  // dbresults: no result follows
inline constexpr int kNoMoreRows = -2;        // dbnextrow: no row left
inline constexpr int kIntCancel = 2;          // error handler: cancel the operation

// Login items, as the program passes them (Sybase numbering).
inline constexpr int kLoginUser = 2;
inline constexpr int kLoginPassword = 3;
inline constexpr int kLoginApplication = 5;  // 4 in the Microsoft library

// The 8-byte datetime value: days since 1900-01-01, 1/300-second ticks since midnight.
struct DateTime {
    DBINT days;
    DBINT ticks;
};

// Precision and scale of a decimal or numeric conversion target (DBTYPEINFO).
struct TypeInfo {
    DBINT precision;
    DBINT scale;
};

using ErrorHandler = int (*)(DBPROCESS* connection, int severity, int error, int osError,
                             char* text, char* osText);
using MessageHandler = int (*)(DBPROCESS* connection, DBINT number, int state, int severity,
                               char* text, char* server, char* procedure, int line);

// Room for any library's own date record (FreeTDS fills twelve integers, the Microsoft
// library eleven, the Sybase library ten).
inline constexpr int kLibraryDateRecordInts = 16;

// The wrappers. Result when not callable in brackets.
const char* dbinit();                                   // [null] Microsoft: its version text;
                                                        // Sybase: "" (its result is ignored)
const char* dbversion();                                // [null]
ErrorHandler dberrhandle(ErrorHandler handler);         // [null] the previous handler
MessageHandler dbmsghandle(MessageHandler handler);     // [null]
RETCODE dbsetversion(DBINT version);                    // [0 unloaded, 1 not exported]
RETCODE dbsetlogintime(int seconds);                    // [0]
RETCODE dbsettime(int seconds);                         // [0]
LOGINREC* dblogin();                                    // [null]
RETCODE dbsetlname(LOGINREC* login, const char* value, int item);  // [0] item 5 -> 4 (Microsoft)
void dbloginfree(LOGINREC* login);                      // "dbloginfree", else "dbfreelogin"
DBPROCESS* dbopen(LOGINREC* login, const char* server); // [null]
RETCODE dbuse(DBPROCESS* connection, const char* database);        // [0]
RETCODE dbcmd(DBPROCESS* connection, const char* text);            // [0]
RETCODE dbsqlexec(DBPROCESS* connection);                          // [0]
RETCODE dbresults(DBPROCESS* connection);                          // [0]
RETCODE dbrows(DBPROCESS* connection);                             // [0]
int dbnextrow(DBPROCESS* connection);                              // [-2: no row left]
DBINT dbdatlen(DBPROCESS* connection, int column);                 // [-1]
BYTE* dbdata(DBPROCESS* connection, int column);                   // [null]
DBINT dbcount(DBPROCESS* connection);                              // [-1]
DBINT dbreadpage(DBPROCESS* connection, const char* database, DBINT page, BYTE* buffer);  // [-1]
DBINT dbconvert(DBPROCESS* connection, int sourceType, const BYTE* source, DBINT sourceLength,
                int targetType, BYTE* target, DBINT targetLength);  // [0]
DBINT dbconvert_ps(DBPROCESS* connection, int sourceType, const BYTE* source,
                   DBINT sourceLength, int targetType, BYTE* target, DBINT targetLength,
                   const TypeInfo* typeInfo);                       // [0]
int dbwillconvert(int sourceType, int targetType);                  // [0]
// The library's own record layout; record must hold kLibraryDateRecordInts integers.
RETCODE dbdatecrack(DBPROCESS* connection, DBINT* record, const DateTime* datetime);  // [0]
// Microsoft library only; then, with either library, UnloadClientLibrary.
void dbexit();

}  // namespace dblib

// The date record in which CrackDate returns a datetime value.
struct DateRecord {
    int32_t year;
    int32_t month;        // 0 - 11
    int32_t day;          // day of the month, 1 - 31
    int32_t dayOfYear;    // 1 - 366
    int32_t weekday;      // 0 - 6, 0 = Sunday
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
    int32_t timeZone;     // always 0 from the Microsoft library

    bool operator==(const DateRecord&) const = default;
};

// A dlopen handle that is closed when it goes. The handlers that the library held
// before ours are put back first: a library instance may be shared with another user
// in the process, whose errors must not come to us once we are done with it.
struct LibraryCloser {
    void operator()(void* handle) const;

    bool handlersSaved = false;
    dblib::ErrorHandler previousErrorHandler = nullptr;
    dblib::MessageHandler previousMessageHandler = nullptr;
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

// The library exports the wrappers call, by name (kExportNames in binding.cpp).
enum class ExportId : std::size_t {
    dbcmd, dbconvert, dbconvert_ps, dbcount, dbdata, dbdatecrack, dbdatlen, dberrhandle, dbexit,
    dbfreelogin, dbinit, dblogin, dbloginfree, dbmsghandle, dbnextrow, dbopen, dbreadpage,
    dbresults, dbrows, dbsetlname, dbsetlogintime, dbsettime, dbsetversion, dbsqlexec, dbuse,
    dbversion, dbwillconvert,
    count
};

// The addresses of the exports of the loaded library, looked up on first use (null: not
// exported). Emptied whenever a library is loaded or unloaded.
struct ExportCache {
    std::array<void*, static_cast<std::size_t>(ExportId::count)> address{};
    std::array<bool, static_cast<std::size_t>(ExportId::count)> resolved{};
};

// Which datatypes the program converts to char itself with the loaded library
// (server/conversion_probe.h): decided before the library's first conversion of a
// column value, forgotten when a library is loaded or unloaded.
struct ConversionRoutes {
    bool decided = false;
    std::array<bool, 256> own{};  // by datatype code
    // dbwillconvert(type, char) of the loaded library: -1 not asked yet, else its answer.
    std::array<int8_t, 256> willConvertToChar = FilledWith(-1);

private:
    static constexpr std::array<int8_t, 256> FilledWith(int8_t value)
    {
        std::array<int8_t, 256> a{};
        a.fill(value);
        return a;
    }
};

// Whether the log's dates are converted and cracked by the program itself with the loaded
// library (server/log_dates.h): decided for one connection at a time, forgotten when a
// library is loaded or unloaded.
struct DateRoute {
    bool decided = false;
    DBPROCESS* connection = nullptr;  // the connection the probe ran with
    bool own = false;
};

// The program-wide binding state.
struct BindingState {
    LibraryHandle handle;          // the loaded client library; null before loading and after unloading
    bool microsoftLibrary = false; // the library came from the Microsoft slot
    bool preferMicrosoft = false;  // try the Microsoft slot first
    bool twelveIntDateRecord = false;  // the library fills FreeTDS's twelve-integer date record
    std::string libraryPath;       // the slot entry that was loaded
    std::string loadError;         // dlerror text of the last slot that failed to load
    std::string versionText;       // built by GetLibraryVersion
    ExportCache exports;           // the wrappers' lookups in the loaded library
    bool libraryConversions = false;   // every column value through the library's dbconvert
    ConversionRoutes conversionRoutes; // for the loaded library
    DateRoute dateRoute;               // for the loaded library and one connection
    // Held around each of the library's conversions (dbconvert, dbconvert_ps,
    // dbwillconvert, dbdatecrack): a report pass that decodes on several threads calls the
    // library from one of them at a time.
    std::mutex conversionLock;
};
BindingState& Binding();

enum class LibrarySlot { Sybase, Microsoft };

// The file name or path a slot names (environment, then profile, then the installed
// image server library).
std::string LibrarySlotPath(LibrarySlot slot);
// The directory of the running executable (readlink /proc/self/exe), without a
// trailing "/"; empty when it cannot be found.
std::string ExecutableDirectory();

// Sets the prefer-Microsoft flag.
void PreferMicrosoftLibrary();
// Loads the library by vendor preference: with the prefer-Microsoft flag the Microsoft
// slot and then the Sybase slot, otherwise the other way round. The first that loads
// becomes the library; the Microsoft-library flag tells which. True when one is loaded
// (also when one was loaded already).
bool LoadClientLibrary();
// Unloads the library and forgets the handle.
void UnloadClientLibrary();
// Keeps the handlers that our first installation replaced, for the unloading.
void RememberReplacedHandlers(dblib::ErrorHandler error, dblib::MessageHandler message);
bool LibraryLoaded();
bool MicrosoftLibrary();

// Loads the library, calls dbinit, installs the error and message handlers, and builds
// the version text: "Microsoft %s" with dbinit's text;
// "Sybase DB-Library version X" with the field between the first and second "/" of
// dbversion's text (at most 12 characters); a dbversion text without "/" (FreeTDS's
// "freetds v1.3.17") is taken whole, at most 30 characters. Null on failure.
const char* GetLibraryVersion();

// Formats printf-style into a 1024-byte buffer and appends the text with dbcmd. A text
// that would not fit (1024 characters or more) is not sent: numbered error 30 is shown
// and the result is 0. Otherwise the result of dbcmd.
dblib::RETCODE FormatCommand(DBPROCESS* connection, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// dbconvert_ps with the Sybase library. With the Microsoft library, when the target is
// decimal or numeric (55, 63, 106, 108), the first two bytes of the target are set to the
// precision and scale first: from typeInfo, else from the source's first two bytes when
// the source is decimal or numeric, else 18 and 0; then dbconvert.
dblib::DBINT ConvertWithPrecision(DBPROCESS* connection, int sourceType, const dblib::BYTE* source,
                                  dblib::DBINT sourceLength, int targetType, dblib::BYTE* target,
                                  dblib::DBINT targetLength, const dblib::TypeInfo* typeInfo);

// dbdatecrack, with the record mapped into DateRecord. The result of dbdatecrack (1
// success); the record is zero-filled when the call fails.
dblib::RETCODE CrackDate(DBPROCESS* connection, DateRecord& record, const dblib::DateTime& datetime);

// True when the text is shorter than 45 characters and converts from char (47) to
// datetime (61) without a connection.
bool IsDateText(const char* text);

// Column readers on the current row; columns are numbered from 1.
// The text of the column, at most maxLength characters; empty for null or an error.
std::string ColumnText(DBPROCESS* connection, int column, std::size_t maxLength = 255);
// The same into a buffer of size bytes (at most size - 1 characters and a terminating
// zero); returns the number of characters copied.
std::size_t ColumnText(DBPROCESS* connection, int column, char* buffer, std::size_t size);
// Integer columns, widened from the value's own length (1 byte unsigned, 2 or 4 bytes
// signed); 0 for null or any other length.
int16_t ColumnInt2(DBPROCESS* connection, int column);
int32_t ColumnInt4(DBPROCESS* connection, int column);
uint8_t ColumnByte(DBPROCESS* connection, int column);
