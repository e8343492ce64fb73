// One value converted to char by the client library of the session (the image server,
// FreeTDS behind it) and by the own formatter, from the same bytes: the result and every
// byte of the target must be the same wherever the formatter takes the value; the
// renderers' entry point must give the library's text and result for every value.
//
// Input:
//   0        1   the datatype: one of the 16 the formatter knows (byte % 16)
//   1        1   bit 0: target length -1 or -2
//   2        2   the source length (little-endian, % 321)
//   4        ... the source: at most 320 bytes, the rest zero
#include "fuzz/fuzz_session.h"

#include "server/binding.h"
#include "server/conversion_probe.h"
#include "server/value_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::array<int, 16> kTypes = {48, 50, 52, 56, 60, 122, 61, 58, 106, 108, 62, 59, 47, 39, 45, 37};
constexpr std::size_t kSourceSize = 320;
constexpr std::size_t kTargetSize = 1024;
constexpr char kFill = static_cast<char>(0xA5);

bool IsDecimalOrNumeric(int type)
{
    return type == 106 || type == 108;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const int type = kTypes[data[0] % kTypes.size()];
    const int targetLength = data[1] & 1 ? -2 : -1;
    const auto length = static_cast<dblib::DBINT>((data[2] | data[3] << 8) % (kSourceSize + 1));
    std::array<uint8_t, kSourceSize> source{};
    std::copy_n(data + 4, std::min(size - 4, kSourceSize), source.begin());
    const dblib::TypeInfo info{source[0], source[1]};
    const dblib::TypeInfo* typeInfo = IsDecimalOrNumeric(type) ? &info : nullptr;

    // The library, called as the renderers call it.
    std::array<char, kTargetSize> library;
    library.fill(kFill);
    auto* target = reinterpret_cast<dblib::BYTE*>(library.data());
    const dblib::DBINT l =
        typeInfo ? ConvertWithPrecision(nullptr, type, source.data(), length, 47, target, targetLength, typeInfo)
                 : dblib::dbconvert(nullptr, type, source.data(), length, 47, target, targetLength);

    std::array<char, kTargetSize> own;
    own.fill(kFill);
    const int r = value_format::FormatValue(type, source.data(), length, targetLength, own.data(), own.size());
    if (r != value_format::kNotOwn) {
        fuzz::Require(r == l, "the formatter's result is the library's");
        fuzz::Require(own == library, "the formatter writes the library's bytes");
    }

    // The entry point: the library's text up to its first NUL byte, whichever route.
    std::array<char, kTargetSize> routed;
    const CharText t = ConvertToCharText(type, source.data(), length, targetLength, typeInfo, routed.data(),
                                         routed.size());
    fuzz::Require(t.result == l, "the entry point's result is the library's");
    if (l >= 0) {
        library.back() = 0;
        const std::size_t n = std::strlen(library.data());
        fuzz::Require(t.length == n && std::memcmp(routed.data(), library.data(), n) == 0,
                      "the entry point's text is the library's");
    }
    return 0;
}
