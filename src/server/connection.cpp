/*
 * Logs in to a database server through a DB-Library client loaded at run time and reads back what
 * the rest of the program needs to know about it. Login drives the sequence: vendor preference,
 * library, handlers, login record, dbopen, choice of database, then QueryServerInfo and
 * QueryDatabaseSize. The steps communicate through shared state: the shared block supplies the
 * login data and receives the server's answers, and ServerConnection holds the open connection
 * until Shutdown clears it.
 */
#include "server/connection.h"

#include "server/batch.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/handlers.h"
#include "base/errors.h"
#include "base/profile.h"
#include "base/shared_block.h"
#include "base/ui.h"

#include <cctype>

namespace {

constexpr int kLoginSeconds = 10;
constexpr int kQuerySeconds = 100;
constexpr int kDbVersion100 = 2;
constexpr std::size_t kVersionTextLength = 255;
constexpr std::size_t kNameLength = 30;

// Numbered errors of the login.
constexpr int kErrLoginFailed = 20;
constexpr int kErrOutOfMemory = 53;

}  // namespace

void RefuseDatabaseName(std::string_view name)
{
    // A string_view need not end in a NUL byte, so the length goes along as the precision, which
    // printf formats expect as an int.
    ReportError("The database name %.*s cannot be used: a database name holds 1 to 30 letters, "
                "digits and the characters _ @ # $.",
                static_cast<int>(name.size()), name.data());
}

DBPROCESS* Connection() { return ServerConnection().connection; }
bool ServerIsMicrosoft() { return ServerConnection().serverIsMicrosoft; }
int NameAdjustment() { return ServerConnection().nameAdjustment; }

bool IsValidDatabaseName(std::string_view name)
{
    if (name.empty() || name.size() > kNameLength)
        return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The cast to unsigned char keeps isalnum defined for bytes above 0x7f, and the test below
        // 0x80 keeps out letters that only the current locale knows.
        if (!(u < 0x80 && (std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$')))
            return false;
    }
    return true;
}

void ApplyVendorSetting()
{
    const std::string vendor = CurrentProfile().GetString(profile_key::kDbms, profile_key::kVendor, "");
    if (!vendor.empty() && vendor == "Microsoft")
        PreferMicrosoftLibrary();
}

int NameAdjustmentFor(bool microsoftServer, int32_t version)
{
    // Versions are compared at the boundary: Microsoft 599 gives 1 and 600 gives 0, other servers
    // 1099 gives 3 and 1100 gives 0. The fallback 600 of QueryServerInfo therefore yields 0 for
    // Microsoft but 3 otherwise.
    if (microsoftServer)
        return version < 600 ? 1 : 0;
    return version < 1100 ? 3 : 0;
}

int Login()
{
    SetConnectionShutdown(Shutdown);
    cSharedBlock& block = SharedBlock();

    // The preference must be set before GetLibraryVersion, the first call here that needs the
    // library.
    ApplyVendorSetting();
    const char* version = GetLibraryVersion();
    if (!version) {
        // Each early exit wipes the password before it raises its error, because a fatal error
        // need not return here.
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

    // The version level and both time limits are set before the login record is made, so that they
    // apply to the dbopen below: 10 seconds to log in, 100 for a query.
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
    // Written on success too, so a second attempt clears the refusal of the first.
    ServerConnection().loginRefused = !connection;
    if (!connection) {
        if (ServerConnection().loginFailureEnds)
            RaiseError(kErrLoginFailed, 1);
        return 0;
    }
    // Stored before the queries run, so Shutdown can release the connection even when one of them
    // fails and Login returns 0.
    ServerConnection().connection = connection;

    const std::string requested = block.database.str();
    bool selected = false;
    // Three cases: a valid name is tried with dbuse, an invalid one is reported, and an empty one
    // goes to master without a message.
    if (IsValidDatabaseName(requested))
        selected = dblib::dbuse(connection, requested.c_str()) == dblib::kSucceed;
    else if (!requested.empty())
        RefuseDatabaseName(requested);
    if (!selected) {
        block.database.Set("master");
        dblib::dbuse(connection, "master");
    }

    // Must run before QueryDatabaseSize: it replaces the block's database name with the server's
    // own db_name(), and that name is the one whose size is asked. Its failure is tolerated, and
    // the name chosen above then stays.
    QueryServerInfo(connection);
    return QueryDatabaseSize(connection) ? 1 : 0;
}

bool QueryServerInfo(DBPROCESS* connection)
{
    // Both branches of the batch share this text, so columns 1 to 3 mean the same whether the
    // version comes from the table or is the constant 600.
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
        // Rows are read to the end, as DB-Library wants results consumed before the next batch; if
        // several rows came, the last would win.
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
    // dbcmd appends its pieces without any separator, so the blanks and tabs inside them keep the
    // words apart.
    dblib::dbcmd(connection, " ");
    dblib::dbcmd(connection, "select sum(size) ");
    dblib::dbcmd(connection, "\tfrom master.dbo.sysusages ");
    FormatCommand(connection, "\twhere dbid = db_id(\"%s\") ", descriptor.name.c_str());
    dblib::dbcmd(connection, " ");
    if (dblib::dbsqlexec(connection) == dblib::kFail)
        return false;
    if (dblib::dbresults(connection) == dblib::kSucceed && dblib::dbrows(connection) == dblib::kSucceed) {
        // An aggregate without grouping gives one row, the total over all of the database's
        // entries in sysusages; the loop still reads until the rows end.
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
    // Copied into a string before the next dbnextrow, which may reuse the library's row buffer.
    text = ColumnText(connection, 1, kVersionTextLength);
    while ((row = dblib::dbnextrow(connection)) != dblib::kNoMoreRows && row != dblib::kFail) {
    }
    return text;
}

void Shutdown()
{
    // Clearing the pointer afterwards makes a repeated call do nothing. No dbclose is needed,
    // since dbexit closes every open connection.
    if (!ServerConnection().connection)
        return;
    dblib::dbexit();
    ServerConnection().connection = nullptr;
}
