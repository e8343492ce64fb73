// The program-wide state, all in one place. Each part reaches its share through the
// accessors declared beside its own types (CurrentPage, SharedBlock, LogFile, ...);
// only program_state.cpp sees the whole. Tests reset it between cases.
#pragma once

#include "log/report_state.h"
#include "log/xact.h"
#include "pages/dump_file.h"
#include "pages/page.h"
#include "rows/column.h"
#include "rows/page_listing.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "shell/document.h"
#include "shell/options.h"
#include "shell/profile.h"
#include "shell/scripted_ui.h"
#include "shell/shared_block.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ProgramState {
    // Shell
    ScriptedUi defaultUi;
    Ui* ui = &defaultUi;
    std::unique_ptr<Profile> profile = std::make_unique<MemoryProfile>();
    std::unique_ptr<cSharedBlock> sharedBlock;
    PreferenceFlags preferences;
    uint32_t busyBits = 0;
    bool cancelFlag = false;
    std::vector<std::string> argumentList;
    std::function<void(int)> exitHook;
    std::function<void()> connectionShutdown;
    COstrikDoc document;
    bool overflowFlag = false;
    int textPaneMode = 0;

    // Pages
    bool bigEndianPages = true;
    cPage currentPage;
    LogFileState logFile;
    std::unique_ptr<PageServerReader> pageReader;

    // Server (members go in reverse order: the catalog first, the library last).
    BindingState binding;
    ConnectionState connection;
    WalkToEndFunction walkToEnd;
    cDbObjectArray objects;
    cSuserArray users;
    cPartitionArray partitions;
    cDatabaseList databases;
    cDatabaseDescriptor databaseDescriptor;

    // Log
    cXactArray transactions;
    ReportState report;

    // Rows
    cColumnArray displayColumns;
    PageListingHooks listingHooks;
};

// A fresh state: the start of the program, or of a test case.
void ResetProgramState();

// The user interface: installed by the shell, the report tool or a test (not owned).
void SetUi(Ui* ui);
