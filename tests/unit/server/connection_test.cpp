// The connection against server images served by the image server libraries.
#include "pages/byte_order.h"
#include "pages/dump_file.h"
#include "pages/log_file.h"
#include "server/binding.h"
#include "server/catalog.h"
#include "server/connection.h"
#include "base/progress.h"
#include "unit/server/server_image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using IdAndIndex = std::vector<std::pair<int32_t, int16_t>>;

// Reduces the loaded catalog to pairs of object id and index id in stored order. One comparison of
// vectors then catches a missing row, an extra row and a wrong order alike.
IdAndIndex ObjectOrder()
{
    IdAndIndex order;
    for (std::size_t i = 0; i < DbObjects().size(); ++i)
        order.emplace_back(DbObjects()[i].id, DbObjects()[i].indexId);
    return order;
}

// The catalog expected for a database of the image: the query's rows sorted by id,
// one id's entries in descending index id, the allocation-page entry among them.
IdAndIndex ExpectedObjects(const LogPlace& p)
{
    // Ids 1, 8 and 99 are the same for every database, while the others move with idBase. For
    // sales, whose tables are 1002 and 1003, idBase is 1000 and the tail reads (1002,3), (1002,2),
    // (1002,0), (1003,0).
    return {{1, 0}, {8, 0}, {99, 0}, {p.idBase + 2, 3}, {p.idBase + 2, 2}, {p.idBase + 2, 0}, {p.idBase + 3, 0}};
}

// Adds nothing to the fixture. Build, ConnectAs, ui, image_ and root_ all come from the base, and
// the derived name only gives these tests their own suite.
class ConnectionTest : public ServerImageTest {};

TEST_F(ConnectionTest, ConnectFillsTheSharedBlockTheCatalogAndThePosition)
{
    Build();
    // ASSERT rather than EXPECT, since every check below reads state that a successful connect has
    // filled.
    ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
    EXPECT_TRUE(ui.messages.empty());

    const cSharedBlock& block = SharedBlock();
    EXPECT_EQ(block.database.str(), "sales");
    EXPECT_EQ(block.serverTime.str(), "Dec 18 2026  9:33AM");
    EXPECT_EQ(block.serverVersion, 1100);
    EXPECT_EQ(block.clientLibraryVersion, "Sybase DB-Library version 11.1.1");
    EXPECT_TRUE(block.password.empty());  // gone once the library had it
    EXPECT_EQ(DatabaseDescriptor().name.str(), "sales");
    EXPECT_EQ(DatabaseDescriptor().pages, 768);
    EXPECT_NE(Connection(), nullptr);
    // The vendor of the client library and the vendor of the server are separate answers. The two
    // table tests below vary them one at a time.
    EXPECT_FALSE(MicrosoftLibrary());
    EXPECT_FALSE(ServerIsMicrosoft());
    EXPECT_EQ(NameAdjustment(), 0);

    EXPECT_EQ(ObjectOrder(), ExpectedObjects(kSales));
    EXPECT_EQ(DbObjects().cursor, 0);  // reset after the lookup of syslogs
    // Id 1002 has three entries (index ids 3, 2 and 0), so the index id is passed to get the
    // table's own row.
    const cDbObject* customer = DbObjects().FindById(1002, 0);
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(customer->name, "customer");
    EXPECT_EQ(customer->owner, "dbo");
    EXPECT_EQ(customer->type, 'U');
    // The entry carries index id 0, yet its page is the one belonging to index id 1. The loop over
    // all objects in the next test makes the same exception for customer.
    EXPECT_EQ(customer->doampg, OamPageOf(1002, 1));
    EXPECT_EQ(customer->firstPage, 400);
    EXPECT_EQ(customer->rootPage, 401);
    EXPECT_EQ(customer->minRowLength, 12);
    EXPECT_EQ(DbObjects().FindById(1003)->owner, "alice");
    EXPECT_EQ(DbObjects().FindByName("syslogs")->type, 'S');

    // Every login, with its user id here or 2.
    ASSERT_EQ(Susers().size(), 3u);
    EXPECT_EQ(Susers().FindUserBySuid(1)->uid, 1);
    EXPECT_EQ(Susers().FindUserBySuid(3)->uid, 5);
    // Login 4 has no user in sales and so gets the fallback 2, but it stays in the list and keeps
    // its name.
    EXPECT_EQ(Susers().FindUserBySuid(4)->uid, 2);
    EXPECT_STREQ(Susers().UserName(4), "bob");

    ASSERT_EQ(Partitions().size(), 2u);
    EXPECT_EQ(Partitions()[0].partitionId, 1);
    EXPECT_EQ(Partitions()[0].firstPage, 1010);
    EXPECT_EQ(Partitions()[1].controlPage, 1021);

    // Sorted on a copy because the order of the database list is not part of what is checked.
    std::vector<std::string> databases = DatabaseList();
    std::sort(databases.begin(), databases.end());
    EXPECT_EQ(databases, (std::vector<std::string>{"master", "other", "private", "sales"}));

    // Positioned on the first log page, which has been read.
    EXPECT_EQ(block.currentPage, 300);
    // currentPage is the position kept in the shared block, while thispage() is decoded from the
    // page's own header. Both giving 300 shows that the page was read and not just pointed at.
    EXPECT_EQ(CurrentPage().thispage(), 300);
    EXPECT_EQ(CurrentPage().objid(), 8);
    EXPECT_EQ(CurrentPage().sparePage1, -1);
    EXPECT_TRUE(BigEndianPages());
    // 14336 is seven pages of 2048 bytes. The dump test at the end puts just as many filler bytes
    // before its first page.
    EXPECT_EQ(LogFile().firstPageOffset, 14336);
}

