// The binding layer against stand-in libraries that record what they are given.
#include "server/binding.h"
#include "server/connection.h"
#include "server/handlers.h"
#include "base/profile.h"
#include "support/test_paths.h"
#include "unit/server/fake_library.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Meant for EXPECT_PRED2, which prints both strings when the part is not found; a bare find inside
// EXPECT_TRUE would only report false.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The tests use sybase, microsoft and ui without declaring them: all three come from the base
// class. The subclass adds nothing but the suite name the tests are listed under.
class BindingTest : public FakeSlotsTest {};

// Every wrapper's fixed result when the function is not there: no library loaded, or
// a library without the export. dbsetversion succeeds when a loaded library lacks it
// (the Microsoft library has none).
void ExpectEveryWrapperFixed(dblib::RETCODE setVersionResult)
{
    dblib::DateTime when{1, 2};
    dblib::DBINT record[dblib::kLibraryDateRecordInts] = {};
    // Zero-filled and passed as source, target and page buffer below, so the loop near the end can
    // tell from any nonzero byte that a wrapper wrote although no function was there to call.
    dblib::BYTE buffer[8] = {};
    EXPECT_EQ(dblib::dbinit(), nullptr);
    EXPECT_EQ(dblib::dbversion(), nullptr);
    EXPECT_EQ(dblib::dblogin(), nullptr);
    EXPECT_EQ(dblib::dbopen(nullptr, "x"), nullptr);
    EXPECT_EQ(dblib::dbdata(nullptr, 1), nullptr);
    EXPECT_EQ(dblib::dberrhandle(ErrorHandler), nullptr);
    EXPECT_EQ(dblib::dbmsghandle(MessageHandler), nullptr);
    EXPECT_EQ(dblib::dbcmd(nullptr, "select 1"), 0);
    EXPECT_EQ(dblib::dbconvert(nullptr, 47, buffer, -1, 56, buffer, 4), 0);
    EXPECT_EQ(dblib::dbconvert_ps(nullptr, 47, buffer, -1, 56, buffer, 4, nullptr), 0);
    EXPECT_EQ(dblib::dbdatecrack(nullptr, record, &when), 0);
    EXPECT_EQ(dblib::dbresults(nullptr), 0);
    EXPECT_EQ(dblib::dbrows(nullptr), 0);
    EXPECT_EQ(dblib::dbsetlname(nullptr, "x", 2), 0);
    EXPECT_EQ(dblib::dbsetlogintime(10), 0);
    EXPECT_EQ(dblib::dbsettime(100), 0);
    EXPECT_EQ(dblib::dbsqlexec(nullptr), 0);
    EXPECT_EQ(dblib::dbuse(nullptr, "master"), 0);
    EXPECT_EQ(dblib::dbwillconvert(47, 56), 0);
    // For a count or a length 0 could be a real answer, so these wrappers report the absent
    // function with -1 rather than 0.
    EXPECT_EQ(dblib::dbcount(nullptr), -1);
    EXPECT_EQ(dblib::dbdatlen(nullptr, 1), -1);
    EXPECT_EQ(dblib::dbreadpage(nullptr, "db", 1, buffer), -1);
    // The one result that depends on the caller: 0 when no library is loaded, 1 when one is loaded
    // but lacks the export.
    EXPECT_EQ(dblib::dbsetversion(2), setVersionResult);
    EXPECT_EQ(dblib::dbnextrow(nullptr), dblib::kNoMoreRows);  // row loops end
    for (uint8_t b : buffer)
        EXPECT_EQ(b, 0) << "a wrapper wrote into the buffer";
    // There is no result to compare; the check is that the call comes back at all with a null
    // login.
    dblib::dbloginfree(nullptr);
}

TEST_F(BindingTest, NothingIsCalledWithoutALibrary)
{
    // Guards the premise of the test: with a library already loaded the fixed results below would
    // prove something else.
    ASSERT_FALSE(LibraryLoaded());
    ExpectEveryWrapperFixed(0);
    // Called here and not in ExpectEveryWrapperFixed because dbexit also unloads the library, and
    // the helper is used in the next test while one has to stay loaded.
    dblib::dbexit();
    // Nothing reached either library.
    EXPECT_EQ(sybase.Log(), "");
    EXPECT_EQ(microsoft.Log(), "");
}

