/*
 * Builds a small server image in a temporary directory and opens it through the dblib calls. SetUp
 * writes the catalog rows, loads the library chosen by the test parameter and then fills the
 * shared block; Connect comes after that, and TearDown closes the connection it stored.
 */
#include "unit/rows/orders_image.h"

#include "server/binding.h"

#include <dlfcn.h>

namespace rows_test {

// dir_ is declared first in the class, so its path exists when image_ and imagePath_ are built
// from it.
OrdersImageTest::OrdersImageTest()
    : dir_("tessarok-rows"), image_(dir_.path() / "orders"), imagePath_("TESSAROK_IMAGE_PATH", dir_.path().string())
{
}

void OrdersImageTest::SetUp()
{
    CoreTest::SetUp();
    image_.AddLogin(1, "sa", "secret", true);
    image_.AddDatabase("sales", 4, {512});
    image_.Insert("sales", "sysusers", {1, 1, "dbo"});
    image_.Insert("sales", "sysobjects", {kOrdersId, 1, "orders", "U "});
    // The last value, 11, is the end of the fixed part: flag is one byte at offset 10. Orders()
    // repeats these numbers and must change with them.
    image_.Insert("sales", "sysindexes", {kOrdersId, 0, "orders", 100, 0, kOrdersId, 0, 11});
    const std::vector<std::vector<SqlArg>> columns = {
        {kOrdersId, 1, "id", 56, 4, 2, 0, 0},       {kOrdersId, 2, "code", 47, 4, 6, 0, 0},
        {kOrdersId, 3, "flag", 50, 1, 10, 0, 0},    {kOrdersId, 4, "note", 39, 20, -1, 0, 0},
        {kOrdersId, 5, "data", 37, 8, -2, 0, 0},    {kOrdersId, 6, "qty", 38, 2, -3, 0, 0},
        {kOrdersId, 7, "price", 63, 6, -4, 10, 2},  {kOrdersId, 8, "big", 38, 8, -5, 0, 0},
    };
    for (const auto& row : columns)
        image_.Insert("sales", "syscolumns", row);
    ASSERT_TRUE(LoadConversionLibrary(GetParam(), sybaseSlot_, microsoftSlot_)) << LibraryName(GetParam());
    SharedBlock().database.Set("sales");
    SharedBlock().serverVersion = 1100;
}

void OrdersImageTest::TearDown()
{
    // Also runs when SetUp failed or Connect was not called, hence both checks.
    if (connection_ && Binding().handle) {
        if (auto close = reinterpret_cast<int (*)(DBPROCESS*)>(dlsym(Binding().handle.get(), "dbclose")))
            close(connection_);
    }
    connection_ = nullptr;
    CoreTest::TearDown();
}

DBPROCESS* OrdersImageTest::Connect()
{
    LOGINREC* login = dblib::dblogin();
    if (!login)
        return nullptr;
    dblib::dbsetlname(login, "sa", dblib::kLoginUser);
    dblib::dbsetlname(login, "secret", dblib::kLoginPassword);
    connection_ = dblib::dbopen(login, "orders");
    // The login record is freed whether or not dbopen succeeded.
    dblib::dbloginfree(login);
    return connection_;
}

cDbObject OrdersImageTest::Orders() const
{
    return cDbObject(kOrdersId, kOrdersId, 100, 0, "dbo", "orders", 'U', 0, 11);
}

std::string LibraryParamName(const ::testing::TestParamInfo<Library>& info) { return LibraryName(info.param); }

}  // namespace rows_test
