// The DB-Library functions the library exports, with C linkage, as the vendor's library
// of its flavour has them. Built twice:
//
//                         Sybase (libtessarok-sybdb)     Microsoft (libtessarok-ntwdb)
//   dbinit                returns SUCCEED                returns its version text
//   dbversion             "Sybase DB-Library/11.1.1/..." not exported
//   dbsetversion          exported                       not exported
//   dbloginfree           exported                       not exported (dbfreelogin)
//   dbfreelogin, dbexit   not exported                   exported
//   dbsetlname items      1 host 2 user 3 password       1 host 2 user 3 password
//                         5 application 7 language       4 application 6 language
//   dbdatecrack record    ten integers (Sybase)          eleven integers (Microsoft)
//   numeric targets       dbconvert_ps's precision and   the first two bytes of the
//                         scale                          target (precision, scale)
//
// Every entry point catches what the engine throws: nothing crosses the C boundary.
#include "conversions.h"
#include "dblib_types.h"
#include "image_files.h"
#include "library_state.h"

#include <cstdlib>
#include <cstring>
#include <string>

#ifndef TESSAROK_MICROSOFT_FLAVOUR
#error "TESSAROK_MICROSOFT_FLAVOUR must be 0 or 1"
#endif

// C linkage keeps the names unmangled for C clients, and default visibility keeps them exported
// even when the rest is built hidden.
#define TESSAROK_EXPORT extern "C" __attribute__((visibility("default")))

using namespace imageserver;

namespace {

// Lets ordinary code branch on the flavour with both sides compiled. The preprocessor is kept for
// what differs in signature or existence.
constexpr bool kMicrosoft = TESSAROK_MICROSOFT_FLAVOUR != 0;

#if TESSAROK_MICROSOFT_FLAVOUR
using DateRecord = MicrosoftDateRecord;
#else
using DateRecord = SybaseDateRecord;
#endif

// Runs the body and turns any exception into the failure value. Result is deduced from that value,
// so callers name it explicitly where deduction would give the wrong type: nullptr alone would
// yield nullptr_t, and -1 would yield int rather than DBINT.
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// Application and language have different numbers per flavour, and a number of the other flavour
// gives nothing. Item 4 is the application for Microsoft, but on Sybase it is empty and dbsetlname
// fails.
std::optional<LoginRecord::Item> LoginItem(int which) {
    switch (which) {
        case 1: return LoginRecord::Item::Host;
        case 2: return LoginRecord::Item::User;
        case 3: return LoginRecord::Item::Password;
        case 4: return kMicrosoft ? std::optional(LoginRecord::Item::Application) : std::nullopt;
        case 5: return kMicrosoft ? std::nullopt : std::optional(LoginRecord::Item::Application);
        case 6: return kMicrosoft ? std::optional(LoginRecord::Item::Language) : std::nullopt;
        case 7: return kMicrosoft ? std::nullopt : std::optional(LoginRecord::Item::Language);
        default: return std::nullopt;
    }
}

// Guarded needs a value to return, so the body yields a 0 that nobody reads.
void FreeLoginRecord(LOGINREC* login) {
    Guarded(0, [&] {
        FreeLogin(login);
        return 0;
    });
}

}  // namespace

#if TESSAROK_MICROSOFT_FLAVOUR
TESSAROK_EXPORT const char* dbinit(void) { return "DB-Library version 6.50.252"; }
#else
// Nothing needs preparing here: the process-wide state is built the first time a call uses it.
TESSAROK_EXPORT RETCODE dbinit(void) { return SUCCEED; }

TESSAROK_EXPORT const char* dbversion(void) {
    // The version macro must expand to a string literal, since the text is joined at compile time.
    return "Sybase DB-Library/11.1.1/P/Linux/Tessarok image server/" TESSAROK_VERSION_NUMBER "/OPT";
}

// Accepts every version and ignores it.
TESSAROK_EXPORT RETCODE dbsetversion(DBINT) { return SUCCEED; }
#endif

// Returns the handler being replaced, so a client can put it back later. Installing null means
// errors are no longer reported.
TESSAROK_EXPORT EHANDLEFUNC dberrhandle(EHANDLEFUNC handler) { return InstallErrorHandler(handler); }

TESSAROK_EXPORT MHANDLEFUNC dbmsghandle(MHANDLEFUNC handler) { return InstallMessageHandler(handler); }

// Both timeouts are accepted and have no effect.
TESSAROK_EXPORT RETCODE dbsetlogintime(int) { return SUCCEED; }

TESSAROK_EXPORT RETCODE dbsettime(int) { return SUCCEED; }

// The record stays owned by the library; the client holds only its address until it frees the
// record.
TESSAROK_EXPORT LOGINREC* dblogin(void) {
    return Guarded<LOGINREC*>(nullptr, [] { return NewLogin(); });
}

