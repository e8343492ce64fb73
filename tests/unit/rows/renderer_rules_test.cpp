// The renderers' own rules around the library's conversion: what a failed or empty
// conversion shows, what is passed to the library, char trimming, over-long values and
// numeric types the library cannot convert.
#include "pages/byte_order.h"
#include "rows/renderers.h"
#include "server/conversion_probe.h"
#include "server/binding.h"
#include "server/connection.h"
#include "unit/rows/conversion_library.h"

#include <sstream>

namespace rows_test {
namespace {

using namespace dbtype;

// The stand-in libraries answer every conversion with a result the test sets and write
// nothing into the target, so the texts below come from the renderers alone.
class RendererResultTest : public FakeSlotsTest {
protected:
    void SetUp() override
    {
        FakeSlotsTest::SetUp();
        ASSERT_NE(GetLibraryVersion(), nullptr);
        SetBigEndianPages(true);
    }
    void SetResult(int r) { sybase.Call<void(int)>("fake_set_convert_result", r); }

    cScratch scratch{};
    int bits = 0;
};

TEST_F(RendererResultTest, TextsForFailedAndEmptyConversions)
{
    struct Case {
        uint8_t type;
        bool variable;
        int r;
        std::string text;
        int result;
    };
    const std::vector<Case> cases = {
        {kChar, false, -1, "*", 0},
        {kChar, false, 0, " ", 1},  // blanks only, trimmed away by the library
        {kChar, true, -1, "*", 0},
        {kChar, true, 0, " ", 1},
        {kDateTime, false, 0, "BAD", 1},
        {kDateTime, false, -1, "BAD", 0},
        {kSmallDateTime, false, 0, "BAD", 1},
        {kDateTime, true, 0, "*", 1},
        {kSmallDateTime, true, -1, "*", 0},
        {kText, false, 0, "* :text ptr", 1},
        {kImage, false, -1, "* :image ptr", 0},
        {kText, true, -1, "* :text ptr", 0},
        {kImage, true, 0, "* :image ptr", 1},
        {kFloat, false, 0, "*", 1},
        {kReal, false, 0, "*", 1},
        {kBinary, false, -1, "*", 0},
        {kBinary, false, 0, "", 1},
        {kBinary, true, 0, "", 1},
        {kInt, false, -1, "", 0},
        {kInt, true, 0, "", 1},
        {kMoney, false, -1, "", 0},
    };
    // Blanks: a char value holding a NUL converts piece by piece (below).
    const Bytes row(64, ' ');
    const Bytes value(16, ' ');
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << (c.variable ? " variable" : " fixed") << " r=" << c.r);
        SetResult(c.r);
        const uint8_t length = c.type == kSmallDateTime ? 4 : c.type == kText || c.type == kImage ? 16 : 8;
        cColumn column("c", c.type, length, c.variable ? -1 : 2, 0, 0, 1);
        column.value = "stale";
        const int result = c.variable ? RenderVariable(column, RowBytes(value.data(), length), scratch)
                                      : RenderFixed(column, bits, scratch, row);
        EXPECT_EQ(column.value, c.text);
        EXPECT_EQ(result != 0, c.result != 0);
    }
}

