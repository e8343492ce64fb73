// Typed JSON values from a row's bytes: every datatype in a fixed and in a variable
// column, in either byte order, against values written out in the test; the exact
// decimal texts against FreeTDS's conversions of the same values; the ISO dates against
// FreeTDS's datetime texts; damaged rows keep their other values.
#include "pages/byte_order.h"
#include "rows/json_values.h"
#include "support/freetds_text.h"
#include "unit/rows/row_layout.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

namespace rows_test {
namespace {

using namespace dbtype;
using nlohmann::json;

// One column under test: the description given to cColumn, the bytes to store, and the type name
// and JSON value expected back. In a fixed column, value must yield exactly length bytes, because
// Row places the next column by the size of the bytes, not by length.
struct TypedColumn {
    const char* name;
    uint8_t type;
    uint8_t length;
    uint8_t prec;
    uint8_t scale;
    // Takes the layout as an argument so that one table serves both byte orders. It is a plain
    // function pointer, so the lambdas in the tables cannot capture anything.
    Bytes (*value)(const Layout&);
    const char* typeName;
    json expected;
};

// Columns of the fixed part, each at the end of the one before (two bits share a byte).
std::vector<TypedColumn> FixedColumns()
{
    // Money counts ten-thousandths, so 12345678901234 reads 1234567890.1234. Datetime ticks are
    // 1/300 second: the 123 ticks after 10:00:01 give 410 ms. The real is expected as 0.1f widened
    // to double, which is not the double 0.1. A fixed char loses its trailing blanks, but an
    // all-blank one keeps a single blank.
    return {
        {"c_tiny", kTinyInt, 1, 0, 0, [](const Layout& l) { return l.Int1(200); }, "tinyint", 200},
        {"c_small", kSmallInt, 2, 0, 0, [](const Layout& l) { return l.Int2(-12345); }, "smallint", -12345},
        {"c_int", kInt, 4, 0, 0, [](const Layout& l) { return l.Int4(0x01020304); }, "int", 16909060},
        {"c_real", kReal, 4, 0, 0, [](const Layout& l) { return l.Real(0.1f); }, "real", static_cast<double>(0.1f)},
        {"c_float", kFloat, 8, 0, 0, [](const Layout& l) { return l.Float(1234.5678e10); }, "float", 1234.5678e10},
        {"c_money", kMoney, 8, 0, 0, [](const Layout& l) { return l.Money(12345678901234); }, "money",
         "1234567890.1234"},
        {"c_smoney", kSmallMoney, 4, 0, 0, [](const Layout& l) { return l.SmallMoney(-1234567); }, "smallmoney",
         "-123.4567"},
        {"c_dt", kDateTime, 8, 0, 0, [](const Layout& l) { return l.DateTime(35430, (10 * 3600 + 1) * 300 + 123); },
         "datetime", "1997-01-02T10:00:01.410"},
        {"c_sdt", kSmallDateTime, 4, 0, 0, [](const Layout& l) { return l.SmallDateTime(35430, 601); },
         "smalldatetime", "1997-01-02T10:01:00.000"},
        {"c_num", kNumericN, 6, 10, 2, [](const Layout&) { return NumericBytes(true, 12345, 6); }, "numeric",
         "-123.45"},
        {"c_dec", kDecimalN, 10, 20, 5, [](const Layout&) { return NumericBytes(false, 98765432109876ull, 10); },
         "decimal", "987654321.09876"},
        {"c_char", kChar, 8, 0, 0, [](const Layout&) { return Text("ab\tcd   "); }, "char", "ab\tcd"},
        {"c_blank", kChar, 4, 0, 0, [](const Layout&) { return Text("    "); }, "char", " "},
        {"c_bin", kBinary, 4, 0, 0, [](const Layout&) { return Bytes{0xde, 0xad, 0x01, 0x00}; }, "binary",
         "0xdead0100"},
        {"c_text", kText, 16, 0, 0, [](const Layout& l) { return l.TextPointer(1234); }, "text",
         {{"text_page", 1234}}},
        {"c_image", kImage, 16, 0, 0, [](const Layout& l) { return l.TextPointer(0x00050607); }, "image",
         {{"text_page", 329223}}},
    };
}

std::vector<TypedColumn> VariableColumns()
{
    // Unlike the fixed char, a varchar keeps its trailing blanks, and an empty value stands for
    // NULL. Tick 25919999 is the last of a day (24 * 3600 * 300 - 1); its 299/300 second rounds to
    // .997. The two halves of the 8-byte intn differ, so losing or swapping one changes the
    // result: the right value is -4294967295.
    return {
        {"v_char", kChar, 20, 0, 0, [](const Layout&) { return Text("hello, world  "); }, "varchar",
         "hello, world  "},
        {"v_bin", kBinary, 10, 0, 0, [](const Layout&) { return Bytes{0x00, 0xff, 0x10}; }, "varbinary", "0x00ff10"},
        {"v_tiny", kTinyInt, 1, 0, 0, [](const Layout& l) { return l.Int1(7); }, "tinyint", 7},
        {"v_small", kSmallInt, 2, 0, 0, [](const Layout& l) { return l.Int2(0x1234); }, "smallint", 0x1234},
        {"v_int", kInt, 4, 0, 0, [](const Layout& l) { return l.Int4(-0x10203040); }, "int", -0x10203040},
        {"v_real", kReal, 4, 0, 0, [](const Layout& l) { return l.Real(-3.25e7f); }, "real", -3.25e7},
        {"v_float", kFloat, 8, 0, 0, [](const Layout& l) { return l.Float(-2.0 / 3.0); }, "float", -2.0 / 3.0},
        {"v_money", kMoney, 8, 0, 0, [](const Layout& l) { return l.Money(-98765432101234); }, "money",
         "-9876543210.1234"},
        {"v_smoney", kSmallMoney, 4, 0, 0, [](const Layout& l) { return l.SmallMoney(5); }, "smallmoney", "0.0005"},
        {"v_dt", kDateTime, 8, 0, 0, [](const Layout& l) { return l.DateTime(-53690, 25919999); }, "datetime",
         "1753-01-01T23:59:59.997"},
        {"v_sdt", kSmallDateTime, 4, 0, 0, [](const Layout& l) { return l.SmallDateTime(65535, 1439); },
         "smalldatetime", "2079-06-06T23:59:00.000"},
        {"v_dec", kDecimalN, 17, 38, 10, [](const Layout&) { return NumericBytes(true, 0x0123456789abcdefull, 17); },
         "decimal", "-8198552.9216486895"},
        {"v_text", kText, 16, 0, 0, [](const Layout& l) { return l.TextPointer(-2); }, "text", {{"text_page", -2}}},
        {"v_null", kChar, 10, 0, 0, [](const Layout&) { return Bytes{}; }, "varchar", nullptr},
        {"v_intn8", kIntN, 8, 0, 0, [](const Layout& l) { return l.Int(0xFFFFFFFF00000001ull, 8); }, "intn",
         static_cast<int64_t>(0xFFFFFFFF00000001ull)},
    };
}

// The parameter is the byte order, true for big-endian. It has to reach both sides: the page
// setting that the decoder reads, and the Layout and RowWriter that build the bytes.
class JsonValuesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { SetBigEndianPages(GetParam()); }
    // The byte order is set through a free function and outlives the fixture, so each test puts it
    // back to big-endian.
    void TearDown() override { SetBigEndianPages(true); }

