/*
 * Sets up the one client library that a row test converts through. LoadConversionLibrary points
 * one slot's variable at the wanted library and the other's at a missing one, loads it, and then
 * checks which flavour was found. The settings are held in the caller's optionals, so they belong
 * to the fixture and not to this function.
 */
#include "unit/rows/conversion_library.h"

#include "server/binding.h"
#include "server/connection.h"
#include "support/test_paths.h"

namespace rows_test {

const char* LibraryName(Library library)
{
    switch (library) {
    case Library::FreeTds: return "FreeTds";
    case Library::ImageSybase: return "ImageSybase";
    case Library::ImageMicrosoft: return "ImageMicrosoft";
    }
    return "?";
}

bool IsMicrosoft(Library library) { return library == Library::ImageMicrosoft; }

bool LoadConversionLibrary(Library library, std::optional<ScopedEnv>& sybaseSlot,
                           std::optional<ScopedEnv>& microsoftSlot)
{
    const std::string missing(kMissingLibrary);
    switch (library) {
    case Library::FreeTds:
        sybaseSlot.emplace("TESSAROK_SYBDB", FreeTdsPath());
        microsoftSlot.emplace("TESSAROK_NTWDB", missing);
        break;
    case Library::ImageSybase:
        sybaseSlot.emplace("TESSAROK_SYBDB", LibDir() + "/libtessarok-sybdb.so");
        microsoftSlot.emplace("TESSAROK_NTWDB", missing);
        break;
    case Library::ImageMicrosoft:
        sybaseSlot.emplace("TESSAROK_SYBDB", missing);
        microsoftSlot.emplace("TESSAROK_NTWDB", LibDir() + "/libtessarok-ntwdb.so");
        PreferMicrosoftLibrary();
        break;
    }
    if (!GetLibraryVersion())
        return false;
    // Loading the wrong flavour is a failure too; otherwise a test could pass on a library it did
    // not name.
    if (MicrosoftLibrary() != IsMicrosoft(library))
        return false;
    ServerConnection().serverIsMicrosoft = IsMicrosoft(library);
    return true;
}

std::string LibraryConfigName(const ::testing::TestParamInfo<LibraryConfig>& info)
{
    // Joined without a separator, since GoogleTest accepts only letters, digits and underscores in
    // these names.
    return std::string(LibraryName(info.param.library)) + (info.param.bigEndian ? "BigEndian" : "LittleEndian");
}

}  // namespace rows_test