// One server and what must follow from it. The version text, upgrade version and byte order go
// into the image; the remaining members are expectations, and bigEndian serves as both.
struct ServerCase {
    const char* name;
    const char* versionText;
    // With nullopt the image reports no upgrade version, and the connection is then expected to
    // settle on 600 for either vendor.
    std::optional<int> upgradeVersion;
    bool bigEndian;
    int32_t version;
    bool microsoftServer;
    int nameAdjustment;
    int64_t firstPageOffset;
    // True where an object's doampg must equal its id instead of an OAM page number.
    bool oamKeyIsId;
    bool partitions;
};

TEST_F(ConnectionTest, VendorAndVersionDecideTheRest)
{
    // Neither vendor nor version is enough alone. Both 1100 rows agree on offset 14336 and on
    // having partitions but differ in oamKeyIsId, while Sybase 479 and 492 differ in oamKeyIsId
    // under one vendor.
    const ServerCase cases[] = {
        {"Sybase without Upgrade version", kSybase11Version, std::nullopt, true, 600, false, 3, 2130, false, false},
        {"Sybase 479", kSybase11Version, 479, true, 479, false, 3, 2048, true, false},
        {"Sybase 492", kSybase11Version, 492, true, 492, false, 3, 2048, false, false},
        {"Sybase 1000", kSybase11Version, 1000, false, 1000, false, 3, 14336, false, false},
        {"Sybase 1100", kSybase11Version, 1100, false, 1100, false, 0, 14336, false, true},
        {"Microsoft 421", kMicrosoft6Version, 421, false, 421, true, 1, 2048, true, false},
        {"Microsoft without Upgrade version", kMicrosoft6Version, std::nullopt, false, 600, true, 0, 2130, true, false},
        {"Microsoft 1100", kMicrosoft6Version, 1100, true, 1100, true, 0, 14336, true, true},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts over in the order used by every loop here: reset the program state, set
        // the UI, allocate the shared block, and only then connect.
        ResetProgramState();
        SetUi(&ui);
        AllocateSharedBlock();
        // The previous case's image has to go before Build writes one with this case's version and
        // byte order.
        std::filesystem::remove_all(ImageDirectory());
        Build({c.versionText, c.upgradeVersion, c.bigEndian});
        ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
        EXPECT_EQ(SharedBlock().serverVersion, c.version);
        EXPECT_EQ(ServerIsMicrosoft(), c.microsoftServer);
        EXPECT_EQ(NameAdjustment(), c.nameAdjustment);
        EXPECT_EQ(LogFile().firstPageOffset, c.firstPageOffset);
        EXPECT_EQ(BigEndianPages(), c.bigEndian);
        // Also proves the byte order. Page 300 is 0x0000012C, and read the wrong way round it
        // would come out as 738263040.
        EXPECT_EQ(CurrentPage().thispage(), 300);
        for (std::size_t i = 0; i < DbObjects().size(); ++i) {
            const cDbObject& e = DbObjects()[i];
            // The allocation-page entry is left out, as the rule below is for the pages of real
            // objects.
            if (e.id == 99)
                continue;
            const int indid = e.indexId == 0 && e.name == "customer" ? 1 : e.indexId;
            EXPECT_EQ(e.doampg, c.oamKeyIsId ? e.id : OamPageOf(e.id, indid)) << e.name << " " << e.indexId;
        }
        EXPECT_EQ(Partitions().size(), c.partitions ? 2u : 0u);
    }
}