// The call each renderer makes: source type and length, target type and length.
TEST_F(RendererResultTest, ConversionCalls)
{
    struct Case {
        const char* what;
        cColumn column;
        bool variable;
        std::size_t len;
        bool microsoftServer;
        std::string call;
    };
    const std::vector<Case> cases = {
        {"char on a Sybase server", cColumn("c", kChar, 8, 2, 0, 0, 1), false, 0, false, "dbconvert 47 8 47 -2 "},
        {"char on a Microsoft server", cColumn("c", kChar, 8, 2, 0, 0, 1), false, 0, true, "dbconvert 47 8 47 -1 "},
        {"varchar", cColumn("c", kChar, 30, -1, 0, 0, 1), true, 5, false, "dbconvert 47 5 47 -1 "},
        {"tinyint", cColumn("c", kTinyInt, 1, 2, 0, 0, 1), false, 0, false, "dbconvert 48 1 47 -1 "},
        {"text pointer", cColumn("c", kText, 16, 2, 0, 0, 1), false, 0, false, "dbconvert 56 16 47 -1 "},
        {"intn of 2", cColumn("c", kSmallInt, 2, -1, 0, 0, 1), true, 2, false, "dbconvert 52 2 47 -1 "},
        {"datetimn of 4", cColumn("c", kSmallDateTime, 4, -1, 0, 0, 1), true, 4, false, "dbconvert 58 4 47 -1 "},
        {"numeric", cColumn("c", kNumericN, 6, 2, 10, 2, 1), false, 0, false, "dbconvert_ps 108 6 47 -1 p=10 s=2"},
        {"decimal", cColumn("c", kDecimalN, 9, -1, 18, 4, 1), true, 9, false, "dbconvert_ps 106 9 47 -1 p=18 s=4"},
    };
    const Bytes bytes(64, ' ');
    for (const Case& c : cases) {
        sybase.Reset();
        ServerConnection().serverIsMicrosoft = c.microsoftServer;
        cColumn column = c.column;
        if (c.variable)
            RenderVariable(column, RowBytes(bytes.data(), c.len), scratch);
        else
            RenderFixed(column, bits, scratch, bytes);
        EXPECT_NE(sybase.Log().find(c.call), std::string::npos) << c.what << "\n" << sybase.Log();
    }
}

// A char value holding NUL bytes converts as the pieces between them, so that no NUL
// ends the library's text early: each piece before a NUL with its own length as the
// target length, the last piece with the renderer's own; a NUL-only piece makes no call.
TEST_F(RendererResultTest, CharWithNulsConvertsThePiecesBetweenThem)
{
    struct Case {
        const char* what;
        std::string stored;
        bool variable;
        bool microsoftServer;
        std::string calls;
    };
    const std::vector<Case> cases = {
        {"fixed, Sybase", std::string("A\0BC    ", 8), false, false, "dbconvert 47 1 47 1 \ndbconvert 47 6 47 -2 \n"},
        {"fixed, Microsoft", std::string("A\0BC    ", 8), false, true, "dbconvert 47 1 47 1 \ndbconvert 47 6 47 -1 \n"},
        {"variable", std::string("ab\0\0c", 5), true, false, "dbconvert 47 2 47 2 \ndbconvert 47 1 47 -1 \n"},
        {"variable ending with NUL", std::string("ab \0", 4), true, false, "dbconvert 47 3 47 3 \n"},
        {"NULs only", std::string("\0\0\0", 3), true, false, ""},
    };
    DecideConversionRoutes();  // the probe's own calls come first, once for the library
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sybase.Reset();
        ServerConnection().serverIsMicrosoft = c.microsoftServer;
        Bytes row(2, 0);
        row.insert(row.end(), c.stored.begin(), c.stored.end());
        cColumn column("c", kChar, static_cast<uint8_t>(c.stored.size()), c.variable ? -1 : 2, 0, 0, 1);
        const int result = c.variable ? RenderVariable(column, RowBytes(row.data() + 2, c.stored.size()), scratch)
                                      : RenderFixed(column, bits, scratch, row);
        EXPECT_EQ(result, 1);
        std::string calls;
        std::istringstream log(sybase.Log());
        for (std::string line; std::getline(log, line);)
            if (line.rfind("dbconvert ", 0) == 0)
                calls += line.substr(0, line.find(" t0=") + 1) + "\n";  // without the target's first bytes
        EXPECT_EQ(calls, c.calls);
    }
    // A piece that fails fails the value.
    SetResult(-1);
    Bytes row{0, 0, 'a', 0, 'b'};
    cColumn column("c", kChar, 3, -1, 0, 0, 1);
    EXPECT_EQ(RenderVariable(column, RowBytes(row.data() + 2, 3), scratch), 0);
    EXPECT_EQ(column.value, "*");
}

