// The direct way from a row's bytes to a modification's values against the renderers'
// way (DecodeRow, then CaptureValues, and for SQL the writer's check and quoting of each
// value): over random tables of every column kind and random rows (odd lengths, NUL and
// control bytes, dates outside the years the formatter knows, floats that are no numbers,
// rows cut short or with a damaged offset table), whatever the direct way takes must hold
// the very texts the renderers and the writer give, in the report form and in the SQL
// literals, through each client library and in either byte order.
#include "log/report_criteria.h"
#include "log/report_pass.h"
#include "log/sql_text.h"
#include "rows/row_decoder.h"
#include "rows/row_text.h"
#include "unit/rows/conversion_library.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace rows_test {
namespace {

using namespace dbtype;

// A column kind: its normalized type, and the declared length it is given (0: random).
struct ColumnKind {
    uint8_t type;
    uint8_t length;
    bool variable;
};

constexpr ColumnKind kKinds[] = {
    {kBit, 1, false},        {kTinyInt, 1, false},       {kSmallInt, 2, false},  {kInt, 4, false},
    {kMoney, 8, false},      {kSmallMoney, 4, false},    {kFloat, 8, false},     {kReal, 4, false},
    {kDateTime, 8, false},   {kSmallDateTime, 4, false}, {kNumericN, 0, false},  {kDecimalN, 0, false},
    {kChar, 0, false},       {kBinary, 0, false},        {kText, 16, false},     {kImage, 16, false},
    {kInt, 2, false},  // a length the formatter does not read: the renderers' way
    {kChar, 0, true},        {kBinary, 0, true},         {kTinyInt, 1, true},    {kSmallInt, 2, true},
    {kInt, 4, true},         {kMoney, 8, true},          {kSmallMoney, 4, true}, {kFloat, 8, true},
    {kReal, 4, true},        {kDateTime, 8, true},       {kSmallDateTime, 4, true},
    {kNumericN, 0, true},    {kText, 16, true},          {kIntN, 4, true},
};

class RandomRows {
public:
    RandomRows(bool bigEndian, uint32_t seed) : layout_(bigEndian), big_(bigEndian), random_(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool OneIn(int n) { return Below(n) == 0; }
    uint8_t Byte() { return static_cast<uint8_t>(Below(256)); }

    // A table of up to 12 columns: the fixed ones at consecutive offsets from 2, then the
    // variable ones. Sets L, the end of the fixed part.
    cColumnArray Table(int& L)
    {
        cColumnArray columns;
        int offset = 2;
        int variables = 0;
        const int count = 1 + Below(12);
        for (int i = 0; i < count; ++i) {
            const ColumnKind kind = kKinds[Below(static_cast<int>(std::size(kKinds)))];
            uint8_t length = kind.length;
            uint8_t prec = 0;
            uint8_t scale = 0;
            if (kind.type == kNumericN || kind.type == kDecimalN) {
                prec = static_cast<uint8_t>(1 + Below(38));
                scale = static_cast<uint8_t>(Below(prec + 1));
                length = static_cast<uint8_t>(2 + Below(16));
            } else if (length == 0) {
                length = static_cast<uint8_t>(1 + Below(kind.type == kChar ? 40 : 16));
            }
            const int16_t place = kind.variable ? static_cast<int16_t>(-(++variables)) : static_cast<int16_t>(offset);
            columns.push_back(cColumn("c" + std::to_string(i), kind.type, length, place, prec, scale, i + 1));
            if (!kind.variable)
                offset += kind.type == kBit && OneIn(2) ? 0 : length;  // bit columns may share a byte
        }
        L = offset + 1;
        return columns;
    }

    Bytes Value(const cColumn& column)
    {
        const std::size_t length = column.length;
        switch (column.type) {
        case kChar: return Chars(column.variable ? 1 + static_cast<std::size_t>(Below(length)) : length);
        case kDateTime: return OneIn(8) ? RandomBytes(8) : layout_.DateTime(Below(2958464 + 53690) - 53690, Below(25920000));
        case kSmallDateTime:
            return OneIn(8) ? RandomBytes(4) : layout_.SmallDateTime(static_cast<uint16_t>(Below(65536)),
                                                                     static_cast<uint16_t>(Below(1440)));
        case kNumericN:
        case kDecimalN: {
            Bytes b = RandomBytes(column.variable ? 1 + static_cast<std::size_t>(Below(length)) : length);
            b[0] = OneIn(10) ? Byte() : static_cast<uint8_t>(Below(2));
            return b;
        }
        default: {
            // A variable value now and then of another length than its type's.
            std::size_t n = length;
            if (column.variable && OneIn(10))
                n = 1 + static_cast<std::size_t>(Below(8));
            return RandomBytes(n);
        }
        }
    }

    // Printable text with blanks, now and then a tab, a line end, a backslash, a control
    // byte, a NUL or a byte above 0x7f.
    Bytes Chars(std::size_t n)
    {
        Bytes b(n);
        for (uint8_t& c : b) {
            const int pick = Below(40);
            c = pick < 30 ? static_cast<uint8_t>('a' + Below(26))
                : pick < 35 ? ' '
                : pick == 35 ? '\t'
                : pick == 36 ? '\\'
                : pick == 37 ? static_cast<uint8_t>(Below(32))
                : pick == 38 ? 0
                             : static_cast<uint8_t>(0x80 + Below(128));
        }
        if (OneIn(3))
            std::fill(b.begin() + static_cast<std::ptrdiff_t>(n / 2), b.end(), ' ');
        return b;
    }

    Bytes RandomBytes(std::size_t n)
    {
        Bytes b(n);
        for (uint8_t& c : b)
            c = Byte();
        return b;
    }

    Bytes Row(const cColumnArray& columns, int L)
    {
        RowWriter writer(big_, L);
        int variables = 0;
        for (const cColumn& column : columns) {
            if (!column.variable) {
                writer.Fixed(column.offset, column.type == kBit ? Bytes{Byte()} : Value(column));
                continue;
            }
            ++variables;
            writer.Var(OneIn(5) ? Bytes() : Value(column));
        }
        Bytes row = writer.Build();
        if (row.size() < static_cast<std::size_t>(L))
            row.resize(static_cast<std::size_t>(L), 0);
        if (variables > 0 && OneIn(6))
            row[0] = static_cast<uint8_t>(Below(variables + 1));  // fewer values than columns
        if (OneIn(20))
            row[static_cast<std::size_t>(Below(static_cast<int>(row.size())))] = Byte();  // damaged
        if (OneIn(20))
            row.resize(static_cast<std::size_t>(1 + Below(static_cast<int>(row.size()))));  // cut short
        return row;
    }

private:
    Layout layout_;
    bool big_;
    std::mt19937 random_;
};

class RowTextCaptureTest : public LibraryConfigTest {
protected:
    void SetUp() override
    {
        LibraryConfigTest::SetUp();
        dialect.bigEndian = GetParam().bigEndian;
        dialect.microsoft = IsMicrosoft(GetParam().library);
    }

