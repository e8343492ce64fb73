// The conversion probe: which datatypes take the own formatter with the loaded library.
// With FreeTDS and the image server libraries every probed type does; a library whose
// texts differ for one type (variant_dblib.c: FreeTDS's conversions but for that type)
// keeps that type, and only that one, on the library's path; the switch and the profile
// key send every type to the library; the decision goes with the library.
#include "pages/byte_order.h"
#include "rows/renderers.h"
#include "server/binding.h"
#include "server/connection.h"
#include "server/conversion_probe.h"
#include "base/profile.h"
#include "unit/rows/conversion_library.h"
#include "unit/server/variant_library.h"

#include <array>
#include <cstring>

namespace {

using rows_test::Library;

constexpr const char kAllOwn[] =
    "Own conversions: tinyint, bit, smallint, int, money, smallmoney, datetime, smalldatetime, decimal, numeric, "
    "float, real, char, varchar, binary, varbinary; through the client library: every other type";

constexpr std::array<int, 16> kProbedTypes = {48, 50, 52, 56, 60, 122, 61, 58, 106, 108, 62, 59, 47, 39, 45, 37};

// The library's text of a value, through the entry point.
std::string Converted(int type, const void* value, int32_t length, int targetLength = -1)
{
    std::array<char, 1024> target;
    const CharText t = ConvertToCharText(type, static_cast<const uint8_t*>(value), length, targetLength, nullptr,
                                         target.data(), target.size());
    return t.result < 0 ? "(failed)" : std::string(target.data(), t.length);
}

class ConversionProbeTest : public CoreTest {
protected:
    bool Load(Library library) { return rows_test::LoadConversionLibrary(library, sybaseSlot, microsoftSlot); }

    // The variant library in the Sybase slot, formatting `type` otherwise.
    void LoadVariant(int type, const char* from, const char* to)
    {
        UnloadClientLibrary();
        variant.Set(type, from, to);
        sybaseSlot.emplace("TESSAROK_SYBDB", variant.Path());
        microsoftSlot.emplace("TESSAROK_NTWDB", std::string(kMissingLibrary));
        ASSERT_NE(GetLibraryVersion(), nullptr);
    }

