// The one server connection: login, the server's vendor and version, opening and
// changing the current database, and the release of the client library at the end.
#pragma once

#include "server/dblib_fwd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The program-wide connection state.
struct ConnectionState {
    DBPROCESS* connection = nullptr;  // null: no server connected (file access only)
    bool serverIsMicrosoft = false;   // the server's version text holds "icrosoft"
    int nameAdjustment = 0;           // 0, 1 or 3: bytes of a transaction name's length rule
    std::string serverVersionText;    // @@version, at most 255 characters
    bool connecting = false;          // inside Connect: the byte order is not known yet
};
ConnectionState& ServerConnection();

// The connection, or null when no server is connected.
DBPROCESS* Connection();
bool ServerIsMicrosoft();
int NameAdjustment();

// The walk to the end of the log chain that OpenDatabase runs when "Start at End of the
// log" is on: (connection, database) -> 1, 0 or 3. Empty until the main frame's document
// exists (at start-up the shell walks by itself); whoever creates the document installs it.
// It never runs inside Connect, where the byte order of the pages is not yet known.
using WalkToEndFunction = std::function<int(DBPROCESS*, const char*)>;
void SetWalkToEndHook(WalkToEndFunction walk);
const WalkToEndFunction& WalkToEndHook();

// "DBMS"/"Vendor" exactly "Microsoft": the Microsoft library is tried first.
void ApplyVendorSetting();

// Connects to the server of the shared block with its login name and password and
// opens its database (master when that one cannot be selected). 1 connected and
// positioned on the first log page, 0 failed. Failures to load the library, to log in
// and to read the catalog or the first log page are fatal (numbered errors 20, 53, 38,
// 50, 48, 10, 25). The password is wiped from the shared block once it has been given
// to the library.
int Connect();

// The server's database name, time and "Upgrade version" (600 when the server has no
// such row) into the shared block. False when the batch cannot be executed.
bool QueryServerInfo(DBPROCESS* connection);
// The database's size in pages into the database descriptor. False when the batch
// cannot be executed or the name is not one a server could hold.
bool QueryDatabaseSize(DBPROCESS* connection);
// The server's @@version text; empty when the query fails.
std::string QueryServerVendor(DBPROCESS* connection);

// Opens the current database: vendor, name adjustment, catalog, first log page.
// The result of reading that page (1 read, 3 cancelled).
int OpenDatabase();
// Selects another database. 0 when the server refuses it (nothing changes), else the
// result of OpenDatabase, after the database descriptor has taken the new database's
// name and size. An open log dump file is closed first (it belongs to the
// database it was opened for), with the message below.
int ChangeDatabase(const char* name);
inline constexpr const char kDumpClosedOnChangeDatabase[] =
    "The log dump file has been closed: it holds the log of the database that was current "
    "when it was opened.\nThe log is now read from the server.";

// The end of the program: when a connection exists, dbexit (Microsoft library only)
// and the library is unloaded.
void Shutdown();

// True when the text could be a database name on the server: 1 to 30 letters, digits
// and the characters _ @ # $. Names that fail go into no batch.
bool IsValidDatabaseName(std::string_view name);

// The name adjustment for a vendor and version: Microsoft 1 below 600, else 0;
// Sybase 3 below 1100, else 0.
int NameAdjustmentFor(bool microsoftServer, int32_t version);
