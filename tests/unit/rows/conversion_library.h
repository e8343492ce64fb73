// The client libraries the row tests convert through (the expected texts are FreeTDS's
// own conversions, support/freetds_text.h).
//
//   FreeTDS         FreeTDS's libsybdb.so.5 in the Sybase slot, a Sybase server
//   ImageSybase     libtessarok-sybdb.so in the Sybase slot, a Sybase server
//   ImageMicrosoft  libtessarok-ntwdb.so in the Microsoft slot, a Microsoft server
#pragma once

#include "pages/server_dialect.h"
#include "support/freetds_text.h"
#include "unit/rows/row_layout.h"
#include "unit/server/fake_library.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace rows_test {

enum class Library { FreeTds, ImageSybase, ImageMicrosoft };

const char* LibraryName(Library library);
bool IsMicrosoft(Library library);

// Puts the library into its slot (the other slot holds nothing), loads it and sets the
// server-is-Microsoft flag to match. False when it does not load.
bool LoadConversionLibrary(Library library, std::optional<ScopedEnv>& sybaseSlot,
                           std::optional<ScopedEnv>& microsoftSlot);

// A library and the byte order of the pages, for tests that run through each.
struct LibraryConfig {
    Library library;
    bool bigEndian;
};
std::string LibraryConfigName(const ::testing::TestParamInfo<LibraryConfig>& info);

// Loads the configuration's library and sets its byte order for the pages.
class LibraryConfigTest : public CoreTest, public ::testing::WithParamInterface<LibraryConfig> {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(LoadConversionLibrary(GetParam().library, sybaseSlot, microsoftSlot))
            << LibraryName(GetParam().library);
        SetBigEndianPages(GetParam().bigEndian);
    }

    std::optional<ScopedEnv> sybaseSlot;
    std::optional<ScopedEnv> microsoftSlot;
};

}  // namespace rows_test