// A slot that names a library without the client library's exports, in either slot:
// it loads, and every wrapper gives its fixed result; the connection fails with the
// login message and is never made.
TEST_F(BindingTest, ALibraryWithoutTheExportsGivesTheFixedResults)
{
    for (bool microsoftSlot : {false, true}) {
        SCOPED_TRACE(microsoftSlot ? "Microsoft slot" : "Sybase slot");
        // The reset comes first in each pass; the UI, exit hook and shared block are then set up
        // on top of the fresh state, so the second slot inherits nothing from the first.
        ResetProgramState();
        SetUi(&ui);
        // Turns the program's exit into an exception, so that Connect() can give up without ending
        // the test process; the catch below picks up the exit code.
        SetExitHook([](int code) { throw ProgramExit{code}; });
        AllocateSharedBlock();
        ui.messages.clear();
        // Only the slot under test names a file that can be loaded. The load therefore has a
        // single candidate, and MicrosoftLibrary() must report the slot it came from.
        ScopedEnv syb("TESSAROK_SYBDB", std::string(microsoftSlot ? kMissingLibrary : TESSAROK_BARE_LIBRARY));
        ScopedEnv ms("TESSAROK_NTWDB", std::string(microsoftSlot ? TESSAROK_BARE_LIBRARY : kMissingLibrary));
        ASSERT_TRUE(LoadClientLibrary());
        EXPECT_EQ(MicrosoftLibrary(), microsoftSlot);
        // 1 and not 0 as in the test before: a library is loaded now, it merely has no
        // dbsetversion.
        ExpectEveryWrapperFixed(1);
        EXPECT_EQ(GetLibraryVersion(), nullptr);
        // Connect() below has to start with no library loaded and go through loading and the
        // version check on its own.
        UnloadClientLibrary();

        FillSharedBlock("srv", "sa", "sales", "secret");
        // Starts at a value other than the expected 1, so a Connect() that returns without exiting
        // fails the check on the code.
        int code = 0;
        try {
            Connect();
        } catch (const ProgramExit& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 1);
        // The list was emptied before the wrappers and GetLibraryVersion ran, so a message from
        // either of them would break this count too. ASSERT and not EXPECT, because the next lines
        // index the list.
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[0].text,
                  std::string(TESSAROK_BARE_LIBRARY) + " is not a client library: it lacks dbinit or dbversion.\n");
        EXPECT_EQ(ui.messages[1].text, "Login to server failed.                \n");
        EXPECT_EQ(Connection(), nullptr);
    }
}

TEST_F(BindingTest, SlotPathFromEnvironmentThenProfileThenInstalledLibrary)
{
    // The cast relies on the fixture having installed a MemoryProfile; it is needed to reach
    // values, which is cleared below to take the profile out of the search.
    auto& profile = static_cast<MemoryProfile&>(CurrentProfile());
    // The fixture's environment variables already name the two fakes, so this is the first step of
    // the search: the environment decides.
    EXPECT_EQ(LibrarySlotPath(LibrarySlot::Sybase), TESSAROK_FAKE_SYBDB);
    EXPECT_EQ(LibrarySlotPath(LibrarySlot::Microsoft), TESSAROK_FAKE_NTWDB);

    // One variable is taken away and the other left empty, so each slot covers one of the two ways
    // a path can be absent from the environment.
    ScopedEnv noSybase("TESSAROK_SYBDB", std::nullopt);
    ScopedEnv emptyMicrosoft("TESSAROK_NTWDB", std::string());  // empty counts as unset
    // A full path for one slot and a bare file name for the other: both come back exactly as
    // written, with no folder put in front.
    profile.WriteString("DBMS", "SybaseLibrary", "/opt/sap/lib/libsybdb.so");
    profile.WriteString("DBMS", "MicrosoftLibrary", "ntwdblib.so");
    EXPECT_EQ(LibrarySlotPath(LibrarySlot::Sybase), "/opt/sap/lib/libsybdb.so");
    EXPECT_EQ(LibrarySlotPath(LibrarySlot::Microsoft), "ntwdblib.so");

    // With the environment and the profile both silent, only the installed library is left as a
    // source.
    profile.values.clear();
    namespace fs = std::filesystem;
    const fs::path sybdb = LibrarySlotPath(LibrarySlot::Sybase);
    const fs::path ntwdb = LibrarySlotPath(LibrarySlot::Microsoft);
    EXPECT_EQ(sybdb.filename(), "libtessarok-sybdb.so");
    EXPECT_EQ(ntwdb.filename(), "libtessarok-ntwdb.so");
    // <directory of the executable>/../lib is the build tree's lib folder.
    EXPECT_EQ(fs::canonical(sybdb.parent_path()), fs::canonical(LibDir()));
    // Here as above, canonical resolves the ".." and any links, so two spellings of one folder
    // compare equal. It throws when the folder does not exist.
    EXPECT_EQ(fs::canonical(ntwdb.parent_path()), fs::canonical(LibDir()));
}