// A vendor setting, which of the two libraries can be loaded, and the library that must end up in
// use.
struct LibraryCase {
    const char* vendor;
    bool sybasePresent;
    bool microsoftPresent;
    bool expectMicrosoft;
};

TEST_F(ConnectionTest, VendorSettingChoosesTheLibrary)
{
    Build();
    // Only the exact spelling "Microsoft" prefers that library; "microsoft", "Sybase" and an empty
    // setting all prefer the Sybase one. In the last two rows the preferred library is absent and
    // the other one takes its place.
    const LibraryCase cases[] = {
        {"", true, true, false},         {"Microsoft", true, true, true},
        {"microsoft", true, true, false}, {"Sybase", true, true, false},
        {"", false, true, true},          {"Microsoft", true, false, false},
    };
    const std::string sybdb = LibDir() + "/libtessarok-sybdb.so";
    const std::string ntwdb = LibDir() + "/libtessarok-ntwdb.so";
    for (const LibraryCase& c : cases) {
        SCOPED_TRACE(std::string("vendor \"") + c.vendor + "\" sybase " + std::to_string(c.sybasePresent) +
                     " microsoft " + std::to_string(c.microsoftPresent));
        ResetProgramState();
        SetUi(&ui);
        AllocateSharedBlock();
        // Written after the reset and before ConnectAs, because connecting is what picks the
        // library.
        CurrentProfile().WriteString("DBMS", "Vendor", c.vendor);
        // Both variables are set in every case and live until the end of the iteration, so a
        // library meant to be absent cannot be found through an earlier value.
        ScopedEnv syb("TESSAROK_SYBDB", c.sybasePresent ? sybdb : std::string(kMissingLibrary));
        ScopedEnv ms("TESSAROK_NTWDB", c.microsoftPresent ? ntwdb : std::string(kMissingLibrary));
        ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
        EXPECT_EQ(MicrosoftLibrary(), c.expectMicrosoft);
        EXPECT_EQ(SharedBlock().clientLibraryVersion,
                  c.expectMicrosoft ? "Microsoft DB-Library version 6.50.252" : "Sybase DB-Library version 11.1.1");
        // Both flavours serve the same catalog.
        EXPECT_EQ(ObjectOrder(), ExpectedObjects(kSales));
        // Holds for the fallback rows too: taking the other library is silent.
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(ConnectionTest, RefusedDatabaseFallsBackToMaster)
{
    Build();
    struct Case {
        const char* requested;
        bool refusalShown;
    };
    // Names that could be real but cannot be entered fall back without a word. The two names
    // containing a double quote are the ones that bring up a message.
    for (const Case& c : {Case{"private", false}, Case{"nosuchdb", false}, Case{"", false},
                          Case{"sales\") select 1 --", true}, Case{"sa\"les", true}}) {
        SCOPED_TRACE(c.requested);
        ResetProgramState();
        SetUi(&ui);
        // ui belongs to the fixture and outlives an iteration, so without this the count of one
        // message would include earlier cases.
        ui.messages.clear();
        AllocateSharedBlock();
        // A refused database does not fail the login: the result is still 1, with master in use.
        ASSERT_EQ(ConnectAs("sa", "secret", c.requested), 1);
        EXPECT_EQ(SharedBlock().database.str(), "master");
        EXPECT_EQ(DatabaseDescriptor().name.str(), "master");
        EXPECT_EQ(DatabaseDescriptor().pages, 2048);
        // The catalog has to be master's as well, so the fallback covers the objects and the log
        // position, not just the database name.
        EXPECT_EQ(ObjectOrder(), ExpectedObjects(kMaster));
        EXPECT_EQ(CurrentPage().thispage(), 40);
        if (c.refusalShown) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].caption, "Tessarok Error");
            EXPECT_NE(ui.messages[0].text.find("cannot be used"), std::string::npos) << ui.messages[0].text;
        } else {
            EXPECT_TRUE(ui.messages.empty());
        }
    }
}

