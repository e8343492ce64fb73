// The client libraries the row tests convert through, and FreeTDS's own conversions of
// values in host byte order: the expected texts.
//
//   FreeTDS         FreeTDS's libsybdb.so.5 in the Sybase slot, a Sybase server
//   ImageSybase     libtessarok-sybdb.so in the Sybase slot, a Sybase server
//   ImageMicrosoft  libtessarok-ntwdb.so in the Microsoft slot, a Microsoft server
#pragma once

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

// FreeTDS's dbconvert of the host-order bytes to char (target length -1); the text, or
// nullopt when it fails.
std::optional<std::string> FreeTdsText(int type, const Bytes& native);
// The same for a numeric or decimal value: precision, scale and the value bytes (sign,
// magnitude), as FreeTDS's numeric record holds them.
std::optional<std::string> FreeTdsNumericText(int type, uint8_t precision, uint8_t scale, const Bytes& value);
// FreeTDS's dbwillconvert.
bool FreeTdsWillConvert(int sourceType, int targetType);

}  // namespace rows_test