// Which library a vendor setting and the libraries present give.
struct ChoiceCase {
    // Compared exactly: other letter case or a trailing blank makes it a different value, treated
    // like an empty one.
    const char* vendor;
    bool sybasePresent;
    bool microsoftPresent;
    // True in two situations: the vendor is exactly "Microsoft" and that library is present, or
    // the Sybase library is absent.
    bool expectMicrosoft;
};

// The vendor setting is a preference, not a demand. "Microsoft" with only the Sybase library
// present loads Sybase, and "Sybase" with only the Microsoft one loads Microsoft. Every row has at
// least one library, so loading must succeed each time; having none is the next test.
TEST_F(BindingTest, LibraryChoiceByVendorSettingAndPresence)
{
    const ChoiceCase cases[] = {
        {"", true, true, false},           {"Microsoft", true, true, true},
        {"microsoft", true, true, false},  {"Sybase", true, true, false},
        {"MICROSOFT", true, true, false},  {"Microsoft ", true, true, false},
        {"", false, true, true},           {"Microsoft", true, false, false},
        {"Sybase", false, true, true},     {"microsoft", false, true, true},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::string("vendor \"") + c.vendor + "\" sybase " +
                     std::to_string(c.sybasePresent) + " microsoft " + std::to_string(c.microsoftPresent));
        ResetProgramState();
        SetUi(&ui);
        CurrentProfile().WriteString("DBMS", "Vendor", c.vendor);
        ScopedEnv syb("TESSAROK_SYBDB", std::string(c.sybasePresent ? TESSAROK_FAKE_SYBDB : kMissingLibrary));
        ScopedEnv ms("TESSAROK_NTWDB", std::string(c.microsoftPresent ? TESSAROK_FAKE_NTWDB : kMissingLibrary));
        // Has to come after the profile is written and before the load, since it carries the
        // setting over into the preference that the load follows.
        ApplyVendorSetting();
        ASSERT_TRUE(LoadClientLibrary());
        EXPECT_EQ(MicrosoftLibrary(), c.expectMicrosoft);
        EXPECT_EQ(Binding().libraryPath, c.expectMicrosoft ? TESSAROK_FAKE_NTWDB : TESSAROK_FAKE_SYBDB);
    }
}

TEST_F(BindingTest, NoLibraryNoVersion)
{
    ScopedEnv syb("TESSAROK_SYBDB", std::string(kMissingLibrary));
    ScopedEnv ms("TESSAROK_NTWDB", std::string(kMissingLibrary));
    EXPECT_FALSE(LoadClientLibrary());
    EXPECT_EQ(GetLibraryVersion(), nullptr);
    EXPECT_FALSE(LibraryLoaded());
    // Read after GetLibraryVersion has failed as well, so the reason, with the name of the file,
    // must still be available at that point.
    EXPECT_PRED2(Contains, Binding().loadError, "libmissing.so");
}

struct VersionCase {
    const char* libraryText;  // null: dbversion gives null
    const char* expected;     // null: GetLibraryVersion fails
};