    // The row of the columns' values, the columns with their offsets.
    Bytes Row(const std::vector<TypedColumn>& fixed, const std::vector<TypedColumn>& variable, cColumnArray& columns,
              int& L)
    {
        const Layout layout(GetParam());
        RowWriter* writer = nullptr;
        // Fixed values start after the first two bytes of the row. From there the offsets are
        // running sums: c_tiny at 2, c_small at 3, c_int at 5, c_real at 9.
        int offset = 2;
        // The values wait here because RowWriter takes the length of the fixed part up front, and
        // that is known only once all the offsets have been added up.
        std::vector<std::pair<int, Bytes>> fixedBytes;
        int colid = 1;
        for (const TypedColumn& c : fixed) {
            const Bytes bytes = c.value(layout);
            columns.push_back(cColumn(c.name, c.type, c.length, static_cast<int16_t>(offset), c.prec, c.scale, colid++));
            fixedBytes.emplace_back(offset, bytes);
            offset += static_cast<int>(bytes.size());
        }
        // Two bit columns share the byte after the fixed values: 0x02 is bit 0 clear, bit 1 set.
        columns.push_back(cColumn("b1", kBit, 1, static_cast<int16_t>(offset), 0, 0, colid++));
        // Same offset as b1: offset does not move between the two, and the expected values 0 and 1
        // come from neighbouring bits of one byte.
        columns.push_back(cColumn("b2", kBit, 1, static_cast<int16_t>(offset), 0, 0, colid++));
        fixedBytes.emplace_back(offset, Bytes{0x02});
        // One past the shared bit byte. The fixed table takes 107 bytes, so the bits sit at 109
        // and L is 110.
        L = offset + 1;
        RowWriter row(GetParam(), L);
        writer = &row;
        for (const auto& [at, bytes] : fixedBytes)
            writer->Fixed(at, bytes);
        // A negative offset marks a variable column and gives its place: -1 is the first, -2 the
        // second. The values must therefore be written in the same order as the columns are
        // numbered.
        int16_t var = -1;
        for (const TypedColumn& c : variable) {
            columns.push_back(cColumn(c.name, c.type, c.length, var--, c.prec, c.scale, colid++));
            writer->Var(c.value(layout));
        }
        return writer->Build();
    }
};

TEST_P(JsonValuesTest, EveryDatatypeFixedAndVariable)
{
    const auto fixed = FixedColumns();
    const auto variable = VariableColumns();
    cColumnArray columns;
    int L = 0;
    // Row also fills columns and L. With 15 variable values in the row, the column added next gets
    // offset -16, one place beyond the last of them.
    const Bytes row = Row(fixed, variable, columns, L);
    // A column past the row's variable columns: NULL.
    columns.push_back(cColumn("v_absent", kInt, 4, static_cast<int16_t>(-static_cast<int>(variable.size()) - 1), 0, 0, 99));

    std::string out;
    // The result is 1 when every value decoded; the damaged row below gives 0.
    ASSERT_EQ(AppendJsonRow(static_cast<int>(columns.size()), columns, L, RowBytes(row), out), 1);
    const json got = json::parse(out);
    // Each entry pushed is a list of pairs that begin with a string, which nlohmann::json turns
    // into an object. Its objects compare without regard to member order, so this test does not
    // check the order in which members are written.
    json expected = json::array();
    for (const TypedColumn& c : fixed)
        expected.push_back({{"name", c.name}, {"type", c.typeName}, {"value", c.expected}});
    expected.push_back({{"name", "b1"}, {"type", "bit"}, {"value", 0}});
    expected.push_back({{"name", "b2"}, {"type", "bit"}, {"value", 1}});
    for (const TypedColumn& c : variable)
        expected.push_back({{"name", c.name}, {"type", c.typeName}, {"value", c.expected}});
    expected.push_back({{"name", "v_absent"}, {"type", "int"}, {"value", nullptr}});
    // Fatal, because the loop below indexes both arrays by the size of got.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
}

TEST_P(JsonValuesTest, BytesThatAreNotUtf8KeepTheirHexBeside)
{
    cColumnArray columns;
    columns.push_back(cColumn("n\xe4me", kChar, 10, -1, 0, 0, 1));
    // No fixed columns here, so the fixed part ends right after the two leading bytes.
    RowWriter writer(GetParam(), 2);
    // The explicit length of 6 keeps the NUL and the x after it; without it the string would stop
    // at the NUL.
    writer.Var(Text(std::string("caf\xe9\0x", 6)));
    const Bytes row = writer.Build();
    std::string out;
    ASSERT_EQ(AppendJsonRow(1, columns, 2, RowBytes(row), out), 1);
    // Compared as text, not parsed, so that the escapes and the order of the members are checked
    // too.
    EXPECT_EQ(out, "[{\"name\":\"n\\u00e4me\",\"name_hex\":\"0x6ee46d65\",\"type\":\"varchar\","
                   "\"value\":\"caf\\u00e9\\u0000x\",\"hex\":\"0x636166e90078\"}]");
}

TEST_P(JsonValuesTest, ADamagedRowKeepsTheValuesThatDecode)
{
    cColumnArray columns;
    columns.push_back(cColumn("id", kInt, 4, 2, 0, 0, 1));
    columns.push_back(cColumn("far", kInt, 4, 400, 0, 0, 2));  // past the row's bytes
    columns.push_back(cColumn("name", kChar, 10, -1, 0, 0, 3));
    columns.push_back(cColumn("when", kDateTime, 8, 8, 0, 0, 4));  // a day past the year 9999
    // The datetime at 8 takes 8 bytes, so the fixed part ends at 16, and the row length
    // overwritten below is at 16 and 17.
    RowWriter writer(GetParam(), 16);
    writer.Fixed(2, Layout(GetParam()).Int4(42)).Fixed(8, Layout(GetParam()).DateTime(2958464, 0)).Var(Text("abc"));
    Bytes row = writer.Build();
    const Bytes length = Layout(GetParam()).Int2(1969);  // outside 0 .. 1968
    // Only the variable column depends on this length: id still decodes, and the other two fixed
    // columns fail for reasons of their own.
    row[16] = length[0];
    row[17] = length[1];
    std::string out;
    // The result is 0, yet out is still complete JSON, with an error object in place of each value
    // that failed.
    EXPECT_EQ(AppendJsonRow(4, columns, 16, RowBytes(row), out), 0);
    const json got = json::parse(out);
    EXPECT_EQ(got[0]["value"], 42);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(got[1]["value"], (json{{"error", "failed fixed_convert"}}));
    EXPECT_EQ(got[2]["value"], (json{{"error", "error: Invalid row length (1969) found"}}));
    EXPECT_EQ(got[3]["value"], (json{{"error", "datetime outside the years 1 to 9999"}}));
    // Day 2958463 is the last one accepted; the next day is refused.
    EXPECT_EQ(IsoDateTime(2958463, 25919999), "9999-12-31T23:59:59.997");
    EXPECT_EQ(IsoDateTime(2958464, 0), "invalid");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, JsonValuesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

std::string WithoutCommas(std::string s)
{
    std::erase(s, ',');
    return s;
}

// The exact decimal texts are the ones FreeTDS makes of the same values (commas aside).
TEST(JsonDecimalTextTest, MoneyAndNumericAsFreeTdsConvertsThem)
{
    // FreeTDS converts values in the machine's own byte order, taken here to be little-endian.
    const Layout host(false);
    for (const int64_t units : {0LL, 1LL, -1LL, 5LL, 10000LL, -10000LL, 12345678901234LL, -98765432101234LL,
                                922337203685477LL, -922337203685477LL}) {
        const auto library = FreeTdsText(kMoney, host.Money(units));
        ASSERT_TRUE(library);
        EXPECT_EQ(MoneyText(units), WithoutCommas(*library)) << units;
    }
    // Here bytes counts the sign byte as well (17 for precision 38), while Wide below counts the
    // magnitude alone (16).
    struct Numeric {
        bool negative;
        uint64_t magnitude;
        int bytes;
        uint8_t prec;
        uint8_t scale;
    };
    // Covers zero, a scale of 0, and scales as large as the precision: magnitude 1 at scale 18 has
    // its only non-zero digit in the eighteenth decimal place.
    const std::vector<Numeric> numerics = {
        {false, 0, 6, 10, 2},         {true, 12345, 6, 10, 2},     {false, 5, 6, 10, 2},
        {false, 9876543210, 6, 10, 0}, {true, 1, 9, 18, 18},       {false, 98765432109876ull, 10, 20, 5},
        {true, 0x0123456789abcdefull, 17, 38, 10},                  {false, 7, 3, 4, 4},
    };
    for (const Numeric& n : numerics) {
        const Bytes value = NumericBytes(n.negative, n.magnitude, n.bytes);
        const auto library = FreeTdsNumericText(kNumericN, n.prec, n.scale, value);
        ASSERT_TRUE(library);
        EXPECT_EQ(NumericText(value.data(), value.size(), n.scale), WithoutCommas(*library))
            << n.magnitude << "/" << int(n.scale);
    }
    // Magnitudes past 64 bits, up to the widest precision's: the magnitude bytes the
    // precision takes, the first of them small enough to stay below 10^precision.
    struct Wide {
        uint8_t prec;
        uint8_t scale;
        int bytes;  // of magnitude
        uint8_t fill;
    };
    // With 16 bytes of 0xff the leading byte becomes 0x0f, so the magnitude stays under 2^124,
    // about 2.1e37, and fits precision 38.
    for (const Wide& w : {Wide{28, 5, 12, 0x5a}, Wide{38, 0, 16, 0xff}, Wide{38, 6, 16, 0x9c}, Wide{38, 38, 16, 0xff},
                          Wide{60, 3, 25, 0x5a}, Wide{77, 10, 32, 0xff}, Wide{77, 0, 32, 0x0e}}) {
        for (const bool negative : {false, true}) {
            Bytes value(1 + static_cast<std::size_t>(w.bytes), w.fill);
            value[0] = negative ? 1 : 0;
            value[1] = static_cast<uint8_t>(w.fill & 0x0f);  // the first byte small, then no zero digits
            // The magnitude is stored highest byte first, so this makes it a multiple of 256.
            value.back() = 0;
            const auto library = FreeTdsNumericText(kNumericN, w.prec, w.scale, value);
            ASSERT_TRUE(library) << int(w.prec);
            EXPECT_EQ(NumericText(value.data(), value.size(), w.scale), WithoutCommas(*library))
                << int(w.prec) << "/" << int(w.scale) << "/" << w.bytes;
        }
    }
}

// FreeTDS's datetime text ("Jan  2 1997 10:00:01:410AM") as ISO 8601.
std::string IsoOfFreeTdsText(const std::string& text)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Each buffer has room for the scanf width plus the terminating NUL.
    char month[4] = {}, half[3] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, ms = 0;
    // Text of another shape comes back marked, so the comparison fails and shows what FreeTDS
    // wrote.
    if (std::sscanf(text.c_str(), "%3s %d %d %d:%d:%d:%d%2s", month, &day, &year, &hour, &minute, &second, &ms,
                    half) != 8)
        return "unreadable: " + text;
    int m = 0;
    while (m < 12 && std::strcmp(months[m], month) != 0)
        ++m;
    // 12 AM becomes 0 and 12 PM stays 12, since 12 % 12 is 0 before the half day is added.
    hour = hour % 12 + (std::strcmp(half, "PM") == 0 ? 12 : 0);
    char iso[40];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", year, m + 1, day, hour, minute, second, ms);
    return iso;
}

TEST(JsonDateTimeTest, DatesAndMillisecondsAsFreeTdsCracksThem)
{
    const Layout host(false);
    // Every tick of one second, and days across the datetime's range.
    std::vector<std::pair<int32_t, int32_t>> times;
    // A second has 300 ticks, so this covers every rounding to milliseconds: tick 1 gives 3 ms,
    // tick 2 gives 7.
    for (int32_t tick = 0; tick < 300; ++tick)
        times.emplace_back(35430, 13 * 3600 * 300 + tick);
    // Day 0 is 1900-01-01. Day 59 is 1 March, as 1900 has no leap day, and 36524 is 2000-01-01.
    // Each is taken at its last tick, where rounding up must not spill into the next day.
    for (const int32_t days : {-53690, -1, 0, 59, 60, 36524, 36525, 40000, 2958463})
        times.emplace_back(days, 25919999);
    for (const auto& [days, ticks] : times) {
        const auto library = FreeTdsText(kDateTime, host.DateTime(days, ticks));
        ASSERT_TRUE(library);
        EXPECT_EQ(IsoDateTime(days, ticks), IsoOfFreeTdsText(*library)) << days << "/" << ticks;
    }
    // The milliseconds a duration counts are those of the times shown.
    EXPECT_EQ(DateTimeMilliseconds(1, 0) - DateTimeMilliseconds(0, 25919999), 3);
    // Both ends are rounded before subtracting: 1003 ms less 3 ms.
    EXPECT_EQ(DateTimeMilliseconds(0, 301) - DateTimeMilliseconds(0, 1), 1000);
}

}  // namespace
}  // namespace rows_test
