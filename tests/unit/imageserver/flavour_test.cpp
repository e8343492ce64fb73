// What differs between the two flavours of the library: which functions each exports,
// dbinit and dbversion, and the login items of dbsetlname.
#include "unit/imageserver/sample_image.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

namespace imageserver_test {
namespace {

// Absence is tested as strictly as presence: a row with false demands a null lookup, so an export
// of the other vendor fails the test just as a missing one does. For dbexit the Sybase lookup must
// be null and the Microsoft one must not.
TEST(ImageServerFlavourTest, EachFlavourExportsItsVendorsFunctions) {
    struct Export {
        const char* name;
        bool sybase;
        bool microsoft;
    } exports[] = {
        {"dbinit", true, true},          {"dbversion", true, false},      {"dbsetversion", true, false},
        {"dbloginfree", true, false},    {"dbfreelogin", false, true},    {"dbexit", false, true},
        {"dbconvert_ps", true, false},   {"dberrhandle", true, true},     {"dbmsghandle", true, true},
        {"dbsetlogintime", true, true},  {"dbsettime", true, true},       {"dblogin", true, true},
        {"dbsetlname", true, true},      {"dbopen", true, true},          {"dbuse", true, true},
        {"dbcmd", true, true},           {"dbsqlexec", true, true},       {"dbresults", true, true},
        {"dbrows", true, true},          {"dbnextrow", true, true},       {"dbdatlen", true, true},
        {"dbdata", true, true},          {"dbcount", true, true},         {"dbreadpage", true, true},
        {"dbconvert", true, true},       {"dbwillconvert", true, true},   {"dbdatecrack", true, true},
        {"dbclose", true, true},         {"dbnumcols", true, true},       {"dbcoltype", true, true},
    };
    const ImageServerLibrary& sybase = LoadedLibrary(Flavour::Sybase);
    const ImageServerLibrary& microsoft = LoadedLibrary(Flavour::Microsoft);
    for (const Export& e : exports) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(sybase.Symbol(e.name) != nullptr, e.sybase);
        EXPECT_EQ(microsoft.Symbol(e.name) != nullptr, e.microsoft);
    }
    // What the engine links stays inside.
    for (const char* inner : {"sqlite3_open_v2", "EVP_sha256"}) {
        SCOPED_TRACE(inner);
        // dlsym on a handle also searches the libraries it depends on, so a name that is
        // found must be found elsewhere than in the image server itself.
        for (const ImageServerLibrary* lib : {&sybase, &microsoft}) {
            void* symbol = lib->Symbol(inner);
            // Null means the name cannot be reached through this handle at all, which already
            // meets the rule.
            if (!symbol) continue;
            Dl_info where{};
            // dladdr returns 0 when it cannot place the address. The file name would then be null,
            // and strstr below must not be given that.
            ASSERT_NE(dladdr(symbol, &where), 0);
            // Both built files start with this prefix, so one comparison also catches a symbol
            // that lives in the other flavour's library.
            EXPECT_EQ(std::strstr(where.dli_fname, "libtessarok-"), nullptr) << where.dli_fname;
        }
    }
}

TEST(ImageServerFlavourTest, MicrosoftDbinitReturnsItsVersionText) {
    // The same export has a different return type in each flavour: text here, a RETCODE in the
    // Sybase test below. Function casts without checking, so the type written here has to match
    // the flavour.
    const char* text = LoadedLibrary(Flavour::Microsoft).Function<const char* (*)()>("dbinit")();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "DB-Library version 6.50.252");
}

