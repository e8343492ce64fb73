// The server image most image server tests read, and a fixture that serves it to both
// flavours of the library under the server name "sample" ($TESSAROK_IMAGE_PATH).
//
// master.db
//   server         "SQL Server/11.0.3/P/Sun_svr4/OS 5.5.1/1/OPT", now 2026-12-18 09:33:00
//   sysconfigures  ("Upgrade version", 1100), ("max connections", 25)
//   sysdatabases   master 1, model 3, sales 4
//   sysusages      (1, 1024), (3, 100), (4, 512), (4, 256)
//   syslogins      sa (suid 1, "secret", sa_role), alice (3, "wonder"), bob (4, "builder")
//   sysusers       (1, 1, dbo)
// sales.db
//   sysusers       (1, 1, dbo), (3, 5, alice)
//   sysobjects     8 syslogs 'S ' uid 1; 1001 orders 'U ' uid 1; 1002 Customer 'U ' uid 5
//   sysindexes     (8, 0, syslogs, first 24, root 30, doampg 8, ioampg 0, minlen 0)
//                  (1001, 1, orders_pk, 100, 110, 120, 121, 20)
//                  (1001, 2, orders_date, 130, 140, 150, 151, 12)
//                  (1002, 0, Customer, 200, 0, 210, 0, 16)
//   syscolumns     1001: (1 id 56/4 @2), (2 amount 63/9 @6 prec 12 scale 2), (3 note 39/40 @-1)
//   syspartitions  (1, 1001, 2, 500, 501), (1, 1001, 1, 400, 401)
//   pages          24: bytes i & 0xff, thispage 24 in its first four bytes
// model.db is listed but has no file.
#pragma once

#include "support/sqlite_image.h"
#include "support/temp_dir.h"
#include "unit/imageserver/image_server_library.h"

#include <gtest/gtest.h>

#include <optional>

namespace imageserver_test {

inline constexpr const char* kSampleServer = "sample";
inline constexpr int kSalesPages = 768;

void BuildSampleImage(ServerImageBuilder& image);
std::vector<uint8_t> SamplePage24();

// The library of a flavour, loaded once per test process.
const ImageServerLibrary& LoadedLibrary(Flavour flavour);

std::string FlavourParamName(const ::testing::TestParamInfo<Flavour>& info);

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

class SampleImageTest : public ::testing::TestWithParam<Flavour> {
protected:
    SampleImageTest();
    void SetUp() override { ClearHandlerCalls(); }

    const ImageServerLibrary& lib() const { return LoadedLibrary(GetParam()); }
    DBPROCESS* Connect(const std::string& user, const std::string& password) const {
        return lib().Connect(kSampleServer, user, password);
    }
    // Runs a batch and expects it to work.
    std::vector<Result> MustRun(DBPROCESS* connection, const std::vector<std::string>& pieces) const;

    TempDir dir_;
    ServerImageBuilder image_;
    ScopedEnv imagePath_;
};

}  // namespace imageserver_test
