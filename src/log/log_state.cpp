/*
 * Keeps the transaction array and the report pass's state in one slot, so that ResetLogState
 * resets both together.
 */
#include "log/log_state.h"

#include "base/state_slot.h"
#include "log/report_state.h"
#include "log/xact.h"

namespace {

struct LogState {
    cXactArray transactions;
    ReportState report;
};

// Set up before any dynamic initializer runs.
constinit StateSlot<LogState> gLog;

LogState& State() { return gLog.Get(); }

}  // namespace

void ResetLogState() { gLog.Reset(); }

cXactArray& Transactions() { return State().transactions; }
ReportState& ReportPassState() { return State().report; }
