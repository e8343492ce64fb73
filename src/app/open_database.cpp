#include "app/open_database.h"

#include "app/app_state.h"
#include "base/errors.h"
#include "base/progress.h"
#include "base/shared_block.h"
#include "base/ui.h"
#include "pages/byte_order.h"
#include "pages/dump_file.h"
#include "pages/log_file.h"
#include "pages/navigation.h"
#include "pages/page.h"
#include "pages/server_dialect.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"

namespace {

// Numbered errors of opening a database.
constexpr int kErrMissingSyslogs = 10;
constexpr int kErrFirstLogPage = 25;
constexpr int kErrObjects = 38;
constexpr int kErrUsers = 48;
constexpr int kErrDatabases = 50;

// The first log page decides the byte order of every page: its objid read as a
// little-endian integer is 8 on a little-endian server.
bool FirstLogPageIsBigEndian(const cPage& page)
{
    return page.objid(false) != kSyslogsObjectId;
}

}  // namespace

int Connect()
{
    if (Login() != 1)
        return 0;
    ServerConnection().connecting = true;
    const Result opened = OpenDatabase();
    ServerConnection().connecting = false;
    if (opened == kFailed)
        return 0;
    SetBigEndianPages(FirstLogPageIsBigEndian(CurrentPage()));
    return 1;
}

void EnableWalkToEndOnOpen(bool on)
{
    AppState().walkToEndOnOpen = on;
}

Result OpenDatabase()
{
    cPage& page = CurrentPage();
    page.sparePage1 = -1;
    page.sparePage2 = -1;

    ConnectionState& server = ServerConnection();
    DBPROCESS* connection = server.connection;
    cSharedBlock& block = SharedBlock();
    server.serverVersionText = QueryServerVendor(connection);
    server.serverIsMicrosoft = server.serverVersionText.find("icrosoft") != std::string::npos;
    const int32_t version = block.serverVersion;
    server.nameAdjustment = NameAdjustmentFor(server.serverIsMicrosoft, version);

    DbObjects().Add(AllocationPageEntry());
    if (LoadObjects(connection, DbObjects()) <= 0) {
        RaiseError(kErrObjects, 1, block.database.c_str());
        return kFailed;
    }
    if (DatabaseList().empty() && LoadDatabases(connection, DatabaseList()) <= 0) {
        RaiseError(kErrDatabases, 1, block.server.c_str());
        return kFailed;
    }
    if (LoadUsers(connection, Susers()) <= 0) {
        RaiseError(kErrUsers, 1, block.database.c_str());
        return kFailed;
    }
    if (version >= 1100)
        LoadPartitions(connection, Partitions());  // a failure here is of no consequence

    const cDbObject* log = DbObjects().FindByName("syslogs");
    if (!log) {
        RaiseError(kErrMissingSyslogs, 1, "\nMissing syslogs");
        return kFailed;
    }
    block.currentPage = log->firstPage;
    DbObjects().cursor = 0;

    const Result read = page.ReadPage(connection, block.database.c_str(), block.currentPage);
    if (read == kFailed) {
        RaiseError(kErrFirstLogPage, 1);
        return kFailed;
    }
    LogFile().firstPageOffset = FirstPageOffsetForVersion(version);

    if (read == kDone && Preferences().startAtEnd) {
        cProgressDialog progress(kBusyLastPage, "", "Searching for end of syslogs");
        if (AppState().walkToEndOnOpen && !server.connecting)
            WalkToEnd(connection, block.database.c_str());
        progress.Close();
    }
    return read;
}

Result ChangeDatabase(const char* name)
{
    DBPROCESS* connection = Connection();
    if (!connection || !name || !*name)
        return kFailed;
    if (!IsValidDatabaseName(name)) {
        RefuseDatabaseName(name);
        return kFailed;
    }
    if (dblib::dbuse(connection, name) != dblib::kSucceed)
        return kFailed;
    // An open dump holds the log of the database it was opened for: reading it as the
    // new database's log would report another database's transactions.
    if (LeaveLogFileMode())
        CurrentUi().MessageBox(kDumpClosedOnChangeDatabase, "", MsgButtons::Ok, MsgIcon::Information);
    SharedBlock().database.Set(name);
    DbObjects().Clear();
    Susers().Clear();
    // The partitions of the database left behind would otherwise answer for objects of
    // the new one that have the same ids.
    Partitions().Clear();
    // The descriptor describes the database now current: its name and its size, which
    // tells a page number of the database from one beyond its end. 0 (not known) when
    // the size cannot be read.
    DatabaseDescriptor().pages = DatabaseDescriptor().databasePages = 0;
    QueryDatabaseSize(connection);
    return OpenDatabase();
}

