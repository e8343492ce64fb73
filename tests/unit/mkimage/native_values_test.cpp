// The ground truth's native bytes are what DB-Library's dbconvert takes as the source:
// every value of a generated image, converted to text by FreeTDS itself, reads as the
// generator's readable form says.
#include "image_reader.h"

#include <sybdb.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace mkimage_test;
using nlohmann::json;

namespace {

using ConvertFn = DBINT (*)(DBPROCESS*, int, const BYTE*, DBINT, int, BYTE*, DBINT);

// The library is loaded at run time and reached only through looked-up symbols; sybdb.h supplies
// just the types and type codes. The object owns the handle from dlopen to dlclose.
class FreeTds {
public:
    FreeTds() {
        // RTLD_NOW resolves the library's undefined symbols here, so an unmet dependency gives a
        // null handle instead of failing at a later call.
        handle_ = dlopen(TESSAROK_FREETDS_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        if (auto init = reinterpret_cast<RETCODE (*)()>(dlsym(handle_, "dbinit"))) init();
        convert_ = reinterpret_cast<ConvertFn>(dlsym(handle_, "dbconvert"));
    }
    ~FreeTds() {
        if (!handle_) return;
        // dbexit has to run before dlclose, which may unmap its code.
        if (auto exitLibrary = reinterpret_cast<void (*)()>(dlsym(handle_, "dbexit"))) exitLibrary();
        dlclose(handle_);
    }
    // False both when the library did not load and when it lacks dbconvert. ToChar calls the
    // pointer unchecked, so callers must test this first.
    bool ok() const { return convert_ != nullptr; }
    std::string ToChar(int type, const Bytes& source) const {
        char out[1024];
        const BYTE* src = source.data();
        DBINT len = static_cast<DBINT>(source.size());
        DBNUMERIC numeric{};
        if (type == SYBNUMERIC || type == SYBDECIMAL) {
            // The hex holds only the bytes the precision needs, such as the 8 bytes
            // 0a02000000003039 for 123.45 in numeric(10,2), while dbconvert is given a whole
            // DBNUMERIC. The rest of the struct stays zero, and the min keeps longer input from
            // overrunning it.
            std::memcpy(&numeric, source.data(), std::min(source.size(), sizeof numeric));
            src = reinterpret_cast<const BYTE*>(&numeric);
            len = sizeof numeric;
        }
        // No DBPROCESS is needed because no server is involved. The returned count sets the
        // string's length, so no terminating zero is relied on.
        DBINT n = convert_(nullptr, type, src, len, SYBCHAR, reinterpret_cast<BYTE*>(out), sizeof out - 1);
        return n < 0 ? "<failed>" : std::string(out, static_cast<size_t>(n));
    }

private:
    void* handle_ = nullptr;
    ConvertFn convert_ = nullptr;
};

// "YYYY-MM-DD hh:mm[:ss.mmm]" as FreeTDS writes dates: "Jan  1 2000  1:00:00:003AM".
std::string AsLibraryDate(const std::string& readable) {
    // Seconds and milliseconds start at zero because smalldatetime text stops at the minutes:
    // "1995-10-30 10:00" fills five fields, which is enough, and comes out as "Oct 30 1995
    // 10:00:00:000AM".
    int y, mo, d, h, mi, s = 0, ms = 0;
    if (std::sscanf(readable.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &ms) < 5) return "?";
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    // Hours 0 and 12 both print as 12, with AM and PM telling them apart; hour 13 prints as 1 with
    // PM.
    std::snprintf(buf, sizeof buf, "%s %2d %4d %2d:%02d:%02d:%03d%s", months[mo - 1], d, y, h % 12 == 0 ? 12 : h % 12, mi, s,
                  ms, h < 12 ? "AM" : "PM");
    return buf;
}

TEST(MkimageNativeValues, FreeTdsReadsThemAsTheReadableForm) {
    FreeTds tds;
    ASSERT_TRUE(tds.ok()) << "FreeTDS's libsybdb at " << TESSAROK_FREETDS_PATH;
    const std::vector<std::vector<std::string>> servers = {
        {"--vendor", "sybase", "--version", "1100"},
        {"--vendor", "microsoft", "--version", "600", "--byte-order", "big"},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server[1]);
        TempDir dir;
        std::vector<std::string> args = server;
        // These amounts must yield at least one non-null value of each type listed at the end of
        // the loop, or the count check there fails.
        args.insert(args.end(), {"--transactions", "40", "--rows", "3-6", "--seed", "11"});
        json truth = Generate(dir, args);
        std::map<int, int> checked;
        for (const json& x : truth["transactions"])
            for (const json& c : x["changes"])
                for (const json& v : c["values"]) {
                    if (v["null"]) continue;
                    const int type = v["source_type"];
                    const std::string readable = v["text"];
                    const std::string text = tds.ToChar(type, FromHex(v["hex"]));
                    SCOPED_TRACE(v["column"].get<std::string>() + " " + v["hex"].get<std::string>());
                    switch (type) {
                    case SYBINT1: case SYBINT2: case SYBINT4: case SYBBIT: case SYBMONEY: case SYBMONEY4:
                    case SYBNUMERIC: case SYBDECIMAL: case SYBBINARY:
                        EXPECT_EQ(text, readable);
                        break;
                    // The two texts may show different numbers of digits, so both are parsed back
                    // to float, where they must meet in the same value.
                    case SYBREAL: EXPECT_EQ(std::strtof(text.c_str(), nullptr), std::strtof(readable.c_str(), nullptr)); break;
                    case SYBFLT8: {
                        double a = std::strtod(text.c_str(), nullptr), b = std::strtod(readable.c_str(), nullptr);
                        // The tolerance is relative: 2.25e-14 for -2.25, and nothing at all when
                        // the readable value is zero.
                        EXPECT_LE(std::fabs(a - b), std::fabs(b) * 1e-14) << text << " vs " << readable;
                        break;
                    }
                    case SYBDATETIME: case SYBDATETIME4: EXPECT_EQ(text, AsLibraryDate(readable)); break;
                    case SYBCHAR: {
                        Bytes raw = FromHex(v["hex"]);
                        // The stored bytes keep a char column's blank padding and the readable
                        // form drops it, so "ab" in a char(6) is only a prefix of what the library
                        // returns.
                        std::string stored(raw.begin(), raw.end());
                        EXPECT_EQ(text, stored);
                        EXPECT_EQ(stored.substr(0, readable.size()), readable);
                        break;
                    }
                    default: ADD_FAILURE() << "source type " << type;
                    }
                    ++checked[type];
                }
        // Looking up a type that never occurred yields zero, so a type missing from the image
        // fails here instead of passing unchecked.
        for (int type : {SYBINT1, SYBINT2, SYBINT4, SYBBIT, SYBREAL, SYBFLT8, SYBMONEY, SYBMONEY4, SYBDATETIME,
                         SYBDATETIME4, SYBNUMERIC, SYBDECIMAL, SYBCHAR, SYBBINARY})
            EXPECT_GT(checked[type], 0) << "type " << type;
    }
}

}  // namespace
