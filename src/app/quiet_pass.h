// A report pass over the whole log that writes nothing: every transaction (the open ones
// too), no user, table or time criteria, no row kept. What looks at it is attached to the
// run by setUp (the run's onWritten, its statistics). The page on display stays on
// display. 1 done, 0 failed, 3 stopped.
#pragma once

#include "base/result.h"

#include <functional>

class cReportRun;

Result RunQuietPass(const std::function<void(cReportRun&)>& setUp);
