// Loading and driving the image server libraries in tests.
#include "unit/imageserver/image_server_library.h"

#include "support/test_paths.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace imageserver_test {

namespace {

// Returning INT_CANCEL makes the failing DB-Library call return its failure to the caller instead
// of ending the process, so a test can look at both the result and the record. A null text is
// stored as "(null)", since a std::string must not be built from a null pointer.
int CaptureError(DBPROCESS* connection, int severity, int error, int osError, char* text, char*) {
    ErrorCalls().push_back({connection, severity, error, osError, text ? text : "(null)"});
    return INT_CANCEL;
}

// The unnamed parameters are dropped. Null text or server is stored as "(null)", as for errors.
int CaptureMessage(DBPROCESS* connection, DBINT number, int, int severity, char* text, char* server, char*, int) {
    MessageCalls().push_back({connection, number, severity, text ? text : "(null)", server ? server : "(null)"});
    return 0;
}

}  // namespace

const char* FlavourName(Flavour flavour) { return flavour == Flavour::Sybase ? "Sybase" : "Microsoft"; }

// One list serves both flavours and every connection, because the same handler is installed in
// each library. Entries pile up until ClearHandlerCalls, so a test that counts them has to clear
// first. The static is built on first use and outlives the tests.
std::vector<ErrorCall>& ErrorCalls() {
    static std::vector<ErrorCall> calls;
    return calls;
}

std::vector<MessageCall>& MessageCalls() {
    static std::vector<MessageCall> calls;
    return calls;
}

void ClearHandlerCalls() {
    ErrorCalls().clear();
    MessageCalls().clear();
}

// Copies the bytes as they lie in memory, so the result can be compared directly with a cell from
// Run. On a little-endian host 1 becomes 01 00 00 00.
Bytes Int4(int32_t value) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

Bytes Int2(int16_t value) {
    Bytes bytes(2);
    std::memcpy(bytes.data(), &value, 2);
    return bytes;
}

// The braces matter: they make one byte holding the value, where parentheses would make that many
// zero bytes.
Bytes Int1(uint8_t value) { return Bytes{value}; }

// No terminating zero is added: "ab" gives 2 bytes, as a cell is cut by dbdatlen.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::filesystem::path ImageServerLibrary::BuiltFile(Flavour flavour) {
    return std::filesystem::path(LibDir()) / (flavour == Flavour::Sybase ? "libtessarok-sybdb.so" : "libtessarok-ntwdb.so");
}