TEST_F(ConnectionTest, ChangeDatabase)
{
    // "other" has little-endian pages: a change of database keeps the byte order.
    Build();
    {
        PageBuilder log(false);
        log.Header(kOther.logFirst, 0, 0, 8);
        // Removes the pages the image already holds for "other", leaving the little-endian log
        // page below as its only one.
        image_->Execute("other", "DELETE FROM pages");
        image_->PutPage("other", kOther.logFirst, std::vector<uint8_t>(log.bytes.begin(), log.bytes.end()));
        // Brings "other" to three partitions against two in sales, so a list that was not reloaded
        // shows up by its count.
        image_->Insert("other", "syspartitions", {1, 3002, 3, 3030, 3031});
    }
    ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
    const std::vector<std::string> databases = DatabaseList();
    // A copy of the bytes, since the current page's buffer is reused when another page is read.
    const std::vector<uint8_t> salesPage(CurrentPage().Buffer(), CurrentPage().Buffer() + kPageSize);

    // Refused: everything stays as it was.
    for (const char* refused : {"private", "nosuchdb", "other\" --", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(ChangeDatabase(refused), 0);
        EXPECT_EQ(SharedBlock().database.str(), "sales");
        EXPECT_EQ(SharedBlock().currentPage, 300);
        EXPECT_EQ(DatabaseDescriptor().name.str(), "sales");
        EXPECT_EQ(DatabaseDescriptor().pages, 768);
        EXPECT_EQ(ObjectOrder(), ExpectedObjects(kSales));
        EXPECT_EQ(Susers().size(), 3u);
        EXPECT_EQ(Partitions().size(), 2u);
        EXPECT_TRUE(std::equal(salesPage.begin(), salesPage.end(), CurrentPage().Buffer()));
    }
    EXPECT_EQ(ui.messages.size(), 1u);  // for the name no database can have

    ui.messages.clear();
    EXPECT_EQ(ChangeDatabase("other"), 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(SharedBlock().database.str(), "other");
    // The descriptor follows: the name and the 1024 pages of "other"'s one fragment.
    EXPECT_EQ(DatabaseDescriptor().name.str(), "other");
    EXPECT_EQ(DatabaseDescriptor().pages, 1024);
    // The position does not come from the page header: it is 640 here although thispage() below
    // gives the swapped number.
    EXPECT_EQ(SharedBlock().currentPage, 640);
    EXPECT_EQ(ObjectOrder(), ExpectedObjects(kOther));
    // 1002 is a table of sales, so finding it here would mean that old entries survived the
    // reload.
    EXPECT_EQ(DbObjects().FindById(1002), nullptr);
    EXPECT_EQ(Susers().size(), 3u);  // reloaded, not appended
    // The partitions of "other" only.
    ASSERT_EQ(Partitions().size(), 3u);
    for (std::size_t i = 0; i < Partitions().size(); ++i)
        EXPECT_EQ(Partitions()[i].id, 3002);
    EXPECT_EQ(DatabaseList(), databases);  // read once per run
    EXPECT_TRUE(BigEndianPages());         // set at start-up only
    // The page as stored (little-endian 640), read with the start-up's byte order.
    EXPECT_EQ(CurrentPage().Buffer()[0], 0x80);
    EXPECT_EQ(CurrentPage().Buffer()[1], 0x02);
    // 640 is 0x0280, stored as 80 02 00 00. Read as big-endian that is 0x80020000, negative as a
    // signed number, hence the cast before comparing.
    EXPECT_EQ(static_cast<uint32_t>(CurrentPage().thispage()), __builtin_bswap32(640u));
}

}  // namespace

namespace {

// Dates and decimals through each flavour of the image server library, which hands
// them to FreeTDS in its own vendor's record layouts and precision conventions.
TEST_F(ConnectionTest, ConversionsThroughEitherLibraryLookTheSame)
{
    Build();
    for (bool microsoft : {false, true}) {
        SCOPED_TRACE(microsoft ? "Microsoft library" : "Sybase library");
        ResetProgramState();
        SetUi(&ui);
        AllocateSharedBlock();
        ui.messages.clear();
        // Written on both passes, so the Sybase pass does not depend on what the key held before.
        CurrentProfile().WriteString("DBMS", "Vendor", microsoft ? "Microsoft" : "");
        ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
        // Without this check a wrong choice of library would go unnoticed, with both passes
        // testing the same one.
        ASSERT_EQ(MicrosoftLibrary(), microsoft);

        // Sunday 3 January 1999, 01:02:03.500.
        DateRecord record;
        // Days count from 1 January 1900 and a second has 300 ticks: 3723 seconds are 1:02:03, and
        // 150 ticks are the half second.
        ASSERT_EQ(CrackDate(Connection(), record, dblib::DateTime{36161, 3723 * 300 + 150}), 1) << (ui.messages.empty() ? "" : ui.messages[0].text);
        // Months count from 0, so January is 0, whereas the day of the year counts from 1. Weekday
        // 0 is Sunday.
        const DateRecord expected{1999, 0, 3, 3, 0, 1, 2, 3, 500, 0};
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0)
            << record.year << " " << record.month << " " << record.day << " " << record.dayOfYear << " "
            << record.weekday << " " << record.hour << " " << record.minute << " " << record.second << " "
            << record.millisecond;

        EXPECT_TRUE(IsDateText("Jan 2 1997 10:00"));
        EXPECT_FALSE(IsDateText("not a date"));
        EXPECT_TRUE(ui.messages.empty());  // a conversion error shows no box

        const char* text = "12";
        // Both are codes for decimal, 55 the Microsoft one and 106 the Sybase one. Each library is
        // asked for both and so also meets the other vendor's code.
        for (int targetType : {55, 106}) {
            dblib::BYTE target[40] = {};
            // Type 47 is char, and length -1 means that the text ends at its NUL. The converted
            // value begins with a byte for precision and one for scale, which are the two checked.
            ASSERT_GT(ConvertWithPrecision(Connection(), 47, reinterpret_cast<const dblib::BYTE*>(text), -1,
                                           targetType, target, sizeof target, nullptr),
                      0)
                << targetType;
            EXPECT_EQ(target[0], 18) << targetType;  // no precision given: 18 and 0
            EXPECT_EQ(target[1], 0) << targetType;
            const dblib::TypeInfo info{10, 2};
            // Reuses the target, so the 18 and 0 of the first call must be overwritten by the 10
            // and 2 given here.
            ASSERT_GT(ConvertWithPrecision(Connection(), 47, reinterpret_cast<const dblib::BYTE*>(text), -1,
                                           targetType, target, sizeof target, &info),
                      0);
            EXPECT_EQ(target[0], 10);
            EXPECT_EQ(target[1], 2);
        }
    }
}

}  // namespace

