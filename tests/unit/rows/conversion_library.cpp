#include "unit/rows/conversion_library.h"

#include "server/binding.h"
#include "server/connection.h"
#include "support/test_paths.h"

#include <dlfcn.h>

#include <stdexcept>

namespace rows_test {

namespace {

using ConvertFn = int32_t(void*, int, const uint8_t*, int32_t, int, uint8_t*, int32_t);
using WillConvertFn = unsigned char(int, int);

// The test's own handle on FreeTDS, kept for the whole run.
void* FreeTds()
{
    static void* handle = [] {
        void* h = dlopen(FreeTdsPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h)
            throw std::runtime_error("cannot open " + FreeTdsPath());
        reinterpret_cast<int (*)()>(dlsym(h, "dbinit"))();
        return h;
    }();
    return handle;
}

template <typename Fn>
Fn* Export(const char* name)
{
    auto f = reinterpret_cast<Fn*>(dlsym(FreeTds(), name));
    if (!f)
        throw std::runtime_error(std::string("FreeTDS lacks ") + name);
    return f;
}

std::optional<std::string> Convert(int type, const uint8_t* source, int32_t length)
{
    char target[1024] = {};
    const int32_t r = Export<ConvertFn>("dbconvert")(nullptr, type, source, length, 47,
                                                     reinterpret_cast<uint8_t*>(target), -1);
    if (r < 0)
        return std::nullopt;
    return std::string(target);
}

}  // namespace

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
    if (MicrosoftLibrary() != IsMicrosoft(library))
        return false;
    ServerConnection().serverIsMicrosoft = IsMicrosoft(library);
    return true;
}

std::optional<std::string> FreeTdsText(int type, const Bytes& native)
{
    return Convert(type, native.data(), static_cast<int32_t>(native.size()));
}

std::optional<std::string> FreeTdsNumericText(int type, uint8_t precision, uint8_t scale, const Bytes& value)
{
    // FreeTDS's DBNUMERIC: precision, scale, then up to 33 value bytes.
    Bytes record(35, 0);
    record[0] = precision;
    record[1] = scale;
    std::copy(value.begin(), value.end(), record.begin() + 2);
    return Convert(type, record.data(), static_cast<int32_t>(record.size()));
}

bool FreeTdsWillConvert(int sourceType, int targetType)
{
    return Export<WillConvertFn>("dbwillconvert")(sourceType, targetType) != 0;
}

}  // namespace rows_test
