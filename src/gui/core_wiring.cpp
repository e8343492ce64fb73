#include "gui/core_wiring.h"

#include "app/commands.h"
#include "app/display_page.h"
#include "app/log_file_commands.h"
#include "app/open_database.h"
#include "app/page_commands.h"
#include "base/shared_block.h"
#include "pages/hex_dump.h"
#include "pages/navigation.h"
#include "server/connection.h"

StartupHooks MakeStartupHooks()
{
    StartupHooks hooks;
    hooks.connect = [] { return Connect() == 1; };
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
    hooks.core.changeDatabase = [](const std::string& name) { ChangeDatabase(name.c_str()); };
    return hooks;
}