TEST(ImageServerFlavourTest, SybaseDbinitSucceedsAndDbversionLooksLikeSybases) {
    const ImageServerLibrary& lib = LoadedLibrary(Flavour::Sybase);
    EXPECT_EQ(lib.Function<RETCODE (*)()>("dbinit")(), kSucceed);
    EXPECT_EQ(lib.Function<RETCODE (*)(DBINT)>("dbsetversion")(2), kSucceed);
    std::string version = lib.Function<const char* (*)()>("dbversion")();
    size_t first = version.find('/');
    // These checks must stop the test: npos + 1 wraps to 0, so the second search would start again
    // from the front and the substr arguments would mean nothing.
    ASSERT_NE(first, std::string::npos);
    size_t second = version.find('/', first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(version.substr(0, first), "Sybase DB-Library");
    // In a text starting "Sybase DB-Library/11.1.1/" the slashes are at 17 and 24, so 24 - 17 - 1
    // takes the 6 characters between them.
    EXPECT_EQ(version.substr(first + 1, second - first - 1), "11.1.1");
}

// The items are all tried on one login record, so a refused item must not spoil the record for
// those that follow. The value stays the same short text, which leaves the item number to decide
// the result.
TEST(ImageServerFlavourTest, LoginItemsOfEachFlavour) {
    // 1 host, 2 user, 3 password on both; the application is 5 (Sybase) or 4 (Microsoft),
    // the language 7 or 6.
    struct Item {
        int which;
        RETCODE sybase;
        RETCODE microsoft;
    } items[] = {
        {0, kFail, kFail},       {1, kSucceed, kSucceed}, {2, kSucceed, kSucceed}, {3, kSucceed, kSucceed},
        {4, kFail, kSucceed},    {5, kSucceed, kFail},    {6, kFail, kSucceed},    {7, kSucceed, kFail},
        {8, kFail, kFail},       {14, kFail, kFail},      {-1, kFail, kFail},
    };
    for (Flavour flavour : {Flavour::Sybase, Flavour::Microsoft}) {
        const ImageServerLibrary& lib = LoadedLibrary(flavour);
        auto setName = lib.Function<RETCODE (*)(LOGINREC*, const char*, int)>("dbsetlname");
        LOGINREC* login = lib.Function<LOGINREC* (*)()>("dblogin")();
        ASSERT_NE(login, nullptr);
        for (const Item& item : items) {
            SCOPED_TRACE(std::string(FlavourName(flavour)) + " item " + std::to_string(item.which));
            EXPECT_EQ(setName(login, "Tessarok", item.which), flavour == Flavour::Sybase ? item.sybase : item.microsoft);
        }
        EXPECT_EQ(setName(login, nullptr, 2), kFail);
        // The limit is 30 characters: 30 are taken, 31 refused. The temporary string lives until
        // the end of the full expression, so the pointer is valid during the call.
        EXPECT_EQ(setName(login, std::string(30, 'x').c_str(), 2), kSucceed);
        EXPECT_EQ(setName(login, std::string(31, 'x').c_str(), 2), kFail);
        EXPECT_EQ(setName(nullptr, "sa", 2), kFail);
        // Each flavour has its own name for this function, and Function throws for a name the
        // library does not export.
        lib.Function<void (*)(LOGINREC*)>(flavour == Flavour::Sybase ? "dbloginfree" : "dbfreelogin")(login);
        // A freed record is no longer taken.
        EXPECT_EQ(setName(login, "sa", 2), kFail);
    }
}

class FlavourConnectionTest : public SampleImageTest {};

TEST_P(FlavourConnectionTest, LongPasswordIsRefusedNotCut) {
    // The 30-character login is the control. It shows the account works right at the limit, so the
    // failure below comes from the one extra character.
    image_.AddLogin(9, "carol", std::string(30, 'p'), false);
    EXPECT_NE(Connect("carol", std::string(30, 'p')), nullptr);
    ClearHandlerCalls();
    // 31 characters: dbsetlname refuses it, so the login goes without a password.
    EXPECT_EQ(Connect("carol", std::string(31, 'p')), nullptr);
    // Stops here on a wrong count, because the next line indexes the first entry.
    ASSERT_EQ(ErrorCalls().size(), 1u);
    EXPECT_EQ(ErrorCalls()[0].error, 20014);
}

TEST_P(FlavourConnectionTest, ClosedConnectionIsNoLongerServed) {
    DBPROCESS* connection = Connect("sa", "secret");
    ASSERT_NE(connection, nullptr);
    // A batch that works first shows that the failures after closing come from the closing.
    EXPECT_TRUE(lib().Run(connection, {"select @@version"}));
    // dbexit is exported by the Microsoft flavour alone and takes no connection, so this one has
    // to end without being named. dbclose ends just the connection it is given.
    if (GetParam() == Flavour::Microsoft)
        lib().Function<void (*)()>("dbexit")();
    else
        lib().Function<void (*)(DBPROCESS*)>("dbclose")(connection);
    // Called directly rather than through Run, which throws when dbcmd fails and would hide the
    // return code tested here.
    auto cmd = lib().Function<RETCODE (*)(DBPROCESS*, const char*)>("dbcmd");
    EXPECT_EQ(cmd(connection, "select @@version"), kFail);
    EXPECT_EQ(lib().Use(connection, "sales"), kFail);
}

INSTANTIATE_TEST_SUITE_P(BothFlavours, FlavourConnectionTest, ::testing::Values(Flavour::Sybase, Flavour::Microsoft),
                         FlavourParamName);

}  // namespace
}  // namespace imageserver_test