// The version is the text between the first and second "/", cut to 12 characters, or what follows
// a lone "/" cut the same way, so "only-one-slash" becomes "only-one-sla". Text without a "/" gets
// no prefix and is cut to 30 characters. An empty text is a valid version; only null is a failure.
TEST_F(BindingTest, SybaseVersionText)
{
    const VersionCase cases[] = {
        {"Sybase DB-Library/11.1.1/P/Linux Intel/Linux 2.2.14 i686/1/OPT/Mon Jul 24 2000",
         "Sybase DB-Library version 11.1.1"},
        {"DB-Library/10.0.4/P/", "Sybase DB-Library version 10.0.4"},
        {"x/123456789012345/y", "Sybase DB-Library version 123456789012"},  // 12 characters kept
        {"x/only-one-slash", "Sybase DB-Library version only-one-sla"},
        {"lib//", "Sybase DB-Library version "},
        {"freetds v1.3.17", "freetds v1.3.17"},  // no "/": taken whole
        {"a version text without any slash in it at all", "a version text without any sla"},
        {"", ""},
        {nullptr, nullptr},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.libraryText ? c.libraryText : "(null)");
        // The library stays loaded between cases, so GetLibraryVersion must ask it again on each
        // call; a text kept from the first case would fail the second.
        sybase.SetVersion(c.libraryText);
        const char* version = GetLibraryVersion();
        if (!c.expected) {
            EXPECT_EQ(version, nullptr);
            continue;
        }
        ASSERT_NE(version, nullptr);
        EXPECT_STREQ(version, c.expected);
        EXPECT_FALSE(MicrosoftLibrary());
    }
    EXPECT_PRED2(Contains, sybase.Log(), "dbinit\n");  // called, result ignored
}

TEST_F(BindingTest, MicrosoftVersionTextComesFromDbinit)
{
    CurrentProfile().WriteString("DBMS", "Vendor", "Microsoft");
    ApplyVendorSetting();
    // Unlike the Sybase text, this one is not cut apart: "Microsoft " is simply put in front of
    // the whole string.
    microsoft.SetVersion("DB-Library version 6.50.252");
    ASSERT_NE(GetLibraryVersion(), nullptr);
    EXPECT_STREQ(GetLibraryVersion(), "Microsoft DB-Library version 6.50.252");
    EXPECT_TRUE(MicrosoftLibrary());
    microsoft.SetVersion(nullptr);
    EXPECT_EQ(GetLibraryVersion(), nullptr);
}

TEST_F(BindingTest, LoginItemsReleaseAndVersionCallPerVendor)
{
    for (bool ms : {false, true}) {
        SCOPED_TRACE(ms ? "Microsoft" : "Sybase");
        ResetProgramState();
        SetUi(&ui);
        if (ms)
            PreferMicrosoftLibrary();
        FakeLibrary& fake = ms ? microsoft : sybase;
        // Empties the log so that the exact comparison at the end covers this pass alone.
        fake.Reset();
        ASSERT_TRUE(LoadClientLibrary());
        LOGINREC* login = dblib::dblogin();
        ASSERT_NE(login, nullptr);
        // The application item has a different number in each library: the log below shows 4 for
        // Microsoft and 5 for Sybase, while user (2) and password (3) agree. The wrapper does the
        // translation, so callers use one constant.
        EXPECT_EQ(dblib::dbsetlname(login, "app", dblib::kLoginApplication), 1);
        dblib::dbsetlname(login, "user", dblib::kLoginUser);
        dblib::dbsetlname(login, "pw", dblib::kLoginPassword);
        // One wrapper for two exports: the Microsoft library receives this as dbfreelogin, the
        // Sybase library as dbloginfree.
        dblib::dbloginfree(login);
        // Returns 1 for both vendors, but only the Sybase log shows a call; for Microsoft the
        // success is the wrapper's own fixed result.
        EXPECT_EQ(dblib::dbsetversion(2), 1);
        const std::string expected = ms ? "dblogin\n"
                                          "dbsetlname 4 app\n"
                                          "dbsetlname 2 user\n"
                                          "dbsetlname 3 pw\n"
                                          "dbfreelogin login\n"
                                        : "dblogin\n"
                                          "dbsetlname 5 app\n"
                                          "dbsetlname 2 user\n"
                                          "dbsetlname 3 pw\n"
                                          "dbloginfree login\n"
                                          "dbsetversion 2\n";
        EXPECT_EQ(fake.Log(), expected);
    }
}

