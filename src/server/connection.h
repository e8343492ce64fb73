// The one server connection: login, the queries of the server's vendor, version and
// database size, and the release of the client library at the end.
#pragma once

#include "server/dblib_fwd.h"

#include <cstdint>
#include <string>
#include <string_view>

// The program-wide connection state.
struct ConnectionState {
    DBPROCESS* connection = nullptr;  // null: no server connected (file access only)
    bool serverIsMicrosoft = false;   // the server's version text holds "icrosoft"
    int nameAdjustment = 0;           // 0, 1 or 3: bytes of a transaction name's length rule
    std::string serverVersionText;    // @@version, at most 255 characters
    bool connecting = false;          // inside Connect: the byte order is not known yet
    // A login the server refuses (unknown server, wrong login or password) ends the
    // program with numbered error 20; the windowed program clears this to ask again.
    bool loginFailureEnds = true;
    bool loginRefused = false;        // the last Login failed there (loginFailureEnds off)
};
ConnectionState& ServerConnection();

// The connection, or null when no server is connected.
DBPROCESS* Connection();
bool ServerIsMicrosoft();
int NameAdjustment();

// "DBMS"/"Vendor" exactly "Microsoft": the Microsoft library is tried first.
void ApplyVendorSetting();

// Loads the client library and logs in to the server of the shared block with its login
// name and password, then selects its database (master when that one cannot be
// selected) and fetches the server's information and the database's size. 1 logged in,
// 0 failed. Failures to load the library and to log in are fatal (numbered errors 20,
// 53); a login that the server refuses is not when loginFailureEnds is off (loginRefused
// says so, and no message but the library's own was shown). The password is wiped from the shared block once it has been given to the
// library. Opening the database on its first log page is the program's next step
// (Connect).
int Login();

// The server's database name, time and "Upgrade version" (600 when the server has no
// such row) into the shared block. False when the batch cannot be executed.
bool QueryServerInfo(DBPROCESS* connection);
// The database's size in pages into the database descriptor. False when the batch
// cannot be executed or the name is not one a server could hold.
bool QueryDatabaseSize(DBPROCESS* connection);
// The server's @@version text; empty when the query fails.
std::string QueryServerVendor(DBPROCESS* connection);

// The end of the program: when a connection exists, dbexit (Microsoft library only)
// and the library is unloaded.
void Shutdown();

// "The database name %s cannot be used: ..." for a name IsValidDatabaseName refuses.
void RefuseDatabaseName(std::string_view name);

// The name adjustment for a vendor and version: Microsoft 1 below 600, else 0;
// Sybase 3 below 1100, else 0.
int NameAdjustmentFor(bool microsoftServer, int32_t version);

// True when the text could be a database name on the server: 1 to 30 letters, digits
// and the characters _ @ # $. Names that fail go into no batch.
bool IsValidDatabaseName(std::string_view name);
