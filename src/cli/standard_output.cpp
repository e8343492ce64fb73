/*
 * Writes output to standard output or a named file and turns the result of a pass into an exit
 * status. Damaged records change that status only for a pass that finished; a failed or stopped
 * one keeps its own.
 */
#include "cli/standard_output.h"

#include "log/report_pass.h"
#include "base/ui.h"

#include <cstdio>
#include <memory>

int WriteToStandardOutput(const std::function<int(cOutputFile&)>& write)
{
    cOutputFile out(stdout, "standard output");
    int result = write(out);
    // Close runs whatever write returned. Its failure overrides a done or stopped result, while a
    // result of 0 stays without a further report.
    if (!out.Close() && result != 0)
        result = ReportWriteFailure(out);
    return result;
}

int PassExitStatus(int result)
{
    const long damaged = DamagedRecords();
    if (result != 1 || damaged == 0)
        return ExitStatusOf(result);
    char text[200];
    std::snprintf(text, sizeof text,
                  "The log has %ld damaged record%s: the output is finished and marks each of them "
                  "(BAD LOG RECORD, BAD LOG PAGE, DATA PARSE ERROR).",
                  damaged, damaged == 1 ? "" : "s");
    CurrentUi().MessageBox(text, "", MsgButtons::Ok, MsgIcon::Warning);
    return kExitDamagedLog;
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