TEST_F(BindingTest, ExitOnlyForTheMicrosoftLibraryThenUnload)
{
    for (bool ms : {false, true}) {
        SCOPED_TRACE(ms ? "Microsoft" : "Sybase");
        ResetProgramState();
        if (ms)
            PreferMicrosoftLibrary();
        FakeLibrary& fake = ms ? microsoft : sybase;
        fake.Reset();
        ASSERT_TRUE(LoadClientLibrary());
        // The wrapper unloads whichever library is loaded but passes the call on only to
        // Microsoft's, which is why the Sybase log must stay empty.
        dblib::dbexit();
        EXPECT_FALSE(LibraryLoaded());
        EXPECT_EQ(fake.Log(), ms ? "dbexit\n" : "");
        EXPECT_EQ(dblib::dbcmd(nullptr, "select 1"), 0);  // nothing callable after unloading
    }
}

// The wrappers keep the addresses they found, but only for the library that gave them:
// after a switch every call reaches the library now loaded, and a name the first one
// lacked is looked up again in the second.
TEST_F(BindingTest, ExportsFoundOnceBelongToTheLibraryThatWasLoaded)
{
    // Microsoft goes first because it lacks dbsetversion: a "not found" remembered past the switch
    // would then keep the call from reaching the Sybase library.
    PreferMicrosoftLibrary();
    ASSERT_TRUE(LoadClientLibrary());
    ASSERT_TRUE(MicrosoftLibrary());
    EXPECT_EQ(dblib::dbsetversion(2), 1);  // not exported by the Microsoft library
    EXPECT_EQ(dblib::dbcmd(nullptr, "select 1"), 1);
    EXPECT_EQ(dblib::dbcmd(nullptr, "select 2"), 1);
    UnloadClientLibrary();
    // Unloading does not drop the preference, so it is cleared by hand; otherwise the next load
    // would pick Microsoft again.
    Binding().preferMicrosoft = false;
    ASSERT_TRUE(LoadClientLibrary());
    ASSERT_FALSE(MicrosoftLibrary());
    // The result alone proves little, as a library without the export also gives 1. The
    // "dbsetversion 3" line in the Sybase log below shows that the call arrived.
    EXPECT_EQ(dblib::dbsetversion(3), 1);
    EXPECT_EQ(dblib::dbcmd(nullptr, "select 3"), 1);
    UnloadClientLibrary();
    EXPECT_EQ(dblib::dbcmd(nullptr, "select 4"), 0);  // nothing loaded: nothing called
    EXPECT_EQ(microsoft.Log(), "dbcmd select 1\ndbcmd select 2\n");
    EXPECT_EQ(sybase.Log(), "dbsetversion 3\ndbcmd select 3\n");
}

TEST_F(BindingTest, HandlersAreInstalledRightAfterDbinit)
{
    ASSERT_TRUE(LoadClientLibrary());
    // Loading by itself installs nothing; the handlers go in during GetLibraryVersion, as the
    // second query shows.
    EXPECT_EQ(sybase.Call<int()>("fake_handlers_installed"), 0);
    ASSERT_NE(GetLibraryVersion(), nullptr);
    EXPECT_EQ(sybase.Call<int()>("fake_handlers_installed"), 1);
    // fake_raise_error gives back what the installed handler returned: 2 from ErrorHandler here, 0
    // from ForeignErrorHandler in the next test. The message comes from the number 20013; the
    // library's own "no such host" does not appear in it.
    EXPECT_EQ(sybase.Call<int(int, int, const char*)>("fake_raise_error", 2, 20013, "no such host"), 2);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Unknown host.\nPlease check your interfaces file.");
}

// At namespace scope because the handler is a plain function pointer and has no object of its own
// to count in.
int foreignErrors = 0;
int ForeignErrorHandler(DBPROCESS*, int, int, int, char*, char*)
{
    // Returning 0 where ErrorHandler returns 2 lets the result of fake_raise_error tell which of
    // the two ran.
    ++foreignErrors;
    return 0;
}

