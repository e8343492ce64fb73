// A small server image for the connection's tests, and the fixture that serves it
// through the image server libraries in their default slots.
//
// Logins: sa (suid 1, password "secret", may read pages), alice (suid 3, "alicepw", may
// not), bob (suid 4, "bobpw", no user in any database). Databases:
//   master  dbid 1, 2048 pages, log at page 40
//   sales   dbid 4, 512 + 256 pages, log at page 300, objects from id 1000
//   other   dbid 5, 1024 pages, log at page 640, objects from id 3000
//   private dbid 6, 64 pages, only alice is a user there (sa is refused)
// Each full database holds sysobjects (1) and syslogs (8), both system tables; a table
// "customer" (base + 2, dbo) with a clustered index (1) and two others (2, 3); a table
// "notes" (base + 3, alice); and two partitions of customer.
#pragma once

#include "server/connection.h"
#include "support/page_builder.h"
#include "support/sqlite_image.h"
#include "support/test_paths.h"
#include "unit/server/fake_library.h"

#include <filesystem>
#include <optional>
#include <string>

inline constexpr const char kSybase11Version[] = "SQL Server/11.0.3.3/P/Sun_svr4/OS 5.5/1/OPT/Thu Dec 12 1996";
inline constexpr const char kMicrosoft6Version[] = "Microsoft SQL Server  6.00 - 6.00.121 (Intel X86)";
inline constexpr const char kServerName[] = "srv";

struct ImageSpec {
    std::string versionText = kSybase11Version;
    std::optional<int> upgradeVersion = 1100;  // none: no "Upgrade version" row
    bool bigEndian = true;                      // byte order of every page
};

// The doampg that sysindexes holds for an entry (distinct from its id).
inline int32_t OamPageOf(int32_t id, int indid)
{
    return id * 10 + indid + 7;
}

struct LogPlace {
    const char* database;
    int dbid;
    std::vector<int> fragments;
    int32_t logFirst;
    int32_t idBase;
};

inline const LogPlace kMaster{"master", 1, {2048}, 40, 100};
inline const LogPlace kSales{"sales", 4, {512, 256}, 300, 1000};
inline const LogPlace kOther{"other", 5, {1024}, 640, 3000};

class ServerImageTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        root_ = MakeTempDir("tessarok-connection");
        imagePath_.emplace("TESSAROK_IMAGE_PATH", root_);
    }
    void TearDown() override
    {
        CoreTest::TearDown();
        std::filesystem::remove_all(root_);
    }

    std::filesystem::path ImageDirectory() const { return std::filesystem::path(root_) / kServerName; }

    // Writes the image described above.
    ServerImageBuilder& Build(const ImageSpec& spec = {})
    {
        image_.emplace(ImageDirectory());
        ServerImageBuilder& image = *image_;
        image.SetServer(spec.versionText, std::string("2026-12-18 09:33:00"));
        if (spec.upgradeVersion)
            image.Insert("master", "sysconfigures", {"Upgrade version", *spec.upgradeVersion});
        image.Insert("master", "sysconfigures", {"number of locks", 5000});
        image.AddLogin(1, "sa", "secret", true);
        image.AddLogin(3, "alice", "alicepw", false);
        image.AddLogin(4, "bob", "bobpw", false);
        for (const LogPlace* place : {&kMaster, &kSales, &kOther})
            AddFullDatabase(image, *place, spec.bigEndian);
        image.AddDatabase("private", 6, {64});
        image.Insert("private", "sysusers", {3, 5, "alice"});
        return image;
    }

    static void AddFullDatabase(ServerImageBuilder& image, const LogPlace& p, bool bigEndian)
    {
        image.AddDatabase(p.database, p.dbid, p.fragments);
        const std::string db = p.database;
        image.Insert(db, "sysusers", {1, 1, "dbo"});
        image.Insert(db, "sysusers", {3, 5, "alice"});
        const int32_t customer = p.idBase + 2;
        const int32_t notes = p.idBase + 3;
        image.Insert(db, "sysobjects", {1, 1, "sysobjects", "S "});
        image.Insert(db, "sysobjects", {8, 1, "syslogs", "S "});
        image.Insert(db, "sysobjects", {customer, 1, "customer", "U "});
        image.Insert(db, "sysobjects", {notes, 5, "notes", "U "});
        auto index = [&](int32_t id, int indid, const char* name, int32_t first, int minlen) {
            image.Insert(db, "sysindexes", {id, indid, name, first, first + 1, OamPageOf(id, indid),
                                            OamPageOf(id, indid) + 1, minlen});
        };
        index(1, 0, "sysobjects", 24, 20);
        index(8, 0, "syslogs", p.logFirst, 0);
        index(customer, 1, "customer", 400, 12);
        index(customer, 2, "ix_customer_name", 410, 0);
        index(customer, 3, "ix_customer_city", 420, 0);
        index(notes, 0, "notes", 430, 4);
        image.Insert(db, "syspartitions", {1, customer, 2, p.idBase + 20, p.idBase + 21});
        image.Insert(db, "syspartitions", {1, customer, 1, p.idBase + 10, p.idBase + 11});
        PageBuilder log(bigEndian);
        log.Header(p.logFirst, 0, 0, 8).Rows(0);
        image.PutPage(db, p.logFirst, std::vector<uint8_t>(log.bytes.begin(), log.bytes.end()));
    }

    // Replaces a database's one-page log with the chain of log pages given, in order.
    static void PutLogChain(ServerImageBuilder& image, const std::string& database, const std::vector<int32_t>& chain,
                            bool bigEndian)
    {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            PageBuilder log(bigEndian);
            log.Header(chain[i], i + 1 < chain.size() ? chain[i + 1] : 0, i > 0 ? chain[i - 1] : 0, 8);
            image.PutPage(database, chain[i], std::vector<uint8_t>(log.bytes.begin(), log.bytes.end()));
        }
    }

    // Fills the shared block as the login dialog would and connects.
    int ConnectAs(const std::string& login, const std::string& password, const std::string& database,
                  const std::string& server = kServerName)
    {
        FillSharedBlock(server, login, database, password);
        return Connect();
    }

    // Runs a call that must end the program; its exit code (-1 when it returned).
    template <typename F>
    int ExitCodeOf(F&& call)
    {
        try {
            call();
        } catch (const ProgramExit& e) {
            return e.code;
        }
        return -1;
    }

    std::string root_;
    std::optional<ScopedEnv> imagePath_;
    std::optional<ServerImageBuilder> image_;
    // The image server libraries from their default place beside the executable.
    ScopedEnv sybaseSlot{"TESSAROK_SYBDB", std::nullopt};
    ScopedEnv microsoftSlot{"TESSAROK_NTWDB", std::nullopt};
};