// The nullable types whose declared length NormalizeType leaves alone (intn, moneyn,
// datetimn of another length) are variable columns of int, money and datetime values:
// their bytes reach the library in the machine's order, chosen by the value's length.
TEST_F(RendererResultTest, VariableIntnMoneynAndDatetimnValuesInMachineOrder)
{
    struct Case {
        uint8_t type;
        Bytes stored;  // the value as a big-endian page holds it
        Bytes host;    // what the library must get from such a page
    };
    const std::vector<Case> cases = {
        {kIntN, {0x00, 0x00, 0x01, 0x02}, {0x02, 0x01, 0x00, 0x00}},
        {kIntN, {0x01, 0x02}, {0x02, 0x01}},
        {kIntN, {0x7f}, {0x7f}},
        {kMoneyN, {0x00, 0x00, 0x30, 0x39}, {0x39, 0x30, 0x00, 0x00}},
        {kMoneyN, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x30, 0x39}, {0x01, 0x00, 0x00, 0x00, 0x39, 0x30, 0x00, 0x00}},
        {kDateTimeN, {0x00, 0x00, 0x8c, 0x86, 0x00, 0x83, 0xd6, 0x00}, {0x86, 0x8c, 0x00, 0x00, 0x00, 0xd6, 0x83, 0x00}},
        {kDateTimeN, {0x8c, 0x86, 0x01, 0xe0}, {0x86, 0x8c, 0xe0, 0x01}},
    };
    for (const bool big : {true, false}) {
        SetBigEndianPages(big);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(c.type) << " len " << c.stored.size() << (big ? " big" : " little"));
            sybase.Reset();
            cColumn column("c", c.type, 6, -1, 0, 0, 1);
            RenderVariable(column, c.stored, scratch);
            Bytes source(64);
            source.resize(static_cast<std::size_t>(
                sybase.Call<int(unsigned char*, int)>("fake_last_source", source.data(), 64)));
            EXPECT_EQ(source, big ? c.host : c.stored);
            const std::string call = "dbconvert " + std::to_string(c.type) + " " + std::to_string(c.stored.size()) + " 47 -1 ";
            EXPECT_NE(sybase.Log().find(call), std::string::npos) << sybase.Log();
        }
    }
    // A datetimn value that converts to nothing shows "*", as a datetime one does.
    SetResult(0);
    cColumn column("c", kDateTimeN, 6, -1, 0, 0, 1);
    EXPECT_EQ(RenderVariable(column, Bytes(8, 0), scratch), 1);
    EXPECT_EQ(column.value, "*");
}

TEST_F(RendererResultTest, NumericThroughTheMicrosoftLibraryIsAPlainConversion)
{
    UnloadClientLibrary();
    PreferMicrosoftLibrary();
    ASSERT_NE(GetLibraryVersion(), nullptr);
    ASSERT_TRUE(MicrosoftLibrary());
    microsoft.Reset();
    const Bytes row(16, 0);
    cColumn column("c", kNumericN, 6, 2, 10, 2, 1);
    RenderFixed(column, bits, scratch, row);
    // A char target carries no precision: the call is dbconvert with the image.
    EXPECT_NE(microsoft.Log().find("dbconvert 108 6 47 -1 "), std::string::npos) << microsoft.Log();
}

TEST_F(RendererResultTest, NumericImageIsPrecisionScaleAndTheValueBytes)
{
    cColumn column("c", kNumericN, 6, 2, 10, 2, 1);
    const Bytes value = {1, 0x00, 0x00, 0x00, 0x30, 0x39};
    scratch.fill(0xEE);
    NumericImage(scratch, value.data(), value.size(), column);
    EXPECT_EQ(Bytes(scratch.begin(), scratch.begin() + 9), (Bytes{10, 2, 1, 0, 0, 0, 0x30, 0x39, 0xEE}));
    // Fewer bytes in the row than the column's length: the rest are zero, nothing else
    // is read.
    scratch.fill(0xEE);
    NumericImage(scratch, value.data(), 3, column);
    EXPECT_EQ(Bytes(scratch.begin(), scratch.begin() + 9), (Bytes{10, 2, 1, 0, 0, 0, 0, 0, 0xEE}));
}

