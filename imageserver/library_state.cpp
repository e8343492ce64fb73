// The process-wide state of the library.
#include "library_state.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace imageserver {

namespace {

// One mutex guards both handlers and both lists. The handles are heap objects behind unique_ptr,
// so the addresses given to clients stay the same when a vector grows.
struct State {
    std::mutex mutex;
    EHANDLEFUNC errorHandler = nullptr;
    MHANDLEFUNC messageHandler = nullptr;
    std::vector<std::unique_ptr<tds_dblib_loginrec>> logins;
    std::vector<std::unique_ptr<tds_dblib_dbprocess>> connections;
};

// Built on first use, and only once even if several threads arrive together.
State& Global() {
    static State state;
    return state;
}

// Compares addresses and never reads through the handle, so it can test a pointer that was already
// freed. The caller must hold the mutex.
template <typename T>
auto FindHandle(std::vector<std::unique_ptr<T>>& handles, const T* handle) {
    return std::find_if(handles.begin(), handles.end(), [handle](const auto& owned) { return owned.get() == handle; });
}

}  // namespace

EHANDLEFUNC InstallErrorHandler(EHANDLEFUNC handler) {
    std::lock_guard lock(Global().mutex);
    return std::exchange(Global().errorHandler, handler);
}

MHANDLEFUNC InstallMessageHandler(MHANDLEFUNC handler) {
    std::lock_guard lock(Global().mutex);
    return std::exchange(Global().messageHandler, handler);
}

void ReportLibraryError(DBPROCESS* connection, int severity, int error, int osError, const char* text,
                        const char* osText) {
    EHANDLEFUNC handler;
    {
        // Only the copy of the pointer is made under the lock. The handler may call back into the
        // library, for example dberrhandle, and would deadlock if the mutex, which is not
        // recursive, were still held.
        std::lock_guard lock(Global().mutex);
        handler = Global().errorHandler;
    }
    if (!handler) return;
    // The handler takes writable char pointers, so it gets copies that last only for the call.
    std::string libraryText(text), systemText(osText);
    handler(connection, severity, error, osError, libraryText.data(), systemText.data());
}

// Follows the same locking pattern as ReportLibraryError. The procedure name is passed empty and
// the line as 1 for each message.
void ReportServerMessage(DBPROCESS* connection, const ServerMessage& message) {
    MHANDLEFUNC handler;
    {
        std::lock_guard lock(Global().mutex);
        handler = Global().messageHandler;
    }
    if (!handler) return;
    std::string text(message.text);
    std::string server(connection ? connection->serverName : "");
    std::string procedure;
    handler(connection, message.number, message.state, message.severity, text.data(), server.data(),
            procedure.data(), 1);
}

LOGINREC* NewLogin() {
    std::lock_guard lock(Global().mutex);
    Global().logins.push_back(std::make_unique<tds_dblib_loginrec>());
    return Global().logins.back().get();
}

// A null or unknown pointer is not found and changes nothing, so freeing a record twice has no
// effect.
void FreeLogin(LOGINREC* login) {
    std::lock_guard lock(Global().mutex);
    auto found = FindHandle(Global().logins, login);
    if (found != Global().logins.end()) Global().logins.erase(found);
}

bool IsLogin(const LOGINREC* login) {
    std::lock_guard lock(Global().mutex);
    return login && FindHandle(Global().logins, login) != Global().logins.end();
}

DBPROCESS* AdoptConnection(std::unique_ptr<Connection> connection, const std::string& serverName) {
    auto handle = std::make_unique<tds_dblib_dbprocess>();
    handle->connection = std::move(connection);
    handle->serverName = serverName;
    DBPROCESS* raw = handle.get();
    // The sink captures the handle's address, which stays valid because moving the unique_ptr
    // below does not move the object. It is set before the handle enters the list, so no other
    // call can find a connection without a sink.
    raw->connection->SetMessageSink([raw](const ServerMessage& message) { ReportServerMessage(raw, message); });
    std::lock_guard lock(Global().mutex);
    Global().connections.push_back(std::move(handle));
    return raw;
}

void CloseConnection(DBPROCESS* connection) {
    // Declared outside the locked block so that the Connection is destroyed after the mutex is
    // released. Teardown then neither holds up other threads nor deadlocks if it comes back into
    // this state.
    std::unique_ptr<tds_dblib_dbprocess> closing;
    {
        std::lock_guard lock(Global().mutex);
        auto found = FindHandle(Global().connections, connection);
        if (found == Global().connections.end()) return;
        closing = std::move(*found);
        Global().connections.erase(found);
    }
}

// The lock covers only the lookup. The returned pointer is valid until the handle is closed, so a
// client must not close a connection while another thread is using it.
Connection* ConnectionOf(DBPROCESS* connection) {
    std::lock_guard lock(Global().mutex);
    if (!connection || FindHandle(Global().connections, connection) == Global().connections.end()) return nullptr;
    return connection->connection.get();
}

// Empties the lists under the lock, then destroys their contents when the locals go out of scope,
// outside it. The installed handlers stay in place.
void ReleaseEverything() {
    std::vector<std::unique_ptr<tds_dblib_dbprocess>> connections;
    std::vector<std::unique_ptr<tds_dblib_loginrec>> logins;
    {
        std::lock_guard lock(Global().mutex);
        connections.swap(Global().connections);
        logins.swap(Global().logins);
    }
}

}  // namespace imageserver