    std::optional<ScopedEnv> sybaseSlot;
    std::optional<ScopedEnv> microsoftSlot;
    VariantLibrary variant;
};

TEST_F(ConversionProbeTest, EveryProbedTypeIsOwnWithFreeTdsAndTheImageServers)
{
    for (Library library : {Library::FreeTds, Library::ImageSybase, Library::ImageMicrosoft}) {
        SCOPED_TRACE(rows_test::LibraryName(library));
        ResetProgramState();
        ASSERT_TRUE(Load(library));
        EXPECT_EQ(ConversionRouteText(), kAllOwn);
        for (int type : kProbedTypes)
            EXPECT_TRUE(OwnConversion(type)) << type;
        // intn, moneyn, datetimn, floatn of other lengths and the Microsoft codes of
        // decimal and numeric are never the formatter's.
        for (int type : {38, 55, 63, 109, 110, 111, 34, 35})
            EXPECT_FALSE(OwnConversion(type)) << type;
    }
}

// One probe that differs is enough: the type goes to the library, every other stays own.
TEST_F(ConversionProbeTest, ATypeWhoseTextsDifferGoesToTheLibraryAlone)
{
    struct Case {
        int type;
        const char* from;
        const char* to;
        const char* what;
    };
    const Case cases[] = {
        {61, "Sep", "sept.", "another locale's name of one month"},
        {58, "PM", "pm", "another locale's afternoon"},
        {61, ":997", ":996", "milliseconds of the last tick residue rounded otherwise"},
        {58, "12:00:00:000PM", "12:00:00:000AM", "minutes past one day carried otherwise"},
        {108, "-0.00", "0.00", "no negative zero"},
        {106, "1.0000", "1.00", "fewer decimals of one scale"},
        {60, ".0001", ".00", "money with 2 decimals"},
        {122, "-214748.3648", "-214748.365", "smallmoney's minimum rounded"},
        {62, "nan", "NaN", "another NaN"},
        {59, "inf", "Infinity", "another infinity"},
        {56, "-2147483648", "-2147483647", "int's minimum"},
        {52, "32767", "32,767", "smallint's maximum with a group separator"},
        {48, "255", "-1", "tinyint read as signed"},
        {50, "1", "-1", "a set bit shown otherwise"},
        {47, "ab  ", "ab", "char trimmed under -2 too"},
        {39, "a\t", "a", "varchar losing other white space"},
        {45, "ff", "FF", "upper-case hexadecimal"},
        {37, "0a", "a", "varbinary without leading zeros"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadVariant(c.type, c.from, c.to);
        for (int type : kProbedTypes)
            EXPECT_EQ(OwnConversion(type), type != c.type) << type;
    }
}

// The variant library in the slot: a type the probe refused gives the library's text, a
// type it proved gives the formatter's (here seen through a value the probe set does not
// hold and the variant changes); the renderers convert through the same route.
TEST_F(ConversionProbeTest, EachTypeGoesItsRoute)
{
    const int32_t unprobed = 424242;
    variant.Set(56, "424242", "four");
    // Not in the probe set: int stays own, and its value is the formatter's.
    sybaseSlot.emplace("TESSAROK_SYBDB", variant.Path());
    microsoftSlot.emplace("TESSAROK_NTWDB", std::string(kMissingLibrary));
    ASSERT_NE(GetLibraryVersion(), nullptr);
    ASSERT_TRUE(OwnConversion(56));
    EXPECT_EQ(Converted(56, &unprobed, 4), "424242");
    const std::array<int32_t, 2> date = {36000, 300 * 3600 * 21};
    EXPECT_EQ(Converted(61, date.data(), 8), "Jul 26 1998  9:00:00:000PM");

    // datetime refused: its values are the library's.
    LoadVariant(61, "Jul", "juil.");
    ASSERT_FALSE(OwnConversion(61));
    EXPECT_EQ(Converted(61, date.data(), 8), "juil. 26 1998  9:00:00:000PM");

    // The renderers: a fixed int and a fixed datetime column of a little-endian row.
    UnloadClientLibrary();
    variant.Set(61, "Jul", "juil.");
    ASSERT_NE(GetLibraryVersion(), nullptr);
    SetBigEndianPages(false);
    std::array<uint8_t, 16> row{};
    std::memcpy(row.data(), &unprobed, 4);
    std::memcpy(row.data() + 4, date.data(), 8);
    cScratch scratch{};
    int bits = 0;
    cColumn number("n", dbtype::kInt, 4, 0, 0, 0, 1);
    cColumn when("w", dbtype::kDateTime, 8, 4, 0, 0, 2);
    ASSERT_EQ(RenderFixed(number, bits, scratch, RowBytes(row.data(), row.size())), 1);
    ASSERT_EQ(RenderFixed(when, bits, scratch, RowBytes(row.data(), row.size())), 1);
    EXPECT_EQ(number.value, "424242");
    EXPECT_EQ(when.value, "juil. 26 1998  9:00:00:000PM");
}

TEST_F(ConversionProbeTest, LibraryConversionsSendEveryTypeToTheLibrary)
{
    const int32_t unprobed = 424242;
    for (bool byProfile : {false, true}) {
        SCOPED_TRACE(byProfile ? "profile key" : "switch");
        ResetProgramState();
        SetUi(&ui);
        if (byProfile)
            CurrentProfile().WriteInt("DBMS", profile_key::kLibraryConversions, 1);
        else
            ForceLibraryConversions();
        EXPECT_TRUE(LibraryConversionsForced());
        LoadVariant(56, "424242", "four");
        for (int type : kProbedTypes)
            EXPECT_FALSE(OwnConversion(type)) << type;
        EXPECT_EQ(Converted(56, &unprobed, 4), "four");
        EXPECT_EQ(ConversionRouteText(), "Conversions: every type through the client library (library conversions)");
        if (byProfile)
            CurrentProfile().WriteInt("DBMS", profile_key::kLibraryConversions, 0);
    }
    ResetProgramState();
    EXPECT_FALSE(LibraryConversionsForced());
}

// The decision is the loaded library's: unloading forgets it, the next library is probed
// anew.
TEST_F(ConversionProbeTest, TheDecisionGoesWithTheLibrary)
{
    LoadVariant(58, "Jan", "janv.");
    EXPECT_FALSE(OwnConversion(58));
    EXPECT_TRUE(OwnConversion(61));
    UnloadClientLibrary();
    EXPECT_FALSE(Binding().conversionRoutes.decided);
    EXPECT_FALSE(OwnConversion(61));  // no library: nothing is decided
    EXPECT_FALSE(Binding().conversionRoutes.decided);
    EXPECT_EQ(ConversionRouteText(), "Conversions: no client library is loaded");

    ASSERT_TRUE(Load(Library::ImageSybase));
    EXPECT_TRUE(OwnConversion(58));
    EXPECT_EQ(ConversionRouteText(), kAllOwn);
}

// The stand-in library writes nothing and answers every conversion alike: no type is
// proven, and the renderers' rules around the library's results stay as they were.
TEST_F(ConversionProbeTest, AStandInLibraryIsNeverProven)
{
    FakeLibrary fake(TESSAROK_FAKE_SYBDB);
    sybaseSlot.emplace("TESSAROK_SYBDB", fake.Path());
    microsoftSlot.emplace("TESSAROK_NTWDB", std::string(kMissingLibrary));
    ASSERT_NE(GetLibraryVersion(), nullptr);
    for (int result : {8, 1, 0, -1}) {
        UnloadClientLibrary();
        fake.Call<void(int)>("fake_set_convert_result", result);
        ASSERT_NE(GetLibraryVersion(), nullptr);
        EXPECT_EQ(ConversionRouteText(), "Conversions: every type through the client library") << result;
    }
}

// Without a library the entry point gives the wrappers' result and an empty text.
TEST_F(ConversionProbeTest, WithoutALibraryNothingIsConverted)
{
    const int32_t value = 7;
    std::array<char, 16> target;
    target.fill('#');
    const CharText t = ConvertToCharText(56, reinterpret_cast<const uint8_t*>(&value), 4, -1, nullptr,
                                         target.data(), target.size());
    EXPECT_EQ(t.result, 0);
    EXPECT_EQ(t.length, 0u);
    EXPECT_EQ(target[0], 0);
}

// The entry point's text ends at the first NUL byte (the renderers keep what is before
// it), and the null value is empty.
TEST_F(ConversionProbeTest, TextLengthsOfTheOwnPath)
{
    ASSERT_TRUE(Load(Library::ImageSybase));
    ASSERT_TRUE(OwnConversion(47));
    std::array<char, 64> target;
    const char text[] = "ab\0cd  ";
    CharText t = ConvertToCharText(47, reinterpret_cast<const uint8_t*>(text), 7, -2, nullptr, target.data(),
                                   target.size());
    EXPECT_EQ(t.result, 7);
    EXPECT_EQ(t.length, 2u);
    EXPECT_EQ(std::string(target.data(), 8), std::string("ab\0cd  \0", 8));
    t = ConvertToCharText(47, reinterpret_cast<const uint8_t*>(text), 0, -1, nullptr, target.data(), target.size());
    EXPECT_EQ(t.result, 1);
    EXPECT_EQ(t.length, 0u);

}

// A decimal or numeric value takes the formatter only with the precision and scale of its
// own bytes, the call the probe made; any other call of it is the library's.
TEST_F(ConversionProbeTest, DecimalAndNumericTakeTheOwnPathWithTheirOwnPrecision)
{
    variant.Set(108, "-123.45", "library");  // a value the probe set does not hold
    sybaseSlot.emplace("TESSAROK_SYBDB", variant.Path());
    microsoftSlot.emplace("TESSAROK_NTWDB", std::string(kMissingLibrary));
    ASSERT_NE(GetLibraryVersion(), nullptr);
    ASSERT_TRUE(OwnConversion(108));
    const std::array<uint8_t, 8> numeric = {10, 2, 1, 0, 0, 0, 0x30, 0x39};
    const dblib::TypeInfo same{10, 2};
    const dblib::TypeInfo other{10, 4};
    struct Case {
        const dblib::TypeInfo* typeInfo;
        const char* text;
    };
    for (const Case& c : {Case{&same, "-123.45"}, Case{&other, "library"}, Case{nullptr, "library"}}) {
        std::array<char, 64> target;
        const CharText t = ConvertToCharText(108, numeric.data(), 6, -1, c.typeInfo, target.data(), target.size());
        EXPECT_EQ(std::string(target.data(), t.length), c.text);
        EXPECT_EQ(t.result, static_cast<int>(std::strlen(c.text)));
    }
}

}  // namespace
