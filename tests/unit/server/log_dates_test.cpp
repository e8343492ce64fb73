// The route of the log's dates: the own text and crack with FreeTDS and the image server
// libraries; the library's with a library whose date text or crack differs on one value of
// the probe set (variant_dblib.c), with library conversions forced, and for a connection
// the route is not decided for; the decision per connection and per loaded library, made
// only by DecideDateRoute.
#include "server/binding.h"
#include "server/connection.h"
#include "server/conversion_probe.h"
#include "server/log_dates.h"
#include "base/profile.h"
#include "support/freetds_text.h"
#include "unit/rows/conversion_library.h"
#include "unit/server/variant_library.h"

#include <cstring>
#include <thread>

namespace {

using rows_test::Library;

DBPROCESS* Token(uintptr_t n)
{
    return reinterpret_cast<DBPROCESS*>(n);
}
// Connections of the variant library: tokens no server stands behind.
DBPROCESS* const kFirst = Token(0x1000);
DBPROCESS* const kSecond = Token(0x2000);

// Wednesday 15 June 1977 15:04:05.007: a year the probe set does not hold.
constexpr dblib::DateTime kUnprobed{28289, (15 * 3600 + 4 * 60 + 5) * 300 + 2};
constexpr DateRecord kUnprobedRecord{1977, 5, 15, 166, 3, 15, 4, 5, 7, 0};
constexpr const char kUnprobedText[] = "Jun 15 1977  3:04:05:007PM";
// The variant library's, with "1977" made "1976" in the text and the record.
constexpr DateRecord kVariantRecord{1976, 5, 15, 166, 3, 15, 4, 5, 7, 0};
constexpr const char kVariantText[] = "Jun 15 1976  3:04:05:007PM";

std::string FreeTdsDate(const dblib::DateTime& datetime)
{
    std::vector<uint8_t> bytes(sizeof datetime);
    std::memcpy(bytes.data(), &datetime, sizeof datetime);
    return FreeTdsText(61, bytes).value_or("(failed)");
}

DateRecord Cracked(DBPROCESS* connection, const dblib::DateTime& datetime, dblib::RETCODE expected = dblib::kSucceed)
{
    DateRecord r{};
    EXPECT_EQ(CrackLogDate(connection, r, datetime), expected);
    return r;
}

class LogDatesTest : public CoreTest {
protected:
    bool Load(Library library) { return rows_test::LoadConversionLibrary(library, sybaseSlot, microsoftSlot); }

    // The variant library in the Sybase slot, with the variants set before.
    void LoadVariant()
    {
        UnloadClientLibrary();
        sybaseSlot.emplace("TESSAROK_SYBDB", variant.Path());
        microsoftSlot.emplace("TESSAROK_NTWDB", std::string(kMissingLibrary));
        ASSERT_NE(GetLibraryVersion(), nullptr);
    }
    // Variants of the one unprobed year, in the text and in the record.
    void VaryTheUnprobedYear()
    {
        variant.Set(61, "1977", "1976");
        variant.SetCrack(0, 1977, 1976);
    }