TESSAROK_EXPORT RETCODE dbsetlname(LOGINREC* login, const char* value, int which) {
    return Guarded(FAIL, [&] {
        std::optional<LoginRecord::Item> item = LoginItem(which);
        // The order matters: the null test comes before strlen, and IsLogin confirms the handle
        // before it is dereferenced below. A value that is too long is refused, not cut short.
        if (!item || !value || !IsLogin(login) || std::strlen(value) > kMaxLoginField) return FAIL;
        login->record.Set(*item, value);
        return SUCCEED;
    });
}

#if TESSAROK_MICROSOFT_FLAVOUR
TESSAROK_EXPORT void dbfreelogin(LOGINREC* login) { FreeLoginRecord(login); }

// Handles the client still holds are unknown afterwards, so later calls with them return their
// failure values.
TESSAROK_EXPORT void dbexit(void) {
    Guarded(0, [] {
        ReleaseEverything();
        return 0;
    });
}
#else
TESSAROK_EXPORT void dbloginfree(LOGINREC* login) { FreeLoginRecord(login); }
#endif

// Checks the login handle, resolves the server name to an image directory, opens a Connection with
// the login's user and password, and wraps it in a handle that the library owns. Each step that
// fails returns null. A bad login handle does so without calling the error handler.
TESSAROK_EXPORT DBPROCESS* dbopen(LOGINREC* login, const char* server) {
    return Guarded<DBPROCESS*>(nullptr, [&]() -> DBPROCESS* {
        if (!IsLogin(login)) return nullptr;
        // A null server becomes an empty name, which ResolveServerName refuses, so it ends in the
        // unknown host error.
        std::string name = server ? server : "";
        std::optional<std::filesystem::path> image =
            ResolveServerName(name, std::getenv("TESSAROK_IMAGE_PATH"), InstalledImagesDir());
        if (!image) {
            // No DBPROCESS exists yet, so the handler gets a null connection here and in the
            // reports below.
            ReportLibraryError(nullptr, EXUSER, SYBEUHST, DBNOERR, "Unknown host machine name.", "");
            return nullptr;
        }
        OpenFailure failure;
        std::unique_ptr<Connection> connection = Connection::Open(
            *image, login->record.user(), login->record.password(), FaultPlan::FromEnvironment(), failure);
        if (failure == OpenFailure::LoginIncorrect)
            ReportLibraryError(nullptr, EXUSER, SYBEPWD, DBNOERR, "Login incorrect.", "");
        if (failure == OpenFailure::Unavailable)
            ReportLibraryError(nullptr, EXCOMM, SYBECONN, DBNOERR,
                               "Unable to connect: SQL Server is unavailable or does not exist.", "");
        // Decides on the pointer and not on the failure code, so a null connection is never
        // adopted.
        if (!connection) return nullptr;
        // The name is kept as the client gave it, not as the resolved path, and is what the
        // message handler later receives as the server.
        return AdoptConnection(std::move(connection), name);
    });
}

// A null, foreign or already closed handle is ignored.
TESSAROK_EXPORT void dbclose(DBPROCESS* connection) {
    Guarded(0, [&] {
        CloseConnection(connection);
        return 0;
    });
}

// As in the other calls on a connection, ConnectionOf looks the handle up first, so a null or
// closed one gives the failure value and is never dereferenced.
TESSAROK_EXPORT RETCODE dbuse(DBPROCESS* connection, const char* name) {
    return Guarded(FAIL, [&] {
        Connection* c = ConnectionOf(connection);
        return c && name && c->Use(name) ? SUCCEED : FAIL;
    });
}

// Starts the usual sequence: dbcmd, dbsqlexec, dbresults until NO_MORE_RESULTS, and for each
// result dbnextrow until NO_MORE_ROWS.
TESSAROK_EXPORT RETCODE dbcmd(DBPROCESS* connection, const char* text) {
    return Guarded(FAIL, [&] {
        Connection* c = ConnectionOf(connection);
        if (!c || !text) return FAIL;
        c->AppendCommand(text);
        return SUCCEED;
    });
}

TESSAROK_EXPORT RETCODE dbsqlexec(DBPROCESS* connection) {
    return Guarded(FAIL, [&] {
        Connection* c = ConnectionOf(connection);
        return c && c->Execute() ? SUCCEED : FAIL;
    });
}

// Failure is NO_MORE_RESULTS rather than FAIL, because a client that loops until NO_MORE_RESULTS
// would otherwise never stop on a dead handle.
TESSAROK_EXPORT RETCODE dbresults(DBPROCESS* connection) {
    return Guarded(NO_MORE_RESULTS, [&] {
        Connection* c = ConnectionOf(connection);
        return c ? c->NextResult() : NO_MORE_RESULTS;
    });
}

