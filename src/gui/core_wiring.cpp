/*
 * Fills the table through which the windowed program reaches the core, without running any of the
 * operations while it does so. Functions whose signature fits an entry are assigned directly; the
 * others are wrapped in lambdas that adapt an argument or the result. The connection and the
 * shared block are looked up when a hook is called, so the table can be made before there is a
 * connection.
 */
#include "gui/core_wiring.h"

#include "app/commands.h"
#include "app/display_page.h"
#include "app/log_file_commands.h"
#include "app/log_statistics_pass.h"
#include "app/open_database.h"
#include "app/page_commands.h"
#include "base/shared_block.h"
#include "pages/hex_dump.h"
#include "pages/navigation.h"
#include "server/connection.h"

StartupHooks MakeStartupHooks()
{
    StartupHooks hooks;
    hooks.connect = [] {
        // A login that the server refuses asks again instead of ending the program.
        ServerConnection().loginFailureEnds = false;
        // Only 1 counts as connected. The refusal flag is read after the attempt and tells a
        // refused login from other failures.
        if (Connect() == 1)
            return ConnectResult::Connected;
        return ServerConnection().loginRefused ? ConnectResult::LoginRefused : ConnectResult::Failed;
    };
    // The database name is read at the time of the call, so a change made after the table was
    // filled is seen.
    hooks.walkToEnd = [] { WalkToEnd(Connection(), SharedBlock().database.c_str()); };
    hooks.installAfterFrame = [] { EnableWalkToEndOnOpen(); };
    hooks.core.displayPage = [](int read) { DisplayPage(read); };
    hooks.core.firstPage = OnFirstPage;
    hooks.core.nextPage = OnNextPage;
    hooks.core.prevPage = OnPrevPage;
    hooks.core.lastPage = OnLastPage;
    hooks.core.syslogsView = OnViewSyslogs;
    hooks.core.goToPage = [](int32_t page) { OnSpecificPage(page); };
    hooks.core.goToObject = [] { OnObject(); };
    hooks.core.runReport = RunReportCommand;
    hooks.core.readLogFromFile = [](const std::string& name) { ReadLogFromFile(name); };
    hooks.core.readLogFromServer = [] { ReadLogFromServer(); };
    hooks.core.hexDump = [] { HexDumpCurrentPage(); };
    hooks.core.recoverTransaction = RecoverCommand;
    hooks.core.saveCurrentPage = SaveCurrentPageCommand;
    hooks.core.saveToEnd = SaveToEndCommand;
    hooks.core.catalog = CurrentCatalogView;
    // The C string belongs to the caller's name and is lent for this call.
    hooks.core.changeDatabase = [](const std::string& name) { return ChangeDatabase(name.c_str()); };
    hooks.core.pageHasContent = PageHasContentToSave;
    hooks.core.checkTransaction = TransactionIdIsValid;
    hooks.core.logPagesToRead = LogPagesToRead;
    hooks.core.pagesToSaveToEnd = PagesToSaveToEnd;
    hooks.core.allocationMap = AllocationMapCommand;
    hooks.core.timeline = TimelineCommand;
    hooks.core.currentTimeline = CurrentTimeline;
    hooks.core.statistics = StatisticsCommand;
    return hooks;
}