    std::optional<ScopedEnv> sybaseSlot;
    std::optional<ScopedEnv> microsoftSlot;
    VariantLibrary variant;
};

// Each library gives the own texts and records; a day outside 1753-9999 is still the
// library's, with or without the own route.
TEST_F(LogDatesTest, DatesAreOwnWithFreeTdsAndTheImageServers)
{
    const dblib::DateTime outside{3000000, 0};
    for (Library library : {Library::FreeTds, Library::ImageSybase, Library::ImageMicrosoft}) {
        SCOPED_TRACE(rows_test::LibraryName(library));
        ResetProgramState();
        SetUi(&ui);
        ASSERT_TRUE(Load(library));
        EXPECT_FALSE(OwnDates(nullptr));  // not decided yet
        DateRecord libraryOutside{};
        ASSERT_EQ(CrackDate(nullptr, libraryOutside, outside), dblib::kSucceed);
        DecideDateRoute(nullptr);
        EXPECT_TRUE(OwnDates(nullptr));
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(LogDateText(nullptr, kUnprobed), kUnprobedText);
        EXPECT_EQ(LogDateText(nullptr, kUnprobed), FreeTdsDate(kUnprobed));
        EXPECT_EQ(Cracked(nullptr, kUnprobed), kUnprobedRecord);
        EXPECT_EQ(LogDateText(nullptr, outside), FreeTdsDate(outside));
        EXPECT_EQ(LogDateText(nullptr, outside), "Sep 21 10113 12:00:00:000AM");
        EXPECT_EQ(Cracked(nullptr, outside), libraryOutside);
        EXPECT_EQ(libraryOutside.year, 10113);
    }
}

// One probe that differs, in the text or in the record, keeps every date on the library's
// path; the column values' own route for datetime is the row probe's alone.
TEST_F(LogDatesTest, ALibraryWhoseDateTextOrCrackDiffersKeepsTheLibrarysDates)
{
    struct Case {
        const char* from;  // text variant, or null
        const char* to;
        int field;  // crack variant (FreeTDS's record; 12 the result), or -1
        int32_t fromValue;
        int32_t toValue;
        const char* what;
    };
    const Case cases[] = {
        {"Sep", "sept.", -1, 0, 0, "another locale's name of one month"},
        {":997", ":996", -1, 0, 0, "the last tick residue rounded otherwise in the text"},
        {" 4:49:17:650PM", "11:59:59:997PM", -1, 0, 0, "ticks read as signed in the text"},
        {nullptr, nullptr, 6, 0, 7, "Sunday counted as 7"},
        {nullptr, nullptr, 10, 997, 996, "the last tick residue rounded otherwise in the record"},
        {nullptr, nullptr, 4, 366, 365, "no day 366"},
        {nullptr, nullptr, 7, 3976, 0, "ticks read as signed in the record"},
        {nullptr, nullptr, 7, 24, 0, "ticks past one day carried into the date"},
        {nullptr, nullptr, 3, 29, 28, "no 29th of a month"},
        {nullptr, nullptr, 11, 0, 60, "a time zone"},
        {nullptr, nullptr, 12, 1, 0, "a crack that fails"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        variant.Set(c.from ? 61 : 0, c.from ? c.from : "", c.to ? c.to : "");
        variant.SetCrack(c.field, c.fromValue, c.toValue);
        LoadVariant();
        DecideDateRoute(nullptr);
        EXPECT_TRUE(Binding().dateRoute.decided);
        EXPECT_FALSE(OwnDates(nullptr));
        EXPECT_EQ(OwnConversion(61), c.from == nullptr);
        // The failures the variant reported during the probe reached no one.
        EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
    }
    // Outside the probe the failing crack reports to the program's handler as ever.
    Cracked(nullptr, kUnprobed, 0);
    EXPECT_FALSE(ui.messages.empty());
}

// Proven, the own path gives the formatter's text and the own record where the library
// would give other ones; not proven (a refused text, or the route decided for another
// connection), the library's.
TEST_F(LogDatesTest, EachDateGoesItsRoute)
{
    VaryTheUnprobedYear();
    LoadVariant();
    DecideDateRoute(kFirst);
    ASSERT_TRUE(OwnDates(kFirst));
    EXPECT_EQ(LogDateText(kFirst, kUnprobed), kUnprobedText);
    EXPECT_EQ(Cracked(kFirst, kUnprobed), kUnprobedRecord);
    EXPECT_FALSE(OwnDates(kSecond));
    EXPECT_EQ(LogDateText(kSecond, kUnprobed), kVariantText);
    EXPECT_EQ(Cracked(kSecond, kUnprobed), kVariantRecord);

    variant.Set(61, "Jun", "juin");
    LoadVariant();
    DecideDateRoute(kFirst);
    ASSERT_FALSE(OwnDates(kFirst));
    EXPECT_EQ(LogDateText(kFirst, kUnprobed), "juin 15 1977  3:04:05:007PM");
    EXPECT_EQ(Cracked(kFirst, kUnprobed), kVariantRecord);
}

TEST_F(LogDatesTest, ForcedLibraryConversionsKeepTheLibrarysDates)
{
    VaryTheUnprobedYear();
    for (bool byProfile : {false, true}) {
        SCOPED_TRACE(byProfile ? "profile key" : "switch");
        ResetProgramState();
        SetUi(&ui);
        if (byProfile)
            CurrentProfile().WriteInt("DBMS", profile_key::kLibraryConversions, 1);
        else
            ForceLibraryConversions();
        LoadVariant();
        DecideDateRoute(kFirst);
        EXPECT_TRUE(Binding().dateRoute.decided);
        EXPECT_FALSE(OwnDates(kFirst));
        EXPECT_EQ(LogDateText(kFirst, kUnprobed), kVariantText);
        EXPECT_EQ(Cracked(kFirst, kUnprobed), kVariantRecord);
    }
}

// The probe runs with the connection it decides for: a library that differs for one
// connection only keeps that one's dates on its path, and each connection is probed anew.
TEST_F(LogDatesTest, TheRouteIsDecidedPerConnection)
{
    struct Case {
        bool text;
        const char* what;
    };
    for (const Case& c : {Case{true, "text"}, Case{false, "crack"}}) {
        SCOPED_TRACE(c.what);
        variant.Set(c.text ? 61 : 0, "Sep", "sept.");
        variant.SetCrack(c.text ? -1 : 8, 59, 58);  // minute 59 seen as 58
        variant.OnlyFor(kFirst);
        LoadVariant();
        DecideDateRoute(kSecond);
        EXPECT_TRUE(OwnDates(kSecond));
        EXPECT_FALSE(OwnDates(kFirst));  // not decided for it: the library's path
        DecideDateRoute(kFirst);
        EXPECT_FALSE(OwnDates(kFirst));
        EXPECT_EQ(Binding().dateRoute.connection, kFirst);
        EXPECT_FALSE(OwnDates(kSecond));  // the route is the first connection's now
        DecideDateRoute(kSecond);
        EXPECT_TRUE(OwnDates(kSecond));
        variant.OnlyFor(nullptr);
    }
}

// The decision is the loaded library's: unloading forgets it, the next library is not
// decided until it is probed.
TEST_F(LogDatesTest, TheRouteGoesWithTheLibrary)
{
    ASSERT_TRUE(Load(Library::ImageSybase));
    DecideDateRoute(nullptr);
    ASSERT_TRUE(OwnDates(nullptr));
    UnloadClientLibrary();
    EXPECT_FALSE(Binding().dateRoute.decided);
    EXPECT_FALSE(OwnDates(nullptr));
    DecideDateRoute(nullptr);  // no library: nothing is decided
    EXPECT_FALSE(Binding().dateRoute.decided);

    VaryTheUnprobedYear();
    LoadVariant();
    EXPECT_FALSE(OwnDates(nullptr));
    EXPECT_EQ(LogDateText(nullptr, kUnprobed), kVariantText);
    DecideDateRoute(nullptr);
    EXPECT_TRUE(OwnDates(nullptr));
    EXPECT_EQ(LogDateText(nullptr, kUnprobed), kUnprobedText);
}

// The date functions only read the route: on another thread, a connection it is not
// decided for takes the library's path, and the route stays as it was.
TEST_F(LogDatesTest, OtherThreadsOnlyReadTheRoute)
{
    VaryTheUnprobedYear();
    LoadVariant();
    DecideDateRoute(kFirst);
    ASSERT_TRUE(OwnDates(kFirst));
    std::string ownText, libraryText;
    DateRecord ownRecord{}, libraryRecord{};
    std::thread worker([&] {
        ownText = LogDateText(kFirst, kUnprobed);
        libraryText = LogDateText(kSecond, kUnprobed);
        CrackLogDate(kFirst, ownRecord, kUnprobed);
        CrackLogDate(kSecond, libraryRecord, kUnprobed);
    });
    worker.join();
    EXPECT_EQ(ownText, kUnprobedText);
    EXPECT_EQ(libraryText, kVariantText);
    EXPECT_EQ(ownRecord, kUnprobedRecord);
    EXPECT_EQ(libraryRecord, kVariantRecord);
    EXPECT_EQ(Binding().dateRoute.connection, kFirst);
    EXPECT_FALSE(OwnDates(kSecond));
}

// The stand-in library writes no text and cracks every date into its own record: never
// proven, its dates stay its own.
TEST_F(LogDatesTest, AStandInLibraryIsNeverProven)
{
    FakeLibrary fake(TESSAROK_FAKE_SYBDB);
    sybaseSlot.emplace("TESSAROK_SYBDB", fake.Path());
    microsoftSlot.emplace("TESSAROK_NTWDB", std::string(kMissingLibrary));
    for (int result : {8, 1, 0, -1}) {
        UnloadClientLibrary();
        fake.Call<void(int)>("fake_set_convert_result", result);
        ASSERT_NE(GetLibraryVersion(), nullptr);
        DecideDateRoute(nullptr);
        EXPECT_FALSE(OwnDates(nullptr)) << result;
    }
    fake.Reset();
    EXPECT_EQ(Cracked(nullptr, {36161, 12345}), DateRecord{});
    EXPECT_NE(fake.Log().find("dbdatecrack 36161 12345\n"), std::string::npos) << fake.Log();
}

}  // namespace
