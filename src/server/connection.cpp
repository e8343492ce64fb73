#include "server/connection.h"

#include "pages/byte_order.h"
#include "pages/dump_file.h"
#include "pages/log_file.h"
#include "pages/page.h"
#include "server/batch.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/handlers.h"
#include "shell/errors.h"
#include "shell/profile.h"
#include "shell/progress.h"
#include "shell/shared_block.h"
#include "shell/ui.h"

#include <cctype>

namespace {

constexpr int kLoginSeconds = 10;
constexpr int kQuerySeconds = 100;
constexpr int kDbVersion100 = 2;
constexpr std::size_t kVersionTextLength = 255;
constexpr std::size_t kNameLength = 30;

// Numbered errors of the connection.
constexpr int kErrMissingSyslogs = 10;
constexpr int kErrLoginFailed = 20;
constexpr int kErrFirstLogPage = 25;
constexpr int kErrObjects = 38;
constexpr int kErrUsers = 48;
constexpr int kErrDatabases = 50;
constexpr int kErrOutOfMemory = 53;

void RefuseDatabaseName(std::string_view name)
{
    ReportError("The database name %.*s cannot be used: a database name holds 1 to 30 letters, "
                "digits and the characters _ @ # $.",
                static_cast<int>(name.size()), name.data());
}

// The first log page decides the byte order of every page: objid (offset 12) read as a
// little-endian integer is 8 on a little-endian server.
bool FirstLogPageIsBigEndian(const cPage& page)
{
    const uint8_t* p = page.Buffer() + 12;
    const uint32_t objid = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return objid != static_cast<uint32_t>(kSyslogsObjectId);
}

}  // namespace

DBPROCESS* Connection() { return ServerConnection().connection; }
bool ServerIsMicrosoft() { return ServerConnection().serverIsMicrosoft; }
int NameAdjustment() { return ServerConnection().nameAdjustment; }

