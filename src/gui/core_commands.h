// What the main frame calls in the core: one entry per operation behind a command.
// The frame shows the dialogs and maps command ids to these; an empty entry means the
// operation is not available in this build, and its command stays disabled.
#pragma once

#include "app/activity_timeline.h"
#include "app/allocation_map.h"
#include "app/log_statistics_pass.h"
#include "gui/recover_dialogs.h"
#include "gui/report_dialogs.h"
#include "gui/server_dialogs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CoreCommands {
    std::function<void(int read)> displayPage;           // shows the current page
    std::function<void()> firstPage;                     // 32777
    std::function<void()> nextPage;                      // 32778
    std::function<void()> prevPage;                      // 32779
    std::function<void()> lastPage;                      // 32780
    std::function<void()> syslogsView;                   // 32793
    std::function<void(int32_t page)> goToPage;          // 32781, after the dialog
    std::function<void()> goToObject;                    // 32771, after the dialog set the selection
    std::function<int(const std::string& name)> changeDatabase;   // 32787, after the dialog; 0 refused
    std::function<void(const std::string& file)> readLogFromFile; // 32792, after the dialog
    std::function<void()> readLogFromServer;             // 32792 in log-file mode
    std::function<void()> hexDump;                       // 32783
    std::function<CommandOutcome(const RecoverChoice&)> recoverTransaction;  // 32775, Save on a log page
    std::function<CommandOutcome(const SaveChoice&)> saveCurrentPage;        // 57603
    std::function<CommandOutcome(const SaveChoice&)> saveToEnd;              // 32782
    std::function<CommandOutcome(ReportMode, const ReportChoice&)> runReport; // 32773, 32796
    std::function<CatalogView()> catalog;                // what the dialogs choose from
    // Checks before a dialog asks for a file: the page on display has something to
    // save; a transaction id names a begin record. Each says why not.
    std::function<bool()> pageHasContent;
    std::function<bool(int32_t page, int32_t row)> checkTransaction;
    // The pages a report pass and Save to End read, as far as known (0: not known).
    std::function<long()> logPagesToRead;
    std::function<long()> pagesToSaveToEnd;
    // The pictures' models (null: not made, with the core's message if any).
    std::function<std::shared_ptr<const cAllocationMap>(bool reread)> allocationMap;
    std::function<std::shared_ptr<const cActivityTimeline>(bool ownPass)> timeline;
    std::function<std::shared_ptr<const cActivityTimeline>()> currentTimeline;
    std::function<std::shared_ptr<const cStatisticsOfLog>(bool ownPass)> statistics;
};
