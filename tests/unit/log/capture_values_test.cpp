// The texts a changed row keeps for the output: for a report one line of the column
// values (tab-separated, binary values after "0x", names and values escaped), for a
// script one text per column as it was rendered.
#include "log/report_criteria.h"
#include "log/report_pass.h"
#include "log/xact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Value {
    uint8_t type;
    std::string text;
};

cColumnArray Columns(const std::vector<Value>& values)
{
    cColumnArray columns;
    int16_t offset = 2;
    for (std::size_t i = 0; i < values.size(); ++i) {
        cColumn column("c" + std::to_string(i + 1), values[i].type, 4, offset, 0, 0, static_cast<int32_t>(i + 1));
        column.value = values[i].text;
        columns.push_back(std::move(column));
        offset = static_cast<int16_t>(offset + 4);
    }
    return columns;
}

std::string ReportLine(const cColumnArray& columns, std::size_t count)
{
    cMod mod;
    CaptureValues(mod, columns, count, kReportFile);
    EXPECT_EQ(mod.values.size(), 1u);
    return mod.values.empty() ? std::string() : std::string(mod.values.front());
}

TEST(CaptureValuesTest, AReportRowIsOneEscapedLineOfItsValues)
{
    using namespace dbtype;
    struct Case {
        std::vector<Value> values;
        std::string line;
    };
    const Case cases[] = {
        {{{kInt, "42"}, {kChar, "abc"}, {kBinary, "0a1b"}}, "42\tabc\t0x0a1b"},
        // NULL values keep their place; an empty binary value has no "0x".
        {{{kChar, ""}, {kVarBinary, ""}, {kInt, "7"}}, "\t\t7"},
        {{{kVarChar, "a\tb\nc\\d"}, {kChar, std::string("x\0y\x7f", 4)}}, "a\\tb\\nc\\\\d\tx\\x00y\\x7f"},
        {{{kChar, "caf\xc3\xa9 long enough to go by words\r"}}, "caf\xc3\xa9 long enough to go by words\\r"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportLine(Columns(c.values), c.values.size()), c.line);
}

TEST(CaptureValuesTest, OnlyTheFirstCountColumnsAndNoMoreThanThereAre)
{
    const cColumnArray columns = Columns({{dbtype::kInt, "1"}, {dbtype::kInt, "2"}, {dbtype::kInt, "3"}});
    EXPECT_EQ(ReportLine(columns, 2), "1\t2");
    EXPECT_EQ(ReportLine(columns, 9), "1\t2\t3");
}

// A row whose text can take more than any usual row (every byte of every value an
// escape) is written whole.
TEST(CaptureValuesTest, AWideRowOfControlBytesIsWrittenWhole)
{
    std::vector<Value> values;
    std::string line;
    for (int i = 0; i < 250; ++i) {
        std::string text(30, static_cast<char>(1 + i % 31));
        text[i % 30] = 'v';
        values.push_back({i % 2 ? dbtype::kChar : dbtype::kBinary, text});
        if (i > 0)
            line += '\t';
        if (i % 2 == 0)
            line += "0x";
        for (char c : text) {
            if (c == 'v') {
                line += 'v';
                continue;
            }
            const std::string named = c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : "";
            if (!named.empty()) {
                line += named;
                continue;
            }
            const char hex[] = "0123456789abcdef";
            line += "\\x";
            line += hex[c >> 4];
            line += hex[c & 0x0f];
        }
    }
    EXPECT_EQ(ReportLine(Columns(values), values.size()), line);
}

TEST(CaptureValuesTest, AScriptRowKeepsEachValueAsItIsThenAnEmptyText)
{
    const cColumnArray columns = Columns({{dbtype::kChar, "a\tb"}, {dbtype::kBinary, "0a"}, {dbtype::kInt, ""}});
    cMod mod;
    CaptureValues(mod, columns, columns.size(), kReportSqlFile);
    ASSERT_EQ(mod.values.size(), 4u);
    EXPECT_EQ(mod.values[0], "a\tb");
    EXPECT_EQ(mod.values[1], "0a");
    EXPECT_EQ(mod.values[2], "");
    EXPECT_EQ(mod.values[3], "");
}

TEST(CaptureValuesTest, StatisticsKeepNoValues)
{
    const cColumnArray columns = Columns({{dbtype::kInt, "1"}});
    cMod mod;
    mod.values = {"old"};
    CaptureValues(mod, columns, columns.size(), kReportStatisticsOnly);
    EXPECT_TRUE(mod.values.empty());
}

}  // namespace
