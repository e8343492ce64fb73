// The program layer's own share of the program-wide state.
#pragma once

#include "app/activity_timeline.h"
#include "app/allocation_map.h"
#include "app/log_statistics_pass.h"

#include <memory>
#include <string>

struct ProgramAppState {
    bool walkToEndOnOpen = false;  // OpenDatabase may walk to the end of the log
    // The pictures' models, each with the log source it was made of (database, and
    // the dump file in log-file mode): made again when the source has changed.
    std::shared_ptr<const cAllocationMap> allocationMap;
    std::string allocationMapSource;
    std::shared_ptr<const cActivityTimeline> timeline;
    std::string timelineSource;
    std::shared_ptr<const cStatisticsOfLog> statistics;
    std::string statisticsSource;
};

ProgramAppState& AppState();
// A fresh share, as at the start of the program.
void ResetAppState();