namespace {

// The database loader's count is the number of rows, whatever it is: a server with two
// databases is not one without any.
TEST_F(ConnectionTest, DatabaseListCountsItsRows)
{
    ServerImageBuilder& image = Build();
    ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
    for (int keep : {4, 3, 2, 1}) {
        SCOPED_TRACE(keep);
        // Deletes at most one row, the one with the highest dbid, and only while more than keep
        // rows are left. For keep 4 the test is 4 < 4 and nothing goes; for 3 it is 3 < 4 and one
        // row goes.
        image.Execute("master", "delete from sysdatabases where dbid = (select max(dbid) from sysdatabases) and " +
                                    std::to_string(keep) + " < (select count(*) from sysdatabases)");
        cDatabaseList list;
        // Calls the loader directly, because DatabaseList is read once per run and would not see
        // the deletions.
        EXPECT_EQ(LoadDatabases(Connection(), list), keep);
        EXPECT_EQ(list.size(), static_cast<std::size_t>(keep));
    }
}

}  // namespace

namespace {

// A dump holds the log of the database it was opened for: changing database closes it,
// so the new database's log is not read from another database's dump.
TEST_F(ConnectionTest, ChangeDatabaseClosesAnOpenDump)
{
    Build();
    ASSERT_EQ(ConnectAs("sa", "secret", "sales"), 1);
    // A dump whose one log page has the number of the other database's first log page.
    PageBuilder log(true);
    // The low timestamp 9 marks the dump's copy. Its page number equals that of the server's page,
    // so the number alone could not tell the two apart.
    log.Header(kOther.logFirst, 0, 0, 8).Status(0x0001).Timestamp(0, 9).Rows(0);
    const std::string path = (std::filesystem::path(root_) / "sales.dmp").string();
    {
        // The enclosing block ends the stream, so the file is flushed and closed before it is
        // opened as a dump.
        std::ofstream out(path, std::ios::binary);
        out << std::string(14336, 'H');
        out.write(reinterpret_cast<const char*>(log.bytes.data()), 2048);
    }
    ASSERT_EQ(EnterLogFileMode(path), 1);
    ASSERT_TRUE(LogFileMode());
    ASSERT_EQ(DatabaseDescriptor().pages, 1) << "the dump's page count while it is open";

    ASSERT_EQ(ChangeDatabase("other"), 1);
    // A successful change leaves dump mode completely: the flag, the open file and the page index
    // are all cleared, and the user is told once.
    EXPECT_FALSE(LogFileMode());
    EXPECT_EQ(LogFile().file, nullptr);
    EXPECT_TRUE(PageIndex().empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, kDumpClosedOnChangeDatabase);
    EXPECT_EQ(DatabaseDescriptor().pages, 1024) << "the size of other, neither the dump's count nor sales' 768";
    // The first log page of "other" comes from the server, not from the dump's copy.
    EXPECT_EQ(SharedBlock().currentPage, kOther.logFirst);
    EXPECT_EQ(CurrentPage().thispage(), kOther.logFirst);
    EXPECT_NE(CurrentPage().ts_low(), 9u);

    // A refused database leaves an open dump alone.
    ASSERT_EQ(EnterLogFileMode(path), 1);
    EXPECT_EQ(ChangeDatabase("private"), 0);
    EXPECT_TRUE(LogFileMode());
    LeaveLogFileMode();
}

}  // namespace
