#include "cli/standard_output.h"

#include <cstdio>
#include <memory>

int WriteToStandardOutput(const std::function<int(cOutputFile&)>& write)
{
    cOutputFile out(stdout, "standard output");
    int result = write(out);
    if (!out.Close() && result != 0)
        result = ReportWriteFailure(out);
    return result;
}

int WriteWholeOutput(const std::string& fileName, const std::string& text)
{
    if (fileName.empty() || fileName == "-")
        return WriteToStandardOutput([&](cOutputFile& out) { return out.Write(text) ? 1 : 0; });
    std::unique_ptr<cOutputFile> file = CreateOutputFile(fileName);
    if (!file)
        return 0;
    if (!file->Write(text) || !file->Close())
        return ReportWriteFailure(*file);
    return 1;
}