// RTLD_LOCAL keeps the two flavours apart, since they export many of the same names and may be
// loaded together. RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test.
// The handlers go in before any connection is opened, so login errors are captured too. A failed
// load or a missing export throws.
ImageServerLibrary::ImageServerLibrary(Flavour flavour, const std::filesystem::path& file) : flavour_(flavour) {
    std::filesystem::path path = file.empty() ? BuiltFile(flavour) : file;
    // Never closed: a library stays loaded for the rest of the test process.
    handle_ = dlopen(path.c_str(), RTLD_LOCAL | RTLD_NOW);
    if (!handle_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    Function<EHANDLEFUNC (*)(EHANDLEFUNC)>("dberrhandle")(CaptureError);
    Function<MHANDLEFUNC (*)(MHANDLEFUNC)>("dbmsghandle")(CaptureMessage);
}

void* ImageServerLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

// The results of dbsetlname are ignored on purpose of the callers' tests: a value it refuses is
// simply not set, and the login goes on without it. The login record is needed only for dbopen and
// is freed whether or not that succeeds. A failed login comes back as null.
DBPROCESS* ImageServerLibrary::Connect(const std::string& server, const std::string& user,
                                       const std::string& password) const {
    LOGINREC* login = Function<LOGINREC* (*)()>("dblogin")();
    auto setName = Function<RETCODE (*)(LOGINREC*, const char*, int)>("dbsetlname");
    setName(login, user.c_str(), 2);
    setName(login, password.c_str(), 3);
    DBPROCESS* connection = Function<DBPROCESS* (*)(LOGINREC*, const char*)>("dbopen")(login, server.c_str());
    Function<void (*)(LOGINREC*)>(flavour_ == Flavour::Sybase ? "dbloginfree" : "dbfreelogin")(login);
    return connection;
}

// An empty optional means that dbsqlexec refused the batch. Other unexpected answers throw, so a
// test cannot mistake them for an ordinary failure.
std::optional<std::vector<Result>> ImageServerLibrary::Run(DBPROCESS* connection,
                                                          const std::vector<std::string>& pieces) const {
    auto cmd = Function<RETCODE (*)(DBPROCESS*, const char*)>("dbcmd");
    auto sqlexec = Function<RETCODE (*)(DBPROCESS*)>("dbsqlexec");
    auto results = Function<RETCODE (*)(DBPROCESS*)>("dbresults");
    auto rows = Function<RETCODE (*)(DBPROCESS*)>("dbrows");
    auto nextrow = Function<STATUS (*)(DBPROCESS*)>("dbnextrow");
    auto numcols = Function<int (*)(DBPROCESS*)>("dbnumcols");
    auto coltype = Function<int (*)(DBPROCESS*, int)>("dbcoltype");
    auto data = Function<BYTE* (*)(DBPROCESS*, int)>("dbdata");
    auto datlen = Function<DBINT (*)(DBPROCESS*, int)>("dbdatlen");
    auto count = Function<DBINT (*)(DBPROCESS*)>("dbcount");

    // dbcmd appends to the command buffer and adds nothing between pieces, so a statement may be
    // split anywhere, even inside a word.
    for (const std::string& piece : pieces)
        if (cmd(connection, piece.c_str()) != kSucceed) throw std::runtime_error("dbcmd failed");
    if (sqlexec(connection) != kSucceed) return std::nullopt;
    std::vector<Result> all;
    // Bounded, so that a library that never says 2 fails the test instead of hanging it.
    for (int guard = 0; guard < 100; ++guard) {
        RETCODE rc = results(connection);
        // The call that ends the batch uses up a turn of the loop too, so at most 99 results fit
        // within the 100 turns.
        if (rc == NO_MORE_RESULTS) return all;
        if (rc != kSucceed) throw std::runtime_error("dbresults gave " + std::to_string(rc));
        Result result;
        result.rowsFlag = rows(connection);
        int columns = numcols(connection);
        // DB-Library numbers columns from 1, hence the bounds here and in the row loop.
        for (int c = 1; c <= columns; ++c) result.types.push_back(coltype(connection, c));
        for (int r = 0; r < 100000 && nextrow(connection) != NO_MORE_ROWS; ++r) {
            std::vector<Cell> row;
            for (int c = 1; c <= columns; ++c) {
                DBINT length = datlen(connection, c);
                BYTE* value = data(connection, c);
                if (length < 0) throw std::runtime_error("dbdatlen negative on a fetched row");
                // Length 0 is taken as NULL, and the data pointer must agree by being null as
                // well.
                if (length == 0) {
                    if (value) throw std::runtime_error("dbdata not null for a NULL value");
                    row.push_back(std::nullopt);
                } else {
                    // The bytes are copied because dbdata points into the library's own row
                    // storage, which the next dbnextrow may reuse.
                    row.push_back(Bytes(value, value + length));
                }
            }
            result.rows.push_back(std::move(row));
        }
        // Read after the fetch loop, since dbcount is final only once the rows have been fetched.
        result.count = count(connection);
        all.push_back(std::move(result));
    }
    throw std::runtime_error("dbresults never gave 2");
}

int ImageServerLibrary::Use(DBPROCESS* connection, const std::string& database) const {
    return Function<RETCODE (*)(DBPROCESS*, const char*)>("dbuse")(connection, database.c_str());
}

// The cast is there for the C signature, which takes a char*. A null database is passed on as it
// is. The buffer must have room for a page of 2048 bytes, and a negative result means failure.
int ImageServerLibrary::ReadPage(DBPROCESS* connection, const char* database, int page, uint8_t* buffer) const {
    return Function<DBINT (*)(DBPROCESS*, char*, DBINT, BYTE*)>("dbreadpage")(connection, const_cast<char*>(database),
                                                                            page, buffer);
}

}  // namespace imageserver_test