// Another user of the same library instance gets its handler back when we let go.
TEST_F(BindingTest, UnloadingPutsBackTheHandlersItReplaced)
{
    using SetError = dblib::ErrorHandler(dblib::ErrorHandler);
    for (bool viaReset : {false, true}) {
        SCOPED_TRACE(viaReset ? "program state reset" : "UnloadClientLibrary");
        sybase.Reset();
        foreignErrors = 0;
        // Set directly on the fake, past the wrappers, and before GetLibraryVersion installs ours,
        // so this is the handler that gets replaced and must be remembered.
        sybase.Call<SetError>("dberrhandle", ForeignErrorHandler);
        ASSERT_NE(GetLibraryVersion(), nullptr);
        // If this second installation overwrote the remembered handler with our own, unloading
        // would put back ErrorHandler instead of the foreign one.
        InstallHandlers();  // Connect installs them again: what it replaces is ours
        ui.messages.clear();
        sybase.Call<int(int, int, const char*)>("fake_raise_error", 2, 20013, "x");
        EXPECT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(foreignErrors, 0);
        if (viaReset) {
            ResetProgramState();
            SetUi(&ui);
        } else {
            UnloadClientLibrary();
        }
        // The 0 and the count of 1 show the foreign handler answering again; the message count
        // still at 1 shows that ours was not called a second time.
        EXPECT_EQ(sybase.Call<int(int, int, const char*)>("fake_raise_error", 2, 20013, "x"), 0);
        EXPECT_EQ(foreignErrors, 1);
        EXPECT_EQ(ui.messages.size(), 1u);
    }
}

struct CrackCase {
    bool microsoft;
    // What the fake's dbdatecrack hands over: eleven integers in the Microsoft layout, ten in the
    // Sybase one.
    std::vector<int32_t> libraryRecord;
    int result;
    DateRecord expected;
};

// For Microsoft the quarter and week are dropped, month and weekday become zero-based and the time
// zone is 0. So 31 December 2005 goes from month 12, weekday 7 to month 11, weekday 6. Sybase
// records pass through unchanged.
TEST_F(BindingTest, CrackDateMapsEachVendorsRecord)
{
    const CrackCase cases[] = {
        // Microsoft: year, quarter, month 1-12, day of year, day of month, week, weekday 1-7,
        // hour, minute, second, millisecond. Sunday 3 January 1999.
        {true, {1999, 1, 1, 3, 3, 1, 1, 10, 20, 30, 400}, 1, {1999, 0, 3, 3, 0, 10, 20, 30, 400, 0}},
        // Saturday 31 December 2005, day 365.
        {true, {2005, 4, 12, 365, 31, 53, 7, 23, 59, 58, 997}, 1, {2005, 11, 31, 365, 6, 23, 59, 58, 997, 0}},
        // Sybase: the same ten integers.
        {false, {1999, 0, 3, 3, 0, 10, 20, 30, 400, 60}, 1, {1999, 0, 3, 3, 0, 10, 20, 30, 400, 60}},
        // A failed crack leaves nothing behind.
        {true, {1999, 1, 1, 3, 3, 1, 1, 10, 20, 30, 400}, 0, {}},
        {false, {1999, 0, 3, 3, 0, 10, 20, 30, 400, 60}, 0, {}},
    };
    for (const CrackCase& c : cases) {
        SCOPED_TRACE(std::string(c.microsoft ? "Microsoft " : "Sybase ") + std::to_string(c.libraryRecord[0]));
        ResetProgramState();
        if (c.microsoft)
            PreferMicrosoftLibrary();
        ASSERT_TRUE(LoadClientLibrary());
        FakeLibrary& fake = c.microsoft ? microsoft : sybase;
        fake.Call<void(const int32_t*, int, int)>("fake_set_date_record", c.libraryRecord.data(),
                                                  static_cast<int>(c.libraryRecord.size()), c.result);
        DateRecord record;
        // Filled with a nonzero pattern so that a field CrackDate fails to set shows up, and so
        // that the failed cases prove the record is cleared and not just left alone.
        std::memset(&record, 0x55, sizeof record);
        // The date does not influence the record, which the fake was given beforehand; it is there
        // so the log can show both halves arriving unchanged.
        EXPECT_EQ(CrackDate(nullptr, record, dblib::DateTime{36161, 12345}), c.result);
        EXPECT_EQ(std::memcmp(&record, &c.expected, sizeof record), 0)
            << record.year << " " << record.month << " " << record.day << " " << record.dayOfYear << " "
            << record.weekday << " " << record.hour << " " << record.minute << " " << record.second
            << " " << record.millisecond << " " << record.timeZone;
        EXPECT_PRED2(Contains, fake.Log(), "dbdatecrack 36161 12345\n");
    }
}

