// The client libraries the row tests convert through (the expected texts are FreeTDS's
// own conversions, support/freetds_text.h).
//
//   FreeTDS         FreeTDS's libsybdb.so.5 in the Sybase slot, a Sybase server
//   ImageSybase     libtessarok-sybdb.so in the Sybase slot, a Sybase server
//   ImageMicrosoft  libtessarok-ntwdb.so in the Microsoft slot, a Microsoft server
#pragma once

#include "support/freetds_text.h"
#include "unit/rows/row_layout.h"
#include "unit/server/fake_library.h"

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

}  // namespace rows_test
