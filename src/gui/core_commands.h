// What the main frame calls in the core: one entry per operation behind a command.
// The frame shows the dialogs and maps command ids to these; an empty entry means the
// operation is not available in this build, and its command stays disabled.
#pragma once

#include "gui/recover_dialogs.h"
#include "gui/report_dialogs.h"
#include "gui/server_dialogs.h"

#include <cstdint>
#include <functional>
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
    std::function<void(const std::string& name)> changeDatabase;  // 32787, after the dialog
    std::function<void(const std::string& file)> readLogFromFile; // 32792, after the dialog
    std::function<void()> readLogFromServer;             // 32792 in log-file mode
    std::function<void()> hexDump;                       // 32783
    std::function<void(const RecoverChoice&)> recoverTransaction;  // 32775, Save on a log page
    std::function<void(const SaveChoice&)> saveCurrentPage;        // 57603
    std::function<void(const SaveChoice&)> saveToEnd;              // 32782
    std::function<void(ReportMode, const ReportChoice&)> runReport; // 32773, 32796
    std::function<CatalogView()> catalog;                // what the dialogs choose from
};