    ServerDialect dialect;
};

std::vector<std::string> Texts(const cMod& mod)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < mod.values.size(); ++i)
        texts.emplace_back(mod.values[i]);
    return texts;
}

// What the SQL writer writes of the renderers' texts: each value's literal (empty for
// NULL), or nothing when it refuses one.
std::optional<std::vector<std::string>> Literals(const cMod& mod, const cColumnArray& columns)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < mod.values.size(); ++i) {
        std::string literal;
        if (!mod.values[i].empty() &&
            (i >= columns.size() || !AppendSqlValue(literal, columns[i].type, mod.values[i])))
            return std::nullopt;
        texts.push_back(literal);
    }
    return texts;
}

TEST_P(RowTextCaptureTest, WhatTheDirectWayTakesItGivesAsTheRenderersDo)
{
    RandomRows random(GetParam().bigEndian, 20261219u + static_cast<uint32_t>(GetParam().library));
    cRowText text;
    long taken = 0;
    long left = 0;
    long tablesWithPlans = 0;
    for (int t = 0; t < 300; ++t) {
        int L = 0;
        const cColumnArray columns = random.Table(L);
        const int count = static_cast<int>(columns.size());
        const std::optional<cRowTextPlan> plan = cRowTextPlan::For(columns, count, dialect);
        tablesWithPlans += plan ? 1 : 0;
        for (int r = 0; r < 40; ++r) {
            const Bytes row = random.Row(columns, L);
            cColumnArray decoded = columns;
            const int ok = DecodeRow(count, decoded, L, row, dialect);
            for (const int kind : {kReportFile, kReportSqlFile}) {
                cMod expected;
                CaptureValues(expected, decoded, columns.size(), kind);
                cMod direct;
                if (!CaptureRowText(direct, text, plan ? &*plan : nullptr, kind, L, row)) {
                    ++left;
                    EXPECT_TRUE(direct.values.empty());
                    continue;
                }
                ++taken;
                ASSERT_EQ(ok, 1) << "table " << t << " row " << r;
                if (kind == kReportFile) {
                    EXPECT_FALSE(direct.literals);
                    ASSERT_EQ(Texts(direct), Texts(expected)) << "table " << t << " row " << r;
                } else {
                    EXPECT_TRUE(direct.literals);
                    const auto literals = Literals(expected, columns);
                    ASSERT_TRUE(literals) << "table " << t << " row " << r << ": a value the writer refuses";
                    ASSERT_EQ(Texts(direct), *literals) << "table " << t << " row " << r;
                }
            }
        }
    }
    // Both ways were gone through, each for many rows.
    EXPECT_GT(tablesWithPlans, 30);
    EXPECT_GT(taken, 2000);
    EXPECT_GT(left, 1000);
}

TEST_P(RowTextCaptureTest, TablesTheFormatterCannotTakeHaveNoPlan)
{
    // A variable intn of a length NormalizeType keeps, a fixed int of 2 bytes, a numeric
    // whose precision takes more bytes than the column holds, a variable column past the
    // 255 a row can hold (a damaged catalog's).
    const std::vector<cColumn> refused = {
        cColumn("a", kIntN, 3, -1, 0, 0, 1),
        cColumn("b", kInt, 2, 2, 0, 0, 1),
        cColumn("c", kNumericN, 3, 2, 30, 2, 1),
        cColumn("d", kInt, 4, -32768, 0, 0, 1),
    };
    for (const cColumn& column : refused) {
        cColumnArray columns;
        columns.push_back(cColumn("ok", kInt, 4, 10, 0, 0, 1));
        columns.push_back(column);
        EXPECT_FALSE(cRowTextPlan::For(columns, 2, dialect)) << column.name;
        EXPECT_TRUE(cRowTextPlan::For(columns, 1, dialect)) << column.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, RowTextCaptureTest,
                         ::testing::Values(LibraryConfig{Library::FreeTds, false}, LibraryConfig{Library::FreeTds, true},
                                           LibraryConfig{Library::ImageSybase, true},
                                           LibraryConfig{Library::ImageMicrosoft, false}),
                         LibraryConfigName);

}  // namespace
}  // namespace rows_test
