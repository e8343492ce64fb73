// What the library holds for the whole process, as every DB-Library does: the installed
// error and message handlers, and the login records and connections it handed out
// (dbloginfree, dbclose and dbexit release them; whatever is left goes at unload).
#pragma once

#include "dblib_types.h"

#include "connection.h"
#include "login.h"

#include <memory>
#include <string>

// The handles as the C interface sees them.
struct tds_dblib_loginrec {
    imageserver::LoginRecord record;
};

struct tds_dblib_dbprocess {
    std::unique_ptr<imageserver::Connection> connection;
    std::string serverName;
};

namespace imageserver {

EHANDLEFUNC InstallErrorHandler(EHANDLEFUNC handler);
MHANDLEFUNC InstallMessageHandler(MHANDLEFUNC handler);

// Calls the installed error handler (its answer is not acted on: the failing call fails).
void ReportLibraryError(DBPROCESS* connection, int severity, int error, int osError, const char* text,
                        const char* osText);
// Calls the installed message handler for a server message on a connection.
void ReportServerMessage(DBPROCESS* connection, const ServerMessage& message);

LOGINREC* NewLogin();
void FreeLogin(LOGINREC* login);
bool IsLogin(const LOGINREC* login);

DBPROCESS* AdoptConnection(std::unique_ptr<Connection> connection, const std::string& serverName);
void CloseConnection(DBPROCESS* connection);
// The connection behind a handle this library handed out, or null.
Connection* ConnectionOf(DBPROCESS* connection);

// dbexit: closes every connection and frees every login record.
void ReleaseEverything();

}  // namespace imageserver
