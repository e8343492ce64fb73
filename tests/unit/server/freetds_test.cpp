// FreeTDS's DB-Library (libsybdb.so.5) in the Sybase slot: a real client library of
// another maker. It converts without a connection, and it fails a login to a host that
// does not exist through our error handler.
#include "server/binding.h"
#include "server/connection.h"
#include "support/test_paths.h"
#include "unit/server/fake_library.h"

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

class FreeTdsTest : public CoreTest {
protected:
    // FreeTDS's own exports, called directly for the expected values.
    template <typename Fn>
    Fn* Direct(const char* name)
    {
        void* handle = dlopen(FreeTdsPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr) << "FreeTDS is not loaded";
        if (!handle)
            return nullptr;
        auto f = reinterpret_cast<Fn*>(dlsym(handle, name));
        dlclose(handle);  // the binding layer still holds it
        return f;
    }

    // The program never calls the Sybase library's dbexit; the test does, so that FreeTDS
    // frees what dbinit allocated before the library is unloaded.
    void TearDown() override
    {
        if (LibraryLoaded()) {
            if (auto dbexit = Direct<void()>("dbexit"))
                dbexit();
        }
        CoreTest::TearDown();
    }

    ScopedEnv sybaseSlot{"TESSAROK_SYBDB", FreeTdsPath()};
    ScopedEnv microsoftSlot{"TESSAROK_NTWDB", std::string(kMissingLibrary)};
};

TEST_F(FreeTdsTest, VersionTextWithoutSlashIsTakenWhole)
{
    const char* version = GetLibraryVersion();
    ASSERT_NE(version, nullptr);
    EXPECT_FALSE(MicrosoftLibrary());
    auto dbversion = Direct<const char*()>("dbversion");
    ASSERT_NE(dbversion, nullptr);
    const std::string own = dbversion();
    ASSERT_EQ(own.find('/'), std::string::npos) << own;
    EXPECT_EQ(version, own.substr(0, 30));
}

TEST_F(FreeTdsTest, ConversionsWorkWithoutAConnection)
{
    ASSERT_NE(GetLibraryVersion(), nullptr);

    EXPECT_TRUE(IsDateText("Jan 2 1997 10:00:01"));
    EXPECT_TRUE(IsDateText("1997-01-02 10:00"));
    // A text that does not convert: FreeTDS reports it to the error handler with
    // severity 4 (and would end the process without a handler); nothing is shown.
    EXPECT_FALSE(IsDateText("not a date"));
    EXPECT_TRUE(ui.messages.empty());

    int32_t number = 0;
    const char* text = "1234";
    EXPECT_EQ(ConvertWithPrecision(nullptr, 47, reinterpret_cast<const dblib::BYTE*>(text), -1, 56,
                                   reinterpret_cast<dblib::BYTE*>(&number), sizeof number, nullptr),
              4);
    EXPECT_EQ(number, 1234);

    // A numeric target with its precision and scale: the bytes FreeTDS itself makes.
    const char* decimal = "-12.345";
    const dblib::TypeInfo info{10, 2};
    dblib::BYTE ours[40] = {};
    dblib::BYTE theirs[40] = {};
    const int n = ConvertWithPrecision(nullptr, 47, reinterpret_cast<const dblib::BYTE*>(decimal), -1, 108,
                                       ours, sizeof ours, &info);
    auto dbconvert_ps = Direct<dblib::DBINT(DBPROCESS*, int, const dblib::BYTE*, dblib::DBINT, int,
                                            dblib::BYTE*, dblib::DBINT, dblib::TypeInfo*)>("dbconvert_ps");
    ASSERT_NE(dbconvert_ps, nullptr);
    dblib::TypeInfo copy = info;
    const int expected = dbconvert_ps(nullptr, 47, reinterpret_cast<const dblib::BYTE*>(decimal), -1, 108,
                                      theirs, sizeof theirs, &copy);
    ASSERT_GT(expected, 0);
    EXPECT_EQ(n, expected);
    EXPECT_EQ(std::memcmp(ours, theirs, sizeof ours), 0);
    EXPECT_EQ(ours[0], 10);  // precision
    EXPECT_EQ(ours[1], 2);   // scale
}

TEST_F(FreeTdsTest, CrackDateMapsFreeTdsRecord)
{
    ASSERT_NE(GetLibraryVersion(), nullptr);
    // Sunday 3 January 1999, 01:02:03.500: 36161 days after 1 January 1900 and
    // 3723.5 seconds of 1/300-second ticks.
    DateRecord record;
    ASSERT_EQ(CrackDate(nullptr, record, dblib::DateTime{36161, 3723 * 300 + 150}), 1);
    const DateRecord expected{1999, 0, 3, 3, 0, 1, 2, 3, 500, 0};
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0)
        << record.year << " " << record.month << " " << record.day << " " << record.dayOfYear << " "
        << record.weekday << " " << record.hour << " " << record.minute << " " << record.second << " "
        << record.millisecond << " " << record.timeZone;
    // Saturday 29 February 2020, 23:59:59.000: day 60 of a leap year.
    ASSERT_EQ(CrackDate(nullptr, record, dblib::DateTime{43888, 86399 * 300}), 1);
    const DateRecord leap{2020, 1, 29, 60, 6, 23, 59, 59, 0, 0};
    EXPECT_EQ(std::memcmp(&record, &leap, sizeof record), 0)
        << record.year << " " << record.month << " " << record.day << " " << record.dayOfYear << " "
        << record.weekday;
}

TEST_F(FreeTdsTest, UnknownHostIsReportedByTheHandlerThenErrorTwenty)
{
    SharedBlock().server.Set("tessarok-no-such-host.invalid");
    SharedBlock().password.Set("secret");
    const auto start = std::chrono::steady_clock::now();
    int code = -1;
    try {
        Connect();
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(code, 1);
    EXPECT_LE(seconds, 10) << "the login took longer than its timeout";

    bool unknownHost = false;
    for (const auto& m : ui.messages) {
        unknownHost = unknownHost || m.text == "Unknown host.\nPlease check your interfaces file.";
        EXPECT_EQ(m.text.find("secret"), std::string::npos);
    }
    EXPECT_TRUE(unknownHost);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, "Login to server failed.                \n");
    EXPECT_EQ(ui.messages.back().caption, "Internal Error");
    EXPECT_EQ(Connection(), nullptr);
}

}  // namespace