TEST(StripCommasTest, RemovesEveryComma)
{
    struct Case {
        std::string in, out;
    };
    for (const Case& c : {Case{"1,234.56", "1234.56"}, Case{"1,234,567", "1234567"}, Case{",,", ""},
                          Case{"12", "12"}, Case{"", ""}}) {
        std::string text = c.in;
        StripCommas(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// Through FreeTDS: trimming of fixed char values, the cap on over-long values and the
// numeric types FreeTDS does not convert.
class RendererLibraryTest : public CoreTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(LoadConversionLibrary(Library::FreeTds, sybaseSlot, microsoftSlot));
        ServerConnection().serverIsMicrosoft = GetParam();
    }

    std::optional<ScopedEnv> sybaseSlot;
    std::optional<ScopedEnv> microsoftSlot;
    cScratch scratch{};
    int bits = 0;
};

TEST_P(RendererLibraryTest, FixedCharLosesTrailingWhiteSpace)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"ab      ", "ab"},
        {"        ", " "},
        {"a\tb \t\n\r\v\f", "a\tb"},
        {"\t\t\t", "\t"},
        {" x      ", " x"},
        {"abcdefgh", "abcdefgh"},
        // A NUL is a byte of the value like any other: it is kept, and so is what
        // follows it; only white space at the end goes.
        {std::string("x\0\0\0", 4), std::string("x\0\0\0", 4)},
        {std::string("A\0BC    ", 8), std::string("A\0BC", 4)},
        {std::string("ab \0    ", 8), std::string("ab \0", 4)},
        {std::string("\0       ", 8), std::string("\0", 1)},
        {std::string("\0\0\0\0", 4), std::string("\0\0\0\0", 4)},
    };
    for (const Case& c : cases) {
        Bytes row(2, 0);
        row.insert(row.end(), c.bytes.begin(), c.bytes.end());
        cColumn column("c", kChar, static_cast<uint8_t>(c.bytes.size()), 2, 0, 0, 1);
        EXPECT_EQ(RenderFixed(column, bits, scratch, row), 1);
        EXPECT_EQ(column.value, c.text) << "[" << c.bytes << "]";
    }
}

TEST_P(RendererLibraryTest, ValueLongerThanTheScratchBufferIsCut)
{
    const std::string long300(300, 'z');
    cColumn column("c", kChar, 255, -1, 0, 0, 1);
    const Bytes value(long300.begin(), long300.end());
    EXPECT_EQ(RenderVariable(column, value, scratch), 1);
    EXPECT_EQ(column.value, std::string(256, 'z'));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Column too long (allign overrun)");

    cColumn binary("b", kBinary, 255, -1, 0, 0, 1);
    const Bytes bytes(257, 0xab);
    EXPECT_EQ(RenderVariable(binary, bytes, scratch), 1);
    std::string hex;
    for (int i = 0; i < 256; ++i)
        hex += "ab";
    EXPECT_EQ(binary.value, hex);
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_P(RendererLibraryTest, NumericTypesTheLibraryCannotConvertShowNum)
{
    ASSERT_FALSE(FreeTdsWillConvert(kFloatN, kChar));
    const Bytes row(16, 0x11);
    cColumn fixed("f", kFloatN, 6, 2, 0, 0, 1);
    EXPECT_EQ(RenderFixed(fixed, bits, scratch, row), 1);
    EXPECT_EQ(fixed.value, "<NUM>");
    cColumn variable("v", kFloatN, 6, -1, 0, 0, 1);
    EXPECT_EQ(RenderVariable(variable, RowBytes(row.data(), 6), scratch), 1);
    EXPECT_EQ(variable.value, "<NUM>");
}

TEST_P(RendererLibraryTest, NullVariableValueClearsTheScratchBuffer)
{
    scratch.fill(0x55);
    cColumn column("c", kInt, 4, -1, 0, 0, 1);
    column.value = "stale";
    EXPECT_EQ(RenderVariable(column, RowBytes(), scratch), 1);
    EXPECT_EQ(column.value, "");
    EXPECT_TRUE(std::all_of(scratch.begin(), scratch.begin() + 255, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(scratch[255], 0x55);
}

INSTANTIATE_TEST_SUITE_P(ServerKinds, RendererLibraryTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "MicrosoftServer" : "SybaseServer";
                         });

}  // namespace
}  // namespace rows_test