TESSAROK_EXPORT RETCODE dbrows(DBPROCESS* connection) {
    return Guarded(FAIL, [&] {
        Connection* c = ConnectionOf(connection);
        return c && c->HasRows() ? SUCCEED : FAIL;
    });
}

// Ends with NO_MORE_ROWS on failure, so that a client's row loop terminates.
TESSAROK_EXPORT STATUS dbnextrow(DBPROCESS* connection) {
    return Guarded(NO_MORE_ROWS, [&] {
        Connection* c = ConnectionOf(connection);
        return c ? c->NextRow() : NO_MORE_ROWS;
    });
}

TESSAROK_EXPORT BYTE* dbdata(DBPROCESS* connection, int column) {
    return Guarded<BYTE*>(nullptr, [&] {
        Connection* c = ConnectionOf(connection);
        // DB-Library's signature wants a plain BYTE pointer. The cast only satisfies that, and
        // clients must not write through it.
        return c ? const_cast<BYTE*>(c->Data(column)) : nullptr;
    });
}

// Without a connection the answer is -1, which cannot be mistaken for a length of 0.
TESSAROK_EXPORT DBINT dbdatlen(DBPROCESS* connection, int column) {
    return Guarded<DBINT>(-1, [&] {
        Connection* c = ConnectionOf(connection);
        return c ? c->DataLength(column) : -1;
    });
}

TESSAROK_EXPORT DBINT dbcount(DBPROCESS* connection) {
    return Guarded<DBINT>(-1, [&] {
        Connection* c = ConnectionOf(connection);
        return c ? c->Count() : -1;
    });
}

// A bad handle reports 0 columns, so a loop over the columns does nothing.
TESSAROK_EXPORT int dbnumcols(DBPROCESS* connection) {
    return Guarded(0, [&] {
        Connection* c = ConnectionOf(connection);
        return c ? c->ColumnCount() : 0;
    });
}

TESSAROK_EXPORT int dbcoltype(DBPROCESS* connection, int column) {
    return Guarded(-1, [&] {
        Connection* c = ConnectionOf(connection);
        return c ? c->ColumnType(column) : -1;
    });
}

// There is no size argument, so the buffer must have room for everything ReadPage writes. Only the
// buffer is tested for null here; the database name and page number are passed on as they come.
TESSAROK_EXPORT DBINT dbreadpage(DBPROCESS* connection, const char* database, DBINT page, BYTE* buffer) {
    return Guarded<DBINT>(-1, [&] {
        Connection* c = ConnectionOf(connection);
        return c && buffer ? c->ReadPage(database, page, buffer) : -1;
    });
}

TESSAROK_EXPORT DBINT dbconvert(DBPROCESS* connection, int sourceType, const BYTE* source, DBINT sourceLength,
                                int targetType, BYTE* target, DBINT targetLength) {
    return Guarded<DBINT>(-1, [&] {
        std::optional<Precision> precision;
        // The client must store precision and scale in the target's first two bytes before the
        // call, and they are read before the conversion overwrites them. With target type 63 and
        // bytes 10 and 2, the result is numeric(10,2). On Sybase the precision stays empty and
        // Convert picks its default.
        if (kMicrosoft && IsNumericType(targetType)) {
            if (!target) return -1;
            precision = Precision{target[0], target[1]};
        }
        return Convert(connection, sourceType, source, sourceLength, targetType, target, targetLength, precision);
    });
}

#if !TESSAROK_MICROSOFT_FLAVOUR
TESSAROK_EXPORT DBINT dbconvert_ps(DBPROCESS* connection, int sourceType, const BYTE* source, DBINT sourceLength,
                                   int targetType, BYTE* target, DBINT targetLength, DBTYPEINFO* typeinfo) {
    return Guarded<DBINT>(-1, [&] {
        std::optional<Precision> precision;
        // A null typeinfo leaves the precision empty, which makes the call behave like dbconvert.
        if (typeinfo) precision = Precision{typeinfo->precision, typeinfo->scale};
        return Convert(connection, sourceType, source, sourceLength, targetType, target, targetLength, precision);
    });
}
#endif

TESSAROK_EXPORT DBBOOL dbwillconvert(int sourceType, int targetType) {
    return Guarded<DBBOOL>(0, [&] { return WillConvert(sourceType, targetType); });
}

// DateRecord is fixed when the flavour is built, and its type selects the matching CrackDate
// overload.
TESSAROK_EXPORT RETCODE dbdatecrack(DBPROCESS* connection, DateRecord* record, DBDATETIME* datetime) {
    return Guarded(FAIL, [&] { return CrackDate(connection, record, datetime); });
}
