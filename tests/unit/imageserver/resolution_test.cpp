// dbopen: from a server name to an image directory (a path, $TESSAROK_IMAGE_PATH, the
// installed images beside the library), and the login check against syslogins.
#include "unit/imageserver/sample_image.h"

#include <gtest/gtest.h>

#include <fstream>

namespace imageserver_test {
namespace {

// An image whose @@version names it, so a test can tell which one was opened.
void BuildNamedImage(const std::filesystem::path& dir, const std::string& version) {
    ServerImageBuilder image(dir);
    // The nullopt gives the image no fixed time; these tests tell images apart by their version
    // alone.
    image.SetServer(version, std::nullopt);
    // The login is the same in each named image, so whether a connect works depends on how the
    // name resolves and not on the password.
    image.AddLogin(1, "sa", "secret", true);
}

std::string VersionOf(const ImageServerLibrary& lib, DBPROCESS* connection) {
    std::optional<std::vector<Result>> results = lib.Run(connection, {"select @@version"});
    // The order matters, as each check guards the access after it: a failed batch, a result count
    // other than one, a row count other than one, then a null cell. All four give "?", which
    // equals no version used here, so the caller's comparison fails instead of the test crashing.
    if (!results || results->size() != 1 || (*results)[0].rows.size() != 1 || !(*results)[0].rows[0][0]) return "?";
    const Bytes& text = *(*results)[0].rows[0][0];
    return std::string(text.begin(), text.end());
}

// Expects exactly one recorded error, so the calls must have been cleared since any earlier
// failure. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectUnknownHost(DBPROCESS* connection) {
    EXPECT_EQ(connection, nullptr);
    ASSERT_EQ(ErrorCalls().size(), 1u);
    // The error carries no connection because the refused login never produced one.
    EXPECT_EQ(ErrorCalls()[0].connection, nullptr);
    EXPECT_EQ(ErrorCalls()[0].error, 20013);
    EXPECT_EQ(ErrorCalls()[0].severity, 2);
    EXPECT_EQ(ErrorCalls()[0].text, "Unknown host machine name.");
}

// Runs each test once per flavour with a new folder of its own, while the loaded library is shared
// between tests through LoadedLibrary.
class ResolutionTest : public ::testing::TestWithParam<Flavour> {
protected:
    // The recorded handler calls outlive a single test, so they are emptied before each one.
    void SetUp() override { ClearHandlerCalls(); }
    const ImageServerLibrary& lib() const { return LoadedLibrary(GetParam()); }
    TempDir dir_{"tessarok-imgsrv"};
};

// Checks that the earlier folder wins when both hold the name, and that a folder without an image
// does not end the search.
TEST_P(ResolutionTest, BareNameSearchesTheImagePathInOrder) {
    std::filesystem::path first = dir_.path() / "first", second = dir_.path() / "second";
    // The image in the second folder is built first, so that order of creation cannot be what
    // makes "first twin" win.
    BuildNamedImage(second / "twin", "second twin");
    BuildNamedImage(first / "twin", "first twin");
    BuildNamedImage(second / "only", "second only");
    std::filesystem::create_directories(first / "only");  // no master.db: not an image
    // Split at the colons this gives six entries, four of them empty: two in front, one in the
    // middle and one at the end. The search has to step over them and still reach both folders.
    std::string path = "::" + first.string() + "::" + second.string() + ":";
    ScopedEnv env("TESSAROK_IMAGE_PATH", path.c_str());

    DBPROCESS* twin = lib().Connect("twin", "sa", "secret");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(VersionOf(lib(), twin), "first twin");
    DBPROCESS* only = lib().Connect("only", "sa", "secret");
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(VersionOf(lib(), only), "second only");
    // Passing over first/only on the way to second/only must not be reported as an error.
    EXPECT_TRUE(ErrorCalls().empty());
}

TEST_P(ResolutionTest, NamesThatResolveToNothingAreUnknownHosts) {
    // Both long names have an image on disk, so only the length can explain why 31 characters are
    // refused and 30 accepted.
    BuildNamedImage(dir_.path() / "a_server_name_of_31_characters_", "too long");
    BuildNamedImage(dir_.path() / "a_server_name_of_30_characters", "long");
    std::filesystem::create_directories(dir_.path() / "empty");
    ScopedEnv env("TESSAROK_IMAGE_PATH", dir_.path().c_str());
    // Shows that the image path is in force, without which the refusals below would prove nothing.
    ASSERT_NE(lib().Connect("a_server_name_of_30_characters", "sa", "secret"), nullptr);
    // "empty", "." and ".." are existing folders without a master.db. The last two names contain a
    // slash and so are tried as paths, which fail in the same way.
    for (const char* name : {"a_server_name_of_31_characters_", "nosuch", "empty", ".", "..", "", "./nosuch",
                             "/nonexistent/dir"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, since ExpectUnknownHost wants exactly one error.
        ClearHandlerCalls();
        ExpectUnknownHost(lib().Connect(name, "sa", "secret"));
    }
}

TEST_P(ResolutionTest, NameWithASlashIsAPath) {
    // A path of at most 30 characters: a short folder directly under /tmp.
    TempDir shortDir("ti", "/tmp");
    // Both images are called img, and their versions show whether the path or the image path was
    // used.
    BuildNamedImage(shortDir.path() / "img", "by path");
    BuildNamedImage(dir_.path() / "img", "by image path");
    ScopedEnv env("TESSAROK_IMAGE_PATH", dir_.path().c_str());
    std::string path = (shortDir.path() / "img").string();
    // A longer path would be refused for its length, and the test would then say nothing about
    // slashes.
    ASSERT_LE(path.size(), 30u);
    DBPROCESS* connection = lib().Connect(path, "sa", "secret");
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(VersionOf(lib(), connection), "by path");
    // With the same environment the bare name goes to the image path, so it is the slash that
    // makes the difference.
    EXPECT_EQ(VersionOf(lib(), lib().Connect("img", "sa", "secret")), "by image path");
}

TEST_P(ResolutionTest, InstalledImagesAreFoundBesideTheLibrary) {
    // A copy of the library in <tree>/lib finds <tree>/share/tessarok/images/<name>.
    std::filesystem::path tree = dir_.path() / "tree";
    std::filesystem::create_directories(tree / "lib");
    // The copy keeps the file name of the built library and differs only in its folder, from which
    // the installed images are found.
    std::filesystem::path copy = tree / "lib" / ImageServerLibrary::BuiltFile(GetParam()).filename();
    std::filesystem::copy_file(ImageServerLibrary::BuiltFile(GetParam()), copy);
    BuildNamedImage(tree / "share" / "tessarok" / "images" / "demo2", "installed");
    // Loaded from the copy and kept apart from the shared lib(), which still runs from the build
    // tree and serves as the counterpart below.
    ImageServerLibrary installed(GetParam(), copy);

    {
        // A null value unsets the variable, which leaves the installed images as the place to find
        // demo2. The braces end this object before the next block sets its own value.
        ScopedEnv env("TESSAROK_IMAGE_PATH", nullptr);
        DBPROCESS* connection = installed.Connect("demo2", "sa", "secret");
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(VersionOf(installed, connection), "installed");
        // The library in the build tree has no such installed image.
        ClearHandlerCalls();
        ExpectUnknownHost(lib().Connect("demo2", "sa", "secret"));
    }
    {
        // $TESSAROK_IMAGE_PATH comes first.
        BuildNamedImage(dir_.path() / "path" / "demo2", "from the image path");
        std::string path = (dir_.path() / "path").string();
        ScopedEnv env("TESSAROK_IMAGE_PATH", path.c_str());
        EXPECT_EQ(VersionOf(installed, installed.Connect("demo2", "sa", "secret")), "from the image path");
    }
}

TEST_P(ResolutionTest, LoginNeedsAKnownNameAndItsPassword) {
    ServerImageBuilder image(dir_.path() / "logins");
    image.AddLogin(1, "sa", "secret", true);
    // An empty password is a valid one: nopass gets in with "" and is refused with "x".
    image.AddLogin(2, "nopass", "", false);
    // Inserted as a raw row because the test needs to alter the stored hash, which is made here
    // from a known salt and the password "Secret".
    image.Insert("master", "syslogins",
                 {3, "upper", "salt", ServerImageBuilder::PasswordHash("salt", "Secret"), 0});
    // Changes the letter case of the stored hash only. The login must still accept "Secret" and
    // refuse "secret": case is ignored in the hash but counts in the password.
    image.Execute("master", "UPDATE syslogins SET pwhash = upper(pwhash) WHERE name = 'upper'");
    // A null hash is not an empty password: nohash is refused even with "", where nopass is
    // accepted.
    image.Insert("master", "syslogins", {4, "nohash", "salt", nullptr, 0});
    ScopedEnv env("TESSAROK_IMAGE_PATH", dir_.path().c_str());
    struct Case {
        const char* user;
        const char* password;
        bool accepted;
    } cases[] = {
        {"sa", "secret", true},     {"sa", "Secret", false},   {"sa", "", false},         {"sa", "secret ", false},
        {"SA", "secret", false},    {"nobody", "secret", false}, {"", "", false},         {"nopass", "", true},
        {"nopass", "x", false},     {"upper", "Secret", true}, {"upper", "secret", false}, {"nohash", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        // Each case starts from an empty list, so the counts below belong to this login alone.
        ClearHandlerCalls();
        DBPROCESS* connection = lib().Connect("logins", c.user, c.password);
        EXPECT_EQ(connection != nullptr, c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(ErrorCalls().empty());
            continue;
        }
        // An unknown name, a wrong password and a missing hash all give this same error, so the
        // caller cannot tell them apart.
        ASSERT_EQ(ErrorCalls().size(), 1u);
        EXPECT_EQ(ErrorCalls()[0].error, 20014);
        EXPECT_EQ(ErrorCalls()[0].severity, 2);
        EXPECT_EQ(ErrorCalls()[0].text, "Login incorrect.");
    }
}

// The name resolves, since master.db exists, but the file cannot be read as a database. That gives
// 20009 with severity 9, unlike the 20013 with severity 2 of an unknown host.
TEST_P(ResolutionTest, ImageWhoseMasterIsNoDatabaseIsUnavailable) {
    std::filesystem::create_directories(dir_.path() / "broken");
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // Connect opens the file.
    std::ofstream(dir_.path() / "broken" / "master.db") << "this is not an SQLite file, not at all";
    ScopedEnv env("TESSAROK_IMAGE_PATH", dir_.path().c_str());
    EXPECT_EQ(lib().Connect("broken", "sa", "secret"), nullptr);
    ASSERT_EQ(ErrorCalls().size(), 1u);
    EXPECT_EQ(ErrorCalls()[0].error, 20009);
    EXPECT_EQ(ErrorCalls()[0].severity, 9);
}

TEST_P(ResolutionTest, NewConnectionIsInMaster) {
    ServerImageBuilder image(dir_.path() / "img");
    BuildSampleImage(image);
    ScopedEnv env("TESSAROK_IMAGE_PATH", dir_.path().c_str());
    DBPROCESS* connection = lib().Connect("img", "alice", "wonder");
    ASSERT_NE(connection, nullptr);
    // Master has a single sysusages row, of 1024 pages, so the sum is 1024. The double quotes hold
    // a string here, not a column name.
    std::optional<std::vector<Result>> results = lib().Run(
        connection, {" select sum(size) from master.dbo.sysusages where dbid = db_id(\"master\") "});
    ASSERT_TRUE(results);
    EXPECT_EQ((*results)[0].rows.at(0)[0], Cell(Int4(1024)));
    results = lib().Run(connection, {"if exists (select * from master.dbo.sysconfigures where comment = "
                                     "\"Upgrade version\") select db_name(), convert(char(19),getdate()), value "
                                     "from master.dbo.sysconfigures where comment = \"Upgrade version\" else "
                                     "select db_name(), convert(char(19),getdate()), 600"});
    ASSERT_TRUE(results);
    // The if statement yields two results, and the row of the chosen select is in the second.
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ((*results)[1].rows.at(0)[0], Cell(Text("master")));
}

INSTANTIATE_TEST_SUITE_P(BothFlavours, ResolutionTest, ::testing::Values(Flavour::Sybase, Flavour::Microsoft),
                         FlavourParamName);

}  // namespace
}  // namespace imageserver_test
