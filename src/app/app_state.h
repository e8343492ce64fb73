// The program layer's own share of the program-wide state.
#pragma once

#include "app/activity_timeline.h"
#include "app/allocation_map.h"
#include "app/log_statistics_pass.h"

#include <memory>
#include <string>

// A picture's model with the log source it was made of (LogSource(): the database, and
// the dump file in log-file mode): it holds for that source only, and is made again when
// the source has changed.
template <class Model>
class cKeptModel {
public:
    // The model kept for the source, or null.
    std::shared_ptr<const Model> For(const std::string& source) const
    {
        return model_ && source_ == source ? model_ : nullptr;
    }
    void Keep(std::shared_ptr<const Model> model, std::string source)
    {
        model_ = std::move(model);
        source_ = std::move(source);
    }

private:
    std::shared_ptr<const Model> model_;
    std::string source_;
};

struct ProgramAppState {
    bool walkToEndOnOpen = false;  // OpenDatabase may walk to the end of the log
    // The pictures' models.
    cKeptModel<cAllocationMap> allocationMap;
    cKeptModel<cActivityTimeline> timeline;
    cKeptModel<cStatisticsOfLog> statistics;
};

ProgramAppState& AppState();
// A fresh share, as at the start of the program.
void ResetAppState();