struct PrecisionCase {
    int sourceType;
    std::vector<uint8_t> source;
    int targetType;
    // Empty means the caller passes a null pointer and leaves precision and scale to the
    // conversion.
    std::optional<dblib::TypeInfo> typeInfo;
    const char* microsoftCall;  // what the Microsoft library's dbconvert sees
    const char* sybaseCall;     // what the Sybase library's dbconvert_ps sees
};

// Microsoft's dbconvert has no parameter for precision and scale, so they travel in the target's
// first two bytes, logged as t0 and t1; Sybase's dbconvert_ps takes them separately. Without type
// info the Microsoft path uses 18 and 0 for the text source, but copies 7 and 3 from the first two
// bytes of the type 63 source, while Sybase simply gets none.
TEST_F(BindingTest, ConvertWithPrecisionPerVendor)
{
    const PrecisionCase cases[] = {
        {47, {'1', '.', '5', 0}, 55, dblib::TypeInfo{10, 2}, "dbconvert 47 -1 55 19 t0=10 t1=2",
         "dbconvert_ps 47 -1 55 19 p=10 s=2"},
        {47, {'1', '.', '5', 0}, 108, std::nullopt, "dbconvert 47 -1 108 19 t0=18 t1=0",
         "dbconvert_ps 47 -1 108 19 none"},
        {63, {7, 3, 0, 1, 2}, 106, std::nullopt, "dbconvert 63 -1 106 19 t0=7 t1=3",
         "dbconvert_ps 63 -1 106 19 none"},
        {106, {12, 4, 0, 1, 2}, 63, dblib::TypeInfo{5, 1}, "dbconvert 106 -1 63 19 t0=5 t1=1",
         "dbconvert_ps 106 -1 63 19 p=5 s=1"},
        // Not a decimal target: the target's first bytes stay as they are (0xEE).
        {55, {7, 3, 0, 1, 2}, 47, dblib::TypeInfo{9, 9}, "dbconvert 55 -1 47 19 t0=238 t1=238",
         "dbconvert_ps 55 -1 47 19 p=9 s=9"},
    };
    for (bool ms : {false, true}) {
        ResetProgramState();
        if (ms)
            PreferMicrosoftLibrary();
        ASSERT_TRUE(LoadClientLibrary());
        FakeLibrary& fake = ms ? microsoft : sybase;
        for (const PrecisionCase& c : cases) {
            SCOPED_TRACE(ms ? c.microsoftCall : c.sybaseCall);
            fake.Reset();
            dblib::BYTE target[19];
            // 0xEE is 238, a value no case uses as precision or scale, so t0=238 t1=238 proves
            // that the target was left untouched before the call.
            std::memset(target, 0xEE, sizeof target);
            EXPECT_EQ(ConvertWithPrecision(nullptr, c.sourceType, c.source.data(), -1, c.targetType, target,
                                           sizeof target, c.typeInfo ? &*c.typeInfo : nullptr),
                      8);
            EXPECT_EQ(fake.Log(), std::string(ms ? c.microsoftCall : c.sybaseCall) + "\n");
        }
    }
}

TEST_F(BindingTest, IsDateTextAsksForADatetimeConversionOfShortTexts)
{
    ASSERT_TRUE(LoadClientLibrary());
    // 44 characters is the longest text still passed to the library; one more is refused before
    // any call. The t0=0 t1=0 in the log shows that the target was zeroed first.
    const std::string longest(44, ' ');
    EXPECT_TRUE(IsDateText(longest.c_str()));
    EXPECT_EQ(sybase.Log(), "dbconvert 47 -1 61 8 t0=0 t1=0\n");
    sybase.Reset();
    EXPECT_FALSE(IsDateText(std::string(45, ' ').c_str()));  // not even asked
    EXPECT_EQ(sybase.Log(), "");
    // The library can refuse with 0 or with -1, so a mere nonzero test of its result would take -1
    // for a date.
    for (int refusal : {0, -1}) {
        sybase.Call<void(int)>("fake_set_convert_result", refusal);
        EXPECT_FALSE(IsDateText("Jan 1 1999"));
    }
    EXPECT_FALSE(IsDateText(nullptr));
}