bool IsValidDatabaseName(std::string_view name)
{
    if (name.empty() || name.size() > kNameLength)
        return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (!(u < 0x80 && (std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$')))
            return false;
    }
    return true;
}

int NameAdjustmentFor(bool microsoftServer, int32_t version)
{
    if (microsoftServer)
        return version < 600 ? 1 : 0;
    return version < 1100 ? 3 : 0;
}

void ApplyVendorSetting()
{
    const std::string vendor = CurrentProfile().GetString(profile_key::kDbms, profile_key::kVendor, "");
    if (!vendor.empty() && vendor == "Microsoft")
        PreferMicrosoftLibrary();
}

int Connect()
{
    SetConnectionShutdown(Shutdown);
    cSharedBlock& block = SharedBlock();

    ApplyVendorSetting();
    const char* version = GetLibraryVersion();
    if (!version) {
        block.password.Wipe();
        // Why, before the login message: a slot that names no loadable file, or a
        // library without the client library's functions.
        if (!LibraryLoaded())
            ReportError("No client library can be loaded: %s\n", Binding().loadError.c_str());
        else
            ReportError("%s is not a client library: it lacks dbinit or dbversion.\n", Binding().libraryPath.c_str());
        RaiseError(kErrLoginFailed, 1);
        return 0;
    }
    block.clientLibraryVersion = version;

    dblib::dbsetversion(kDbVersion100);
    InstallHandlers();
    dblib::dbsetlogintime(kLoginSeconds);
    dblib::dbsettime(kQuerySeconds);

    LOGINREC* login = dblib::dblogin();
    if (!login) {
        block.password.Wipe();
        CurrentUi().MessageBox("Could not allocate Login Record", "System Error", MsgButtons::Ok, MsgIcon::Error);
        RaiseError(kErrOutOfMemory, 1);
        return 0;
    }
    dblib::dbsetlname(login, block.applicationName.c_str(), dblib::kLoginApplication);
    dblib::dbsetlname(login, block.loginName.c_str(), dblib::kLoginUser);
    dblib::dbsetlname(login, block.password.c_str(), dblib::kLoginPassword);
    DBPROCESS* connection = dblib::dbopen(login, block.server.c_str());
    // The password is needed for the login only: it does not stay in our memory, and
    // the login record that holds the library's copy goes as soon as dbopen is done.
    block.password.Wipe();
    dblib::dbloginfree(login);
    if (!connection) {
        RaiseError(kErrLoginFailed, 1);
        return 0;
    }
    ServerConnection().connection = connection;

    const std::string requested = block.database.str();
    bool selected = false;
    if (IsValidDatabaseName(requested))
        selected = dblib::dbuse(connection, requested.c_str()) == dblib::kSucceed;
    else if (!requested.empty())
        RefuseDatabaseName(requested);
    if (!selected) {
        block.database.Set("master");
        dblib::dbuse(connection, "master");
    }

    QueryServerInfo(connection);
    if (!QueryDatabaseSize(connection))
        return 0;
    ServerConnection().connecting = true;
    const int opened = OpenDatabase();
    ServerConnection().connecting = false;
    if (opened == 0)
        return 0;
    SetBigEndianPages(FirstLogPageIsBigEndian(CurrentPage()));
    return 1;
}

bool QueryServerInfo(DBPROCESS* connection)
{
    const char* const select = " select  db_name(), convert(char(19),getdate())";
    if (!RunBatch(connection, {"if exists ", " (select *", " from master.dbo.sysconfigures ",
                               " where comment = \"Upgrade version\")", select, ",",
                               " value from master.dbo.sysconfigures",
                               " where comment = \"Upgrade version\"", " else\n ", select, ",", " 600 "}))
        return false;
    // The first result belongs to the if test.
    if (dblib::dbresults(connection) != dblib::kSucceed)
        return true;
    cSharedBlock& block = SharedBlock();
    for (dblib::RETCODE r; (r = dblib::dbresults(connection)) != dblib::kNoMoreResults;) {
        if (r != dblib::kSucceed)
            break;  // a failing library would otherwise keep this loop going
        if (dblib::dbrows(connection) != dblib::kSucceed)
            continue;
        for (int row; (row = dblib::dbnextrow(connection)) != dblib::kNoMoreRows && row != dblib::kFail;) {
            block.database.SetCut(ColumnText(connection, 1, kNameLength));
            block.serverTime.SetCut(ColumnText(connection, 2, decltype(block.serverTime)::kMax));
            block.serverVersion = ColumnInt4(connection, 3);
        }
    }
    return true;
}

bool QueryDatabaseSize(DBPROCESS* connection)
{
    cDatabaseDescriptor& descriptor = DatabaseDescriptor();
    descriptor.name.SetCut(SharedBlock().database.view());
    // The name goes into the batch between double quotes: only a name that cannot end
    // the quoted text or change the batch is sent.
    if (!IsValidDatabaseName(descriptor.name.view())) {
        RefuseDatabaseName(descriptor.name.view());
        return false;
    }
    dblib::dbcmd(connection, " ");
    dblib::dbcmd(connection, "select sum(size) ");
    dblib::dbcmd(connection, "\tfrom master.dbo.sysusages ");
    FormatCommand(connection, "\twhere dbid = db_id(\"%s\") ", descriptor.name.c_str());
    dblib::dbcmd(connection, " ");
    if (dblib::dbsqlexec(connection) == dblib::kFail)
        return false;
    if (dblib::dbresults(connection) == dblib::kSucceed && dblib::dbrows(connection) == dblib::kSucceed) {
        while (NextRow(connection))
            descriptor.pages = descriptor.databasePages = ColumnInt4(connection, 1);
    }
    return true;
}

std::string QueryServerVendor(DBPROCESS* connection)
{
    std::string text;
    if (!RunBatch(connection, {"select @@version"}) || dblib::dbresults(connection) != dblib::kSucceed ||
        dblib::dbrows(connection) != dblib::kSucceed)
        return text;
    int row = dblib::dbnextrow(connection);
    if (row == dblib::kNoMoreRows || row == dblib::kFail)
        return text;
    text = ColumnText(connection, 1, kVersionTextLength);
    while ((row = dblib::dbnextrow(connection)) != dblib::kNoMoreRows && row != dblib::kFail) {
    }
    return text;
}

int OpenDatabase()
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
        return 0;
    }
    if (DatabaseList().empty() && LoadDatabases(connection, DatabaseList()) <= 0) {
        RaiseError(kErrDatabases, 1, block.server.c_str());
        return 0;
    }
    if (LoadUsers(connection, Susers()) <= 0) {
        RaiseError(kErrUsers, 1, block.database.c_str());
        return 0;
    }
    if (version >= 1100)
        LoadPartitions(connection, Partitions());  // a failure here is of no consequence

    const cDbObject* log = DbObjects().FindByName("syslogs");
    if (!log) {
        RaiseError(kErrMissingSyslogs, 1, "\nMissing syslogs");
        return 0;
    }
    block.currentPage = log->firstPage;
    DbObjects().cursor = 0;

    const int read = page.ReadPage(connection, block.database.c_str(), block.currentPage);
    if (read == 0) {
        RaiseError(kErrFirstLogPage, 1);
        return 0;
    }
    LogFile().firstPageOffset = FirstPageOffsetForVersion(version);

    if (read == 1 && Preferences().startAtEnd) {
        cProgressDialog progress(kBusyLastPage, "", "Searching for end of syslogs");
        if (const WalkToEndFunction& walk = WalkToEndHook(); walk && !server.connecting)
            walk(connection, block.database.c_str());
        progress.Close();
    }
    return read;
}

int ChangeDatabase(const char* name)
{
    DBPROCESS* connection = Connection();
    if (!connection || !name || !*name)
        return 0;
    if (!IsValidDatabaseName(name)) {
        RefuseDatabaseName(name);
        return 0;
    }
    if (dblib::dbuse(connection, name) != dblib::kSucceed)
        return 0;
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

void Shutdown()
{
    if (!ServerConnection().connection)
        return;
    dblib::dbexit();
    ServerConnection().connection = nullptr;
}
