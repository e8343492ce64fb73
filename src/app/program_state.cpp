/*
 * Resets each layer's state in turn, so that an upper layer lets go before the layers it uses are
 * reset.
 */
#include "app/program_state.h"

#include "app/app_state.h"
#include "base/base_state.h"
#include "log/log_state.h"
#include "pages/pages_state.h"
#include "rows/rows_state.h"
#include "server/server_state.h"

void ResetProgramState()
{
    ResetAppState();
    ResetRowsState();
    ResetLogState();
    ResetServerState();
    ResetPagesState();
    ResetBaseState();
}
