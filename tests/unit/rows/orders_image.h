// A small server image with one table of the column kinds the listing meets, and a
// connection to it through either flavour of the image server library.
//
// sales.db
//   sysobjects  1001 orders 'U ' (uid 1, dbo)
//   sysindexes  (1001, 0, orders, first 100, minlen 11)
//   syscolumns  1001, in colid order:
//               1 id     int        56/4  @2
//               2 code   char       47/4  @6
//               3 flag   bit        50/1  @10
//               4 note   varchar    39/20 @-1
//               5 data   varbinary  37/8  @-2
//               6 qty    intn       38/2  @-3
//               7 price  numeric    63/6  @-4  (10, 2)
//               8 big    intn       38/8  @-5
#pragma once

#include "server/catalog.h"
#include "support/sqlite_image.h"
#include "support/temp_dir.h"
#include "unit/rows/conversion_library.h"

namespace rows_test {

inline constexpr int32_t kOrdersId = 1001;

class OrdersImageTest : public CoreTest, public ::testing::WithParamInterface<Library> {
protected:
    OrdersImageTest();
    void SetUp() override;
    void TearDown() override;

    // Logs in as sa and opens the connection (after the test has set what dbopen reads).
    DBPROCESS* Connect();
    // The catalog entry of the orders table.
    cDbObject Orders() const;

    TempDir dir_;
    ServerImageBuilder image_;
    std::optional<ScopedEnv> sybaseSlot_;
    std::optional<ScopedEnv> microsoftSlot_;
    ScopedEnv imagePath_;
    DBPROCESS* connection_ = nullptr;
};

std::string LibraryParamName(const ::testing::TestParamInfo<Library>& info);

}  // namespace rows_test
