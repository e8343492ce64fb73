// Shared by the report tests: FreeTDS's DB-Library in the Sybase slot (dates and
// conversions), transactions built by hand with table descriptions written out here,
// a temporary file's contents, and the text pane's text with "\n" line ends.
#pragma once

#include "log/report_pass.h"
#include "log/report_state.h"
#include "log/run_report.h"
#include "log/xact.h"
#include "server/column.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/shared_block.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/test_state.h"
#include "unit/server/fake_library.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace report_test {

// Day 35430 is 2 January 1997 (day 0 is 1 January 1900).
inline constexpr int32_t kJan2nd1997 = 35430;
inline constexpr int32_t Ticks(int h, int m, int s, int ms) { return (h * 3600 + m * 60 + s) * 300 + ms * 3 / 10; }

// A table description: name, then (column name, type, length, offset).
struct ColumnDef {
    const char* name;
    uint8_t type;
    uint8_t length;
    int16_t offset;
};
inline std::shared_ptr<const cDbObject> Table(const std::string& name, int32_t doampg,
                                              const std::vector<ColumnDef>& columns)
{
    auto table = std::make_shared<cDbObject>(doampg, doampg, 0, 0, "dbo", name, 'U', 0, 0);
    int32_t colid = 1;
    for (const ColumnDef& c : columns)
        table->columns.Insert(cColumn(c.name, c.type, c.length, c.offset, 0, 0, colid++));
    return table;
}

// A modification with its values (SQL form: one per column, then one empty text).
inline cMod Mod(char operation, const std::shared_ptr<const cDbObject>& table, std::vector<std::string> values)
{
    cMod mod;
    mod.operation = operation;
    mod.object = table;
    mod.values = std::move(values);
    return mod;
}

inline std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string WithoutCr(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// FreeTDS in the Sybase slot, loaded; the database "sales".
class LibraryTest : public CoreTest {
protected:
    ScopedEnv sybaseSlot{"TESSAROK_SYBDB", FreeTdsPath()};
    ScopedEnv microsoftSlot{"TESSAROK_NTWDB", std::string(kMissingLibrary)};
    TempDir dir{"tessarok-report"};

    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_NE(GetLibraryVersion(), nullptr);
        SharedBlock().database.Set("sales");
    }
    std::filesystem::path File(const char* name) const { return dir.path() / name; }
};

}  // namespace report_test

namespace report_test {

// What a report pass gives: the output's text, the result, every message (caption and
// text, in order) and the count of damaged records.
struct PassOutcome {
    std::string text;
    int result = 0;
    std::vector<std::string> messages;
    long damaged = 0;
    bool operator==(const PassOutcome&) const = default;
};

// The ways of running a pass on several threads that must give what one thread gives:
// the rings of the report tool, and rings so small that the walk, the shards and the
// writer wait for one another at every page or every few, those with a fetcher of the
// data pages (over a dump file) whatever the jobs.
struct JobsCase {
    const char* name;
    int jobs;
    ShardRings rings;
};
inline const JobsCase kSeveralJobs[] = {
    {"jobs 4", 4, ShardRings{}},
    {"jobs 4, a ring of 1 page, a fetcher", 4, ShardRings{1, 0, 1, 1, 1, 0}},
    {"jobs 7, a ring of 3 pages, a fetcher", 7, ShardRings{3, 0, 1, 2, 1, 0}},
};

// Runs the request into the file on the threads given (ReportRequest::jobs), with rings
// of the sizes given. The count of rows that did not decode, kept from pass to pass,
// starts from 0: passes compared ask its question at the same row.
inline PassOutcome RunPassOn(ReportRequest request, int jobs, const std::filesystem::path& file, ScriptedUi& ui,
                             const ShardRings& rings = {})
{
    request.fileName = file.string();
    request.jobs = jobs;
    request.rings = rings;
    ReportPassState().parseErrors = 0;
    ui.messages.clear();
    PassOutcome o;
    o.result = RunReport(request);
    o.text = Slurp(file);
    for (const auto& m : ui.messages)
        o.messages.push_back(m.caption + ": " + m.text);
    o.damaged = DamagedRecords();
    return o;
}

inline PassOutcome RunPassOn(const ReportRequest& request, const JobsCase& jobs, const std::filesystem::path& file,
                             ScriptedUi& ui)
{
    return RunPassOn(request, jobs.jobs, file, ui, jobs.rings);
}

inline std::ostream& operator<<(std::ostream& out, const PassOutcome& o)
{
    out << "result " << o.result << ", " << o.damaged << " damaged, " << o.messages.size() << " messages:";
    for (const std::string& m : o.messages)
        out << "\n  " << m;
    return out << "\n" << o.text;
}

}  // namespace report_test