TEST_F(BindingTest, FormatCommandSendsWhatFitsAndRefusesTheRest)
{
    ASSERT_TRUE(LoadClientLibrary());
    // The arguments are variadic, so their types must match the format exactly: %ld needs the long
    // 1234L. Tab, quotes and trailing blank must reach the library as they are.
    EXPECT_EQ(FormatCommand(nullptr, "\twhere id = %ld and name = \"%s\" ", 1234L, "t1"), 1);
    EXPECT_EQ(sybase.Log(), "dbcmd \twhere id = 1234 and name = \"t1\" \n");

    sybase.Reset();
    // 1023 characters and the terminating null make 1024, the longest command that is still sent.
    const std::string fits(1023, 'a');
    EXPECT_EQ(FormatCommand(nullptr, "%s", fits.c_str()), 1);
    EXPECT_EQ(sybase.Log(), "dbcmd " + fits + "\n");
    EXPECT_TRUE(ui.messages.empty());

    sybase.Reset();
    // A command that is too long is dropped whole: 0 is returned, a message is shown and nothing
    // is logged, so the server never sees a truncated query.
    EXPECT_EQ(FormatCommand(nullptr, "%s!", fits.c_str()), 0);  // 1024 characters
    EXPECT_EQ(sybase.Log(), "");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "\nQuery string longer than querybuffer.\n");
}

TEST_F(BindingTest, ColumnReaders)
{
    ASSERT_TRUE(LoadClientLibrary());
    // Gives the fake the raw bytes of one column; the number of bytes is the column's length, and
    // the readers below choose how to decode by it.
    auto set = [&](int column, std::vector<uint8_t> bytes) {
        sybase.Call<void(int, const void*, int)>("fake_set_column", column, bytes.data(),
                                                 static_cast<int>(bytes.size()));
    };
    set(1, {'m', 'a', 's', 't', 'e', 'r'});
    set(2, {});                        // null
    set(3, {0xFE, 0xFF});              // 2 bytes, little-endian -2
    set(4, {0x78, 0x56, 0x34, 0x12});  // 0x12345678
    set(5, {0xC8});                    // tinyint 200
    set(6, {0xFF, 0xFF, 0xFF, 0xFF});  // -1

    EXPECT_EQ(ColumnText(nullptr, 1), "master");
    EXPECT_EQ(ColumnText(nullptr, 1, 3), "mas");
    EXPECT_EQ(ColumnText(nullptr, 2), "");
    EXPECT_EQ(ColumnText(nullptr, 9), "");  // the library gives -1
    // The size includes the terminating null, so 4 bytes hold "mas". The result is the number of
    // characters copied (3), not the column's length (6).
    char small[4];
    EXPECT_EQ(ColumnText(nullptr, 1, small, sizeof small), 3u);
    EXPECT_STREQ(small, "mas");
    // The boundary case: 6 characters and the null fill all 7 bytes and nothing is cut.
    char exact[7];
    EXPECT_EQ(ColumnText(nullptr, 1, exact, sizeof exact), 6u);
    EXPECT_STREQ(exact, "master");

    // Null reads as 0, here and in the other integer readers, so a caller cannot tell it from a
    // stored 0.
    EXPECT_EQ(ColumnInt2(nullptr, 2), 0);
    EXPECT_EQ(ColumnInt2(nullptr, 3), -2);
    EXPECT_EQ(ColumnInt4(nullptr, 3), -2);  // widened with its sign
    EXPECT_EQ(ColumnInt4(nullptr, 4), 0x12345678);
    // One-byte values are unsigned: 0xC8 gives 200 and not -56, whereas the two-byte 0xFE 0xFF
    // above keeps its sign and gives -2.
    EXPECT_EQ(ColumnInt4(nullptr, 5), 200);
    EXPECT_EQ(ColumnInt2(nullptr, 5), 200);
    EXPECT_EQ(ColumnByte(nullptr, 5), 200);
    EXPECT_EQ(ColumnInt4(nullptr, 6), -1);
    EXPECT_EQ(ColumnInt4(nullptr, 2), 0);
    EXPECT_EQ(ColumnByte(nullptr, 2), 0);
    EXPECT_EQ(ColumnInt4(nullptr, 1), 0);  // a 6-byte value is no integer
}

}  // namespace
