#include "cli/standard_output.h"

#include <cstdio>

int WriteToStandardOutput(const std::function<int(cOutputFile&)>& write)
{
    cOutputFile out(stdout, "standard output");
    int result = write(out);
    if (!out.Close() && result != 0)
        result = ReportWriteFailure(out);
    return result;
}
