// Every datatype in a fixed and in a variable column, written into a page in either byte
// order and decoded through each client library; the values expected are FreeTDS's own
// conversions of the same values in host byte order (the texts the libraries make).
#include "pages/byte_order.h"
#include "pages/page.h"
#include "server/column.h"
#include "rows/row_decoder.h"
#include "server/connection.h"
#include "support/page_builder.h"
#include "unit/rows/conversion_library.h"

#include <functional>

namespace rows_test {
namespace {

using namespace dbtype;

// How the value text follows from the library's conversion of the host-order value.
enum class Expect {
    // Commas stay here because they can belong to the value: v_char holds "hello, world", which
    // must come out whole.
    Text,      // the library's text unchanged
    Number,    // the library's text without commas
    Numeric,   // numeric record (precision, scale, value bytes), without commas
    Pointer,   // the first 4 bytes as an int, then " :text ptr" / " :image ptr"
    // Needed where a conversion of the stored bytes would not give the column's text: c_char loses
    // its trailing white space, and v_null has no bytes to convert.
    Literal,   // the text given
};

// One column with its sample value. The value is a function of the byte order, not a byte string,
// so the same number can be laid out once for the page and once for the host.
struct SampleColumn {
    const char* name;
    uint8_t type;    // after NormalizeType
    // For a fixed column this is also the step to the next offset, so the value must give exactly
    // this many bytes. A variable value may be shorter: v_char declares 20 and stores 12.
    uint8_t length;  // declared
    uint8_t prec;
    uint8_t scale;
    Expect expect;
    std::function<Bytes(const Layout&)> value;
    // Read only under Expect::Literal; the default lets the other entries leave it out.
    std::string literal = {};
};

// The fixed part: a table of every fixed datatype. Two bit columns share one byte.
std::vector<SampleColumn> FixedColumns()
{
    // The single byte of c_tiny at offset 2 puts c_small at 3, c_int at 5 and c_float at 13, so
    // multi-byte values are read from odd offsets. The numeric entries ignore the layout because
    // their bytes are the same in either page order.
    return {
        {"c_tiny", kTinyInt, 1, 0, 0, Expect::Text, [](const Layout& l) { return l.Int1(200); }},
        {"c_small", kSmallInt, 2, 0, 0, Expect::Number, [](const Layout& l) { return l.Int2(-12345); }},
        {"c_int", kInt, 4, 0, 0, Expect::Number, [](const Layout& l) { return l.Int4(0x01020304); }},
        {"c_real", kReal, 4, 0, 0, Expect::Number, [](const Layout& l) { return l.Real(-3.25e7f); }},
        {"c_float", kFloat, 8, 0, 0, Expect::Number, [](const Layout& l) { return l.Float(1234.5678e10); }},
        {"c_money", kMoney, 8, 0, 0, Expect::Number, [](const Layout& l) { return l.Money(12345678901234); }},
        {"c_smoney", kSmallMoney, 4, 0, 0, Expect::Number, [](const Layout& l) { return l.SmallMoney(-1234567); }},
        {"c_dt", kDateTime, 8, 0, 0, Expect::Text,
         [](const Layout& l) { return l.DateTime(35430, (10 * 3600 + 1) * 300 + 123); }},
        {"c_sdt", kSmallDateTime, 4, 0, 0, Expect::Text, [](const Layout& l) { return l.SmallDateTime(35430, 601); }},
        {"c_num", kNumericN, 6, 10, 2, Expect::Numeric,
         [](const Layout&) { return NumericBytes(true, 12345, 6); }},
        {"c_dec", kDecimalN, 10, 20, 5, Expect::Numeric,
         [](const Layout&) { return NumericBytes(false, 98765432109876ull, 10); }},
        {"c_char", kChar, 8, 0, 0, Expect::Literal, [](const Layout&) { return Text("ab cd  \t"); }, "ab cd"},
        {"c_bin", kBinary, 4, 0, 0, Expect::Text, [](const Layout&) { return Bytes{0xde, 0xad, 0x01, 0x0f}; }},
        {"c_text", kText, 16, 0, 0, Expect::Pointer, [](const Layout& l) { return l.TextPointer(1234); }},
        {"c_image", kImage, 16, 0, 0, Expect::Pointer, [](const Layout& l) { return l.TextPointer(0x00050607); }},
    };
}

// The variable part: every datatype that a nullable or variable column can hold, and a
// NULL.
std::vector<SampleColumn> VariableColumns()
{
    // Position in this list is the column's number in the row's offset table, so entries may be
    // added but each must give one value. v_dt ends on the last tick of a day (86400 * 300 - 1 =
    // 25919999) and v_sdt on its last minute (1439).
    return {
        {"v_char", kChar, 20, 0, 0, Expect::Text, [](const Layout&) { return Text("hello, world"); }},
        {"v_bin", kBinary, 10, 0, 0, Expect::Text, [](const Layout&) { return Bytes{0x00, 0xff, 0x10, 0x7e, 0x80}; }},
        {"v_tiny", kTinyInt, 1, 0, 0, Expect::Number, [](const Layout& l) { return l.Int1(7); }},
        {"v_small", kSmallInt, 2, 0, 0, Expect::Number, [](const Layout& l) { return l.Int2(0x1234); }},
        {"v_int", kInt, 4, 0, 0, Expect::Number, [](const Layout& l) { return l.Int4(-0x10203040); }},
        {"v_real", kReal, 4, 0, 0, Expect::Number, [](const Layout& l) { return l.Real(0.15625f); }},
        {"v_float", kFloat, 8, 0, 0, Expect::Number, [](const Layout& l) { return l.Float(-2.0 / 3.0); }},
        {"v_money", kMoney, 8, 0, 0, Expect::Number, [](const Layout& l) { return l.Money(-98765432101234); }},
        {"v_smoney", kSmallMoney, 4, 0, 0, Expect::Number, [](const Layout& l) { return l.SmallMoney(123456789); }},
        {"v_dt", kDateTime, 8, 0, 0, Expect::Text, [](const Layout& l) { return l.DateTime(-53690, 25919999); }},
        {"v_sdt", kSmallDateTime, 4, 0, 0, Expect::Text, [](const Layout& l) { return l.SmallDateTime(65535, 1439); }},
        {"v_num", kNumericN, 6, 10, 0, Expect::Numeric, [](const Layout&) { return NumericBytes(false, 9876543210, 6); }},
        {"v_dec", kDecimalN, 17, 38, 10, Expect::Numeric,
         [](const Layout&) { return NumericBytes(true, 0x0123456789abcdefull, 17); }},
        {"v_text", kText, 16, 0, 0, Expect::Pointer, [](const Layout& l) { return l.TextPointer(77777); }},
        {"v_image", kImage, 16, 0, 0, Expect::Pointer, [](const Layout& l) { return l.TextPointer(-2); }},
        {"v_null", kChar, 10, 0, 0, Expect::Literal, [](const Layout&) { return Bytes{}; }, ""},
    };
}

// Works on its own copy and without the renderers' StripCommas, so a mistake there cannot slip
// into the expected text as well.
std::string WithoutCommas(std::string s)
{
    std::erase(s, ',');
    return s;
}

// Takes no account of the test parameter: one sample has one expected text, whichever library
// decodes it and whichever order the page has. That is how an error in byte swapping shows up as a
// difference.
std::string Expected(const SampleColumn& c)
{
    // Layout(false) is little-endian and stands for host order, so these expectations presuppose a
    // little-endian machine.
    const Bytes host = c.value(Layout(false));
    // A sample that FreeTDS cannot convert throws, so it fails the test instead of being compared
    // as an empty text.
    auto text = [](std::optional<std::string> t) {
        if (!t)
            throw std::runtime_error("FreeTDS cannot convert a sample value");
        return *t;
    };
    switch (c.expect) {
    case Expect::Text: return text(FreeTdsText(c.type, host));
    case Expect::Number: return WithoutCommas(text(FreeTdsText(c.type, host)));
    // Precision and scale are passed separately because the stored value bytes do not contain
    // them.
    case Expect::Numeric: return WithoutCommas(text(FreeTdsNumericText(c.type, c.prec, c.scale, host)));
    case Expect::Pointer:
        // The int is signed: TextPointer(-2) gives "-2 :image ptr", and 0x00050607 gives "329223
        // :image ptr". The value must have at least 4 bytes; the pointer samples declare 16.
        return text(FreeTdsText(kInt, Bytes(host.begin(), host.begin() + 4))) +
               (c.type == kText ? " :text ptr" : " :image ptr");
    case Expect::Literal: return c.literal;
    }
    // Every enumerator returns above; this only gives the function a value at its end.
    return {};
}

using RenderValuesTest = LibraryConfigTest;

// Builds one row holding all samples, decodes it through a data page and compares column by
// column. The column array, the row's values and the final checks must all follow the same order.
TEST_P(RenderValuesTest, EveryDatatypeFixedAndVariable)
{
    const bool big = GetParam().bigEndian;
    const Layout layout(big);
    const auto fixed = FixedColumns();
    const auto variable = VariableColumns();

    // Columns in colid order: the fixed ones at consecutive offsets from 2, two bit
    // columns sharing the byte after them, then the variable ones (-1, -2, ...).
    cColumnArray columns;
    int offset = 2;
    int colid = 1;
    int L = 0;
    // Held back until the loop is done, because the writer needs L at construction and L is known
    // only after the last fixed column.
    std::vector<std::pair<int, Bytes>> fixedBytes;
    for (const SampleColumn& c : fixed) {
        columns.Insert(cColumn(c.name, c.type, c.length, static_cast<int16_t>(offset), c.prec, c.scale, colid++));
        fixedBytes.emplace_back(offset, c.value(layout));
        offset += c.length;
    }
    // The fixed samples take 103 bytes from offset 2, so the bit byte is at 105 and L becomes 106.
    const int bitOffset = offset++;
    // Neither column states its bit number; the decoder hands out bits in array order, so c_bit1
    // must be inserted first to get bit 0.
    columns.Insert(cColumn("c_bit1", kBit, 1, static_cast<int16_t>(bitOffset), 0, 0, colid++));
    columns.Insert(cColumn("c_bit2", kBit, 1, static_cast<int16_t>(bitOffset), 0, 0, colid++));
    L = offset;
    for (std::size_t k = 0; k < variable.size(); ++k) {
        const SampleColumn& c = variable[k];
        // The first variable column gets -1 and the sixteenth -16, matching the order of the Var
        // calls below.
        columns.Insert(cColumn(c.name, c.type, c.length, static_cast<int16_t>(-1 - static_cast<int>(k)), c.prec,
                               c.scale, colid++));
    }

    RowWriter writer(big, L);
    for (const auto& [at, bytes] : fixedBytes)
        writer.Fixed(at, bytes);
    writer.Fixed(bitOffset, {0x02});  // bit 0 clear (c_bit1), bit 1 set (c_bit2)
    for (const SampleColumn& c : variable)
        writer.Var(c.value(layout));
    const Bytes row = writer.Build();

    PageBuilder page(big);
    // The data page supplies the row-length offset itself, from the two bytes at 30, so L has to
    // be stored there. The row follows the 32-byte header.
    page.Header(600, 0, 0, 1001).Rows(1).Slot(0, 32).Put2(30, static_cast<uint16_t>(L)).PutBytes(32, row.data(), row.size());
    cPage decoded;
    std::copy(page.bytes.begin(), page.bytes.end(), decoded.Buffer());

    // The last argument, 0, is not used for a data page. A result of 1 means that no column failed
    // to convert.
    EXPECT_EQ(DecodePageRow(static_cast<int>(columns.size()), columns, decoded, 0, 0), 1);

    // Runs on through all the checks below, so the two bit columns must be checked between the
    // fixed and the variable ones.
    std::size_t i = 0;
    for (const SampleColumn& c : fixed)
        EXPECT_EQ(columns[i++].value, Expected(c)) << c.name;
    EXPECT_EQ(columns[i++].value, "0") << "c_bit1";
    EXPECT_EQ(columns[i++].value, "1") << "c_bit2";
    for (const SampleColumn& c : variable)
        EXPECT_EQ(columns[i++].value, Expected(c)) << c.name;
    EXPECT_TRUE(ui.messages.empty());
}

// Texts stated outright: the byte order decides which integer four bytes are, and the
// libraries print dates, money and pointers the same way.
TEST_P(RenderValuesTest, KnownTexts)
{
    // Both texts differ only for the integers given as raw bytes; values built with the page's
    // layout read the same in either order.
    struct Case {
        const char* what;
        uint8_t type;
        uint8_t length;
        Bytes bytes;  // as they stand in the row
        std::string bigEndian;
        std::string littleEndian;
        uint8_t prec = 0;
        uint8_t scale = 0;
    };
    const Layout l(GetParam().bigEndian);
    // In 00 00 01 00 the 1 weighs 256 read big-endian and 65536 read little-endian. Datetime
    // counts 300ths of a second, so 36001 * 300 is 10:00:01; smalldatetime counts minutes, so 61
    // is 1:01; money counts ten-thousandths, so 12345600 is 1234.5600.
    const std::vector<Case> cases = {
        {"int 00 00 01 00", kInt, 4, {0x00, 0x00, 0x01, 0x00}, "256", "65536"},
        {"smallint 01 00", kSmallInt, 2, {0x01, 0x00}, "256", "1"},
        {"text pointer 1234", kText, 16, l.TextPointer(1234), "1234 :text ptr", "1234 :text ptr"},
        {"image pointer 9", kImage, 16, l.TextPointer(9), "9 :image ptr", "9 :image ptr"},
        {"datetime", kDateTime, 8, l.DateTime(35430, 36001 * 300), "Jan  2 1997 10:00:01:000AM",
         "Jan  2 1997 10:00:01:000AM"},
        {"smalldatetime", kSmallDateTime, 4, l.SmallDateTime(35430, 61), "Jan  2 1997  1:01:00:000AM",
         "Jan  2 1997  1:01:00:000AM"},
        {"money 1234.56", kMoney, 8, l.Money(12345600), "1234.5600", "1234.5600"},
        {"smallmoney -0.01", kSmallMoney, 4, l.SmallMoney(-100), "-0.0100", "-0.0100"},
        {"numeric(5,2) 123.45", kNumericN, 4, NumericBytes(false, 12345, 4), "123.45", "123.45", 5, 2},
        {"binary", kBinary, 3, {0xab, 0x01, 0x0f}, "ab010f", "ab010f"},
    };
    for (const Case& c : cases) {
        cColumnArray columns;
        columns.Insert(cColumn("c", c.type, c.length, 2, c.prec, c.scale, 1));
        // The row is just the two leading bytes and the value, 6 bytes for an int. Without
        // variable columns no row length follows, so the row's size can serve as L in the call
        // below.
        Bytes row = RowWriter(GetParam().bigEndian, 2 + static_cast<int>(c.bytes.size())).Fixed(2, c.bytes).Build();
        ASSERT_EQ(DecodeRow(1, columns, static_cast<int>(row.size()), row), 1) << c.what;
        EXPECT_EQ(columns[0].value, GetParam().bigEndian ? c.bigEndian : c.littleEndian) << c.what;
    }
}

// Expected texts come from FreeTDS in all six configurations, so the other two libraries are held
// to its output.
INSTANTIATE_TEST_SUITE_P(Libraries, RenderValuesTest,
                         ::testing::Values(LibraryConfig{Library::FreeTds, true}, LibraryConfig{Library::FreeTds, false},
                                           LibraryConfig{Library::ImageSybase, true},
                                           LibraryConfig{Library::ImageSybase, false},
                                           LibraryConfig{Library::ImageMicrosoft, true},
                                           LibraryConfig{Library::ImageMicrosoft, false}),
                         LibraryConfigName);

}  // namespace
}  // namespace rows_test
