// Conversions and date cracking: both flavours give what FreeTDS's libsybdb.so.5 gives
// when called directly (the expectation here), with the vendor differences mapped: type
// codes 55 and 63, numeric targets (dbconvert_ps or the target's first two bytes), and the
// date records.
#include "unit/imageserver/sample_image.h"

#include "support/test_paths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace imageserver_test {
namespace {

constexpr int kCharType = 47;

int IgnoreFreeTdsError(DBPROCESS*, int, int, int, char*, char*) { return INT_CANCEL; }

// FreeTDS called directly, with no connection. Its own error handler would end the
// process on a failed conversion, so one that cancels is installed.
class FreeTds {
public:
    FreeTds() {
        handle_ = dlopen(FreeTdsPath().c_str(), RTLD_LOCAL | RTLD_NOW);
        if (!handle_) throw std::runtime_error(std::string("dlopen FreeTDS: ") + dlerror());
        reinterpret_cast<RETCODE (*)()>(dlsym(handle_, "dbinit"))();
        reinterpret_cast<EHANDLEFUNC (*)(EHANDLEFUNC)>(dlsym(handle_, "dberrhandle"))(IgnoreFreeTdsError);
        convert = reinterpret_cast<decltype(convert)>(dlsym(handle_, "dbconvert"));
        convertPs = reinterpret_cast<decltype(convertPs)>(dlsym(handle_, "dbconvert_ps"));
        willConvert = reinterpret_cast<decltype(willConvert)>(dlsym(handle_, "dbwillconvert"));
    }
    DBINT (*convert)(DBPROCESS*, int, const BYTE*, DBINT, int, BYTE*, DBINT) = nullptr;
    DBINT (*convertPs)(DBPROCESS*, int, const BYTE*, DBINT, int, BYTE*, DBINT, DBTYPEINFO*) = nullptr;
    DBBOOL (*willConvert)(int, int) = nullptr;

private:
    void* handle_;
};

const FreeTds& Direct() {
    static FreeTds freetds;
    return freetds;
}

using ConvertFn = DBINT (*)(DBPROCESS*, int, const BYTE*, DBINT, int, BYTE*, DBINT);
using ConvertPsFn = DBINT (*)(DBPROCESS*, int, const BYTE*, DBINT, int, BYTE*, DBINT, DBTYPEINFO*);

struct Text64 {
    DBINT result;
    std::string text;
};

Text64 ToChar(ConvertFn convert, int type, const Bytes& source, DBINT targetLength) {
    char out[64];
    std::memset(out, 'X', sizeof out);
    DBINT r = convert(nullptr, type, source.data(), static_cast<DBINT>(source.size()), kCharType,
                      reinterpret_cast<BYTE*>(out), targetLength);
    out[63] = '\0';
    return {r, r >= 0 ? std::string(out) : std::string()};
}

template <typename T>
Bytes Raw(const T& value) {
    Bytes bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// A numeric image (precision, scale, sign and magnitude), made by FreeTDS from a text.
Bytes NumericImage(const char* text, int precision, int scale) {
    DBNUMERIC number{};
    DBTYPEINFO info{precision, scale};
    DBINT r = Direct().convertPs(nullptr, kCharType, reinterpret_cast<const BYTE*>(text), -1, SYBNUMERIC,
                                 reinterpret_cast<BYTE*>(&number), sizeof number, &info);
    if (r < 0) throw std::runtime_error("FreeTDS refused the numeric text");
    return Raw(number);
}

std::string NumericText(const DBNUMERIC& number) {
    Text64 t = ToChar(Direct().convert, SYBNUMERIC, Raw(number), -1);
    return t.text;
}

class ConversionTest : public ::testing::TestWithParam<Flavour> {
protected:
    void SetUp() override { ClearHandlerCalls(); }
    const ImageServerLibrary& lib() const { return LoadedLibrary(GetParam()); }
    ConvertFn convert() const { return lib().Function<ConvertFn>("dbconvert"); }
};

TEST_P(ConversionTest, TextsAreFreeTdssOwn) {
    DBMONEY money{0, 123456};
    DBMONEY4 smallMoney{-50000};
    DBDATETIME datetime{45000, 300 * 3600 * 10 + 150};
    DBDATETIME4 smallDatetime{45000, 600};
    Bytes numeric = NumericImage("123.45", 12, 2);
    struct Case {
        const char* what;
        int type;       // as the program passes it
        int freetds;    // what FreeTDS knows it as
        Bytes source;
        DBINT targetLength;
        const char* expected;  // null: whatever FreeTDS gives
    } cases[] = {
        {"int", SYBINT4, SYBINT4, Raw(int32_t{12345}), -1, "12345"},
        {"smallint", SYBINT2, SYBINT2, Raw(int16_t{-7}), -1, "-7"},
        {"tinyint", SYBINT1, SYBINT1, Raw(uint8_t{255}), -1, "255"},
        {"float", SYBFLT8, SYBFLT8, Raw(3.14159), -1, nullptr},
        {"real", SYBREAL, SYBREAL, Raw(2.5f), -1, nullptr},
        {"money", SYBMONEY, SYBMONEY, Raw(money), -1, "12.3456"},
        {"smallmoney", SYBMONEY4, SYBMONEY4, Raw(smallMoney), -1, "-5.0000"},
        {"datetime", SYBDATETIME, SYBDATETIME, Raw(datetime), -1, nullptr},
        {"smalldatetime", SYBDATETIME4, SYBDATETIME4, Raw(smallDatetime), -1, nullptr},
        {"bit", SYBBIT, SYBBIT, Raw(uint8_t{1}), -1, "1"},
        {"binary", SYBBINARY, SYBBINARY, Bytes{0x01, 0xab, 0xff}, -1, "01abff"},
        // Char targets: -1 drops the trailing blanks, -2 keeps them.
        {"char -1", SYBCHAR, SYBCHAR, Text("abc   "), -1, "abc"},
        {"char -2", SYBCHAR, SYBCHAR, Text("abc   "), -2, "abc   "},
        {"int -2", SYBINT4, SYBINT4, Raw(int32_t{-42}), -2, "-42"},
        {"numericn", SYBNUMERIC, SYBNUMERIC, numeric, -1, "123.45"},
        {"decimaln", SYBDECIMAL, SYBDECIMAL, numeric, -1, "123.45"},
        // The Microsoft codes, which FreeTDS knows as 108 and 106.
        {"numeric 63", 63, SYBNUMERIC, numeric, -1, "123.45"},
        {"decimal 55", 55, SYBDECIMAL, numeric, -1, "123.45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Text64 ours = ToChar(convert(), c.type, c.source, c.targetLength);
        Text64 theirs = ToChar(Direct().convert, c.freetds, c.source, c.targetLength);
        EXPECT_GE(theirs.result, 0);
        EXPECT_EQ(ours.result, theirs.result);
        EXPECT_EQ(ours.text, theirs.text);
        if (c.expected) {
            EXPECT_EQ(ours.text, c.expected);
        }
    }
    EXPECT_TRUE(ErrorCalls().empty());
}

TEST_P(ConversionTest, WillConvertMapsTheMicrosoftCodes) {
    auto willConvert = lib().Function<DBBOOL (*)(int, int)>("dbwillconvert");
    struct Case {
        int type;
        bool answer;
    } cases[] = {{SYBINT4, true}, {SYBREAL, true}, {55, true},      {63, true},      {SYBDECIMAL, true},
                 {SYBNUMERIC, true}, {38, false},   {109, false},    {110, false},    {111, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(willConvert(c.type, kCharType) != 0, c.answer);
        int mapped = c.type == 55 ? SYBDECIMAL : c.type == 63 ? SYBNUMERIC : c.type;
        EXPECT_EQ(willConvert(c.type, kCharType) != 0, Direct().willConvert(mapped, kCharType) != 0);
    }
    EXPECT_NE(willConvert(kCharType, 63), 0);
}

TEST_P(ConversionTest, ConversionErrorsReachTheErrorHandlerWithSeverity4) {
    DBPROCESS* connection = nullptr;
    {
        TempDir dir("tessarok-imgsrv");
        ServerImageBuilder image(dir.path() / "img");
        BuildSampleImage(image);
        ScopedEnv env("TESSAROK_IMAGE_PATH", dir.path().c_str());
        connection = lib().Connect("img", "sa", "secret");
        ASSERT_NE(connection, nullptr);
    }
    for (DBPROCESS* passed : {connection, static_cast<DBPROCESS*>(nullptr)}) {
        ClearHandlerCalls();
        DBINT value = 0;
        EXPECT_EQ(convert()(passed, kCharType, reinterpret_cast<const BYTE*>("xyz"), 3, SYBINT4,
                            reinterpret_cast<BYTE*>(&value), 4),
                  -1);
        EXPECT_EQ(convert()(passed, kCharType, reinterpret_cast<const BYTE*>("99999999999"), -1, SYBINT4,
                            reinterpret_cast<BYTE*>(&value), 4),
                  -1);
        ASSERT_EQ(ErrorCalls().size(), 2u);
        for (const ErrorCall& call : ErrorCalls()) {
            EXPECT_EQ(call.severity, 4);
            EXPECT_EQ(call.connection, passed);
            EXPECT_FALSE(call.text.empty());
        }
        EXPECT_NE(ErrorCalls()[0].error, ErrorCalls()[1].error);  // syntax, then overflow
    }
}

TEST_P(ConversionTest, UnknownTypeIsAFailureNotAnEmptyText) {
    Bytes source = Raw(int32_t{5});
    // FreeTDS itself answers 0, its FAIL, which would read as "no characters".
    EXPECT_EQ(ToChar(Direct().convert, 200, source, -1).result, 0);
    ClearHandlerCalls();
    EXPECT_EQ(ToChar(convert(), 200, source, -1).result, -1);
    ASSERT_EQ(ErrorCalls().size(), 1u);
    EXPECT_EQ(ErrorCalls()[0].error, 20060);
    // Blanks with their trailing blanks dropped are no characters, and no failure.
    ClearHandlerCalls();
    EXPECT_EQ(ToChar(convert(), kCharType, Text("   "), -1).result, 0);
    EXPECT_TRUE(ErrorCalls().empty());
}

// Type 98 is FreeTDS's sql_variant, which it reads as a record holding a pointer to the
// value; no column of these servers has it. Bytes of a row laid out as such a record (a
// pointer into the first page of memory, the value's size and length, type float) would
// send FreeTDS there: the library refuses them as an unknown type, in both directions.
TEST_P(ConversionTest, FreeTdssVariantTypeIsRefusedNotFollowed) {
    struct VariantRecordBytes {
        uint64_t data = 0x10;
        int32_t size = 8;
        int32_t dataLength = 8;
        int32_t type = SYBFLT8;
        uint8_t collation[12] = {};
    };
    const Bytes source = Raw(VariantRecordBytes{});
    EXPECT_EQ(ToChar(convert(), 98, source, -1).result, -1);
    ASSERT_EQ(ErrorCalls().size(), 1u);
    EXPECT_EQ(ErrorCalls()[0].error, 20060);
    EXPECT_EQ(ErrorCalls()[0].severity, 4);
    BYTE target[64] = {};
    EXPECT_EQ(convert()(nullptr, kCharType, reinterpret_cast<const BYTE*>("1"), 1, 98, target, sizeof target), -1);
    auto willConvert = lib().Function<DBBOOL (*)(int, int)>("dbwillconvert");
    EXPECT_EQ(willConvert(98, kCharType), 0);
    EXPECT_EQ(willConvert(kCharType, 98), 0);
    EXPECT_NE(willConvert(SYBFLT8, kCharType), 0);
    // Conversions go on as before.
    EXPECT_EQ(ToChar(convert(), SYBINT4, Raw(int32_t{42}), -1).text, "42");
}

// Converting to numeric or decimal never goes through FreeTDS's dbconvert (it crashes
// without a connection): a crash here ends the test binary.
TEST(ConversionSybaseTest, NumericTargetsTakeDbconvertPsPrecisionOrDefaults) {
    const ImageServerLibrary& lib = LoadedLibrary(Flavour::Sybase);
    auto convert = lib.Function<ConvertFn>("dbconvert");
    auto convertPs = lib.Function<ConvertPsFn>("dbconvert_ps");
    const auto* text = reinterpret_cast<const BYTE*>("123.456");
    Bytes source = NumericImage("98765.4321", 10, 4);
    DBTYPEINFO tenTwo{10, 2};
    struct Case {
        const char* what;
        DBINT ours;
        DBNUMERIC oursValue;
        int precision, scale;
        const char* text;
    };
    std::vector<Case> cases;
    auto run = [&](const char* what, auto call, int precision, int scale, const char* expected) {
        DBNUMERIC value{};
        DBINT r = call(reinterpret_cast<BYTE*>(&value));
        cases.push_back({what, r, value, precision, scale, expected});
    };
    run("char, no precision", [&](BYTE* out) { return convert(nullptr, kCharType, text, -1, SYBNUMERIC, out, sizeof(DBNUMERIC)); }, 18, 0, "123");
    run("char, 10/2", [&](BYTE* out) { return convertPs(nullptr, kCharType, text, -1, SYBNUMERIC, out, sizeof(DBNUMERIC), &tenTwo); }, 10, 2, "123.45");
    run("char, null typeinfo", [&](BYTE* out) { return convertPs(nullptr, kCharType, text, -1, SYBDECIMAL, out, sizeof(DBNUMERIC), nullptr); }, 18, 0, "123");
    run("char to 55", [&](BYTE* out) { return convertPs(nullptr, kCharType, text, -1, 55, out, sizeof(DBNUMERIC), &tenTwo); }, 10, 2, "123.45");
    run("numeric keeps its own", [&](BYTE* out) { return convert(nullptr, SYBNUMERIC, source.data(), static_cast<DBINT>(source.size()), SYBDECIMAL, out, sizeof(DBNUMERIC)); }, 10, 4, "98765.4321");
    run("int", [&](BYTE* out) { DBINT seven = 7; return convert(nullptr, SYBINT4, reinterpret_cast<BYTE*>(&seven), 4, 63, out, sizeof(DBNUMERIC)); }, 18, 0, "7");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_GT(c.ours, 0);
        EXPECT_EQ(c.oursValue.precision, c.precision);
        EXPECT_EQ(c.oursValue.scale, c.scale);
        EXPECT_EQ(NumericText(c.oursValue), c.text);
    }
    // The same bytes as FreeTDS's own dbconvert_ps.
    DBNUMERIC ours{}, theirs{};
    convertPs(nullptr, kCharType, text, -1, SYBNUMERIC, reinterpret_cast<BYTE*>(&ours), sizeof ours, &tenTwo);
    Direct().convertPs(nullptr, kCharType, text, -1, SYBNUMERIC, reinterpret_cast<BYTE*>(&theirs), sizeof theirs,
                       &tenTwo);
    EXPECT_EQ(Raw(ours), Raw(theirs));
}

TEST(ConversionMicrosoftTest, NumericTargetsTakePrecisionFromTheTargetsFirstTwoBytes) {
    auto convert = LoadedLibrary(Flavour::Microsoft).Function<ConvertFn>("dbconvert");
    const auto* text = reinterpret_cast<const BYTE*>("4321.98765");
    struct Case {
        int type;
        int freetds;
        int precision, scale;
        const char* text;
    } cases[] = {
        {55, SYBDECIMAL, 12, 3, "4321.987"},
        {63, SYBNUMERIC, 18, 0, "4321"},
        {SYBNUMERIC, SYBNUMERIC, 9, 5, "4321.98765"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DBNUMERIC ours{}, theirs{};
        ours.precision = static_cast<unsigned char>(c.precision);
        ours.scale = static_cast<unsigned char>(c.scale);
        DBINT r = convert(nullptr, kCharType, text, -1, c.type, reinterpret_cast<BYTE*>(&ours), sizeof ours);
        DBTYPEINFO info{c.precision, c.scale};
        DBINT expected = Direct().convertPs(nullptr, kCharType, text, -1, c.freetds, reinterpret_cast<BYTE*>(&theirs),
                                            sizeof theirs, &info);
        EXPECT_EQ(r, expected);
        EXPECT_EQ(Raw(ours), Raw(theirs));
        EXPECT_EQ(NumericText(ours), c.text);
    }
}

DBDATETIME Datetime(int year, unsigned month, unsigned day, int hour, int minute, int second, int millisecond) {
    using namespace std::chrono;
    auto days = sys_days{std::chrono::year{year} / month / day} - sys_days{std::chrono::year{1900} / 1 / 1};
    // 1/300 s ticks; the milliseconds here are multiples of 10, so exact.
    return {static_cast<DBINT>(days.count()), ((hour * 60 + minute) * 60 + second) * 300 + millisecond * 3 / 10};
}

struct DateCase {
    DBDATETIME datetime;
    std::vector<DBINT> sybase;     // year, month 0-11, day, day of year, weekday 0-6, h, m, s, ms, tz
    std::vector<DBINT> microsoft;  // year, quarter, month 1-12, day of year, day, week, weekday 1-7, h, m, s, ms
};

TEST(DateCrackTest, EachFlavourFillsItsOwnRecord) {
    const DateCase cases[] = {
        // A Sunday in January.
        {Datetime(2023, 1, 1, 13, 14, 15, 500), {2023, 0, 1, 1, 0, 13, 14, 15, 500, 0},
         {2023, 1, 1, 1, 1, 1, 1, 13, 14, 15, 500}},
        // The next Sunday starts week 2.
        {Datetime(2023, 1, 8, 0, 0, 0, 0), {2023, 0, 8, 8, 0, 0, 0, 0, 0, 0}, {2023, 1, 1, 8, 8, 2, 1, 0, 0, 0, 0}},
        {Datetime(2023, 7, 15, 12, 0, 0, 0), {2023, 6, 15, 196, 6, 12, 0, 0, 0, 0},
         {2023, 3, 7, 196, 15, 28, 7, 12, 0, 0, 0}},
        // The last day of a leap year, a Tuesday.
        {Datetime(2024, 12, 31, 0, 0, 0, 0), {2024, 11, 31, 366, 2, 0, 0, 0, 0, 0},
         {2024, 4, 12, 366, 31, 53, 3, 0, 0, 0, 0}},
        // Day 0, a Monday.
        {Datetime(1900, 1, 1, 23, 59, 59, 990), {1900, 0, 1, 1, 1, 23, 59, 59, 990, 0},
         {1900, 1, 1, 1, 1, 1, 2, 23, 59, 59, 990}},
    };
    auto sybase = LoadedLibrary(Flavour::Sybase).Function<RETCODE (*)(DBPROCESS*, DBINT*, DBDATETIME*)>("dbdatecrack");
    auto microsoft =
        LoadedLibrary(Flavour::Microsoft).Function<RETCODE (*)(DBPROCESS*, DBINT*, DBDATETIME*)>("dbdatecrack");
    for (const DateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.datetime.dtdays) + "/" + std::to_string(c.datetime.dttime));
        DBDATETIME datetime = c.datetime;
        // One integer more than the record, to see that nothing is written past it.
        std::vector<DBINT> record(11, -99);
        ASSERT_EQ(sybase(nullptr, record.data(), &datetime), kSucceed);
        EXPECT_EQ(std::vector<DBINT>(record.begin(), record.begin() + 10), c.sybase);
        EXPECT_EQ(record[10], -99);
        record.assign(12, -99);
        ASSERT_EQ(microsoft(nullptr, record.data(), &datetime), kSucceed);
        EXPECT_EQ(std::vector<DBINT>(record.begin(), record.begin() + 11), c.microsoft);
        EXPECT_EQ(record[11], -99);
    }
    DBDATETIME datetime = cases[0].datetime;
    EXPECT_EQ(sybase(nullptr, nullptr, &datetime), kFail);
    std::vector<DBINT> record(12);
    EXPECT_EQ(microsoft(nullptr, record.data(), nullptr), kFail);
}

int GlobalLoadErrors = 0;
int CountGlobalLoadError(DBPROCESS*, int, int error, int, char*, char*) {
    if (error == 20900) ++GlobalLoadErrors;
    return INT_CANCEL;
}

// Loaded RTLD_GLOBAL, the library's exports would be what FreeTDS calls for its own: the
// conversion fails with a message instead of going round in circles. In a fresh process,
// so that the global library does not stay in this one.
TEST(ConversionLoadTest, LoadedGloballyConversionsFailCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* handle = dlopen(ImageServerLibrary::BuiltFile(Flavour::Sybase).c_str(), RTLD_GLOBAL | RTLD_NOW);
            if (!handle) std::exit(2);
            reinterpret_cast<EHANDLEFUNC (*)(EHANDLEFUNC)>(dlsym(handle, "dberrhandle"))(CountGlobalLoadError);
            auto convert = reinterpret_cast<ConvertFn>(dlsym(handle, "dbconvert"));
            DBINT value = 0;
            DBINT r = convert(nullptr, kCharType, reinterpret_cast<const BYTE*>("12"), -1, SYBINT4,
                              reinterpret_cast<BYTE*>(&value), 4);
            std::exit(r == -1 && GlobalLoadErrors == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// FreeTDS's dbinit resets its error handler; the library's first conversion (which
// loads FreeTDS) must leave another user's handler in place. In a fresh process, so that
// FreeTDS is not loaded yet.
TEST(ConversionLoadTest, FirstConversionKeepsFreeTdssErrorHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* freetds = dlopen(FreeTdsPath().c_str(), RTLD_LOCAL | RTLD_NOW);
            if (!freetds) std::exit(2);
            auto errHandle = reinterpret_cast<EHANDLEFUNC (*)(EHANDLEFUNC)>(dlsym(freetds, "dberrhandle"));
            reinterpret_cast<RETCODE (*)()>(dlsym(freetds, "dbinit"))();
            errHandle(IgnoreFreeTdsError);
            auto convert = LoadedLibrary(Flavour::Microsoft).Function<ConvertFn>("dbconvert");
            DBINT value = 0;
            convert(nullptr, kCharType, reinterpret_cast<const BYTE*>("12"), -1, SYBINT4,
                    reinterpret_cast<BYTE*>(&value), 4);
            std::exit(value == 12 && errHandle(IgnoreFreeTdsError) == IgnoreFreeTdsError ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(BothFlavours, ConversionTest, ::testing::Values(Flavour::Sybase, Flavour::Microsoft),
                         FlavourParamName);

}  // namespace
}  // namespace imageserver_test
