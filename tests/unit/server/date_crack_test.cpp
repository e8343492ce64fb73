// The own crack of a datetime against FreeTDS's dbdatecrack (libsybdb.so.5, the library
// behind the image server), field by field with the names of FreeTDS's own record: every
// day of 1753-9999, every tick residue, every minute of the day and its last tick, ticks
// past one day and ticks read as unsigned, and random values; days outside 1753-9999 are
// left to the library.
#include "server/date_crack.h"
#include "support/freetds_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr int32_t kFirstDay = -53690;  // 1753-01-01
constexpr int32_t kLastDay = 2958463;  // 9999-12-31
constexpr uint32_t kTicksPerMinute = 60 * 300;
constexpr uint32_t kTicksPerDay = 24 * 60 * kTicksPerMinute;

std::string Fields(const DateRecord& r)
{
    std::ostringstream s;
    s << r.year << ' ' << r.month << ' ' << r.day << ' ' << r.dayOfYear << ' ' << r.weekday << ' ' << r.hour << ' '
      << r.minute << ' ' << r.second << ' ' << r.millisecond << ' ' << r.timeZone;
    return s.str();
}

// The fields of CrackDate's record by their names in FreeTDS's.
DateRecord AsDateRecord(const FreeTdsDateRecord& r)
{
    return {r.year, r.month, r.dayOfMonth, r.dayOfYear, r.weekday, r.hour, r.minute, r.second, r.millisecond,
            r.timeZone};
}

// Cracks values both ways and keeps the first differences for the report.
class CrackComparison {
public:
    void operator()(int32_t days, uint32_t ticks)
    {
        const std::optional<FreeTdsDateRecord> theirs = FreeTdsDateCrack(days, static_cast<int32_t>(ticks));
        DateRecord ours{};
        ASSERT_TRUE(OwnCrackDate({days, static_cast<int32_t>(ticks)}, ours)) << days;
        ++compared_;
        const DateRecord expected = theirs ? AsDateRecord(*theirs) : DateRecord{};
        if (theirs && ours == expected)
            return;
        if (++differences_ <= 5)
            report_ += "days " + std::to_string(days) + " ticks " + std::to_string(ticks) + ": FreeTDS " +
                       (theirs ? Fields(expected) : "failed") + ", own " + Fields(ours) + "\n";
    }

    long Compared() const { return compared_; }
    long Differences() const { return differences_; }
    const std::string& Report() const { return report_; }

private:
    long compared_ = 0;
    long differences_ = 0;
    std::string report_;
};

#define EXPECT_SAME_CRACKS(c)                            \
    do {                                                 \
        EXPECT_EQ((c).Differences(), 0) << (c).Report(); \
        EXPECT_GT((c).Compared(), 0);                    \
    } while (0)

// Every day the servers hold, each at another time of day: the calendar, the day of the
// year and the weekday are FreeTDS's over the whole range (leap years 1900, 2000 and 2004
// among them).
TEST(OwnDateCrack, EveryDayOf1753To9999)
{
    CrackComparison c;
    uint32_t ticks = 0;
    for (int32_t day = kFirstDay; day <= kLastDay; ++day) {
        ticks = (ticks + 7919 * 300 + 1) % kTicksPerDay;
        c(day, ticks);
    }
    EXPECT_SAME_CRACKS(c);
}

// All 300 tick residues at seconds of both halves of the day, and every minute of the day
// (and the one that ends it) on the minute, at its last tick and the tick after, on days
// of several years.
TEST(OwnDateCrack, EveryTickResidueAndEveryMinute)
{
    CrackComparison c;
    for (int32_t day : {kFirstDay, -1, 0, 36000, 36525, 38047, kLastDay}) {
        for (uint32_t residue = 0; residue < 300; ++residue)
            for (uint32_t second : {0u, 1u, 59u, 60u, 3599u, 3600u, 43199u, 43200u, 86399u})
                c(day, second * 300 + residue);
        for (uint32_t minute = 0; minute <= 24 * 60; ++minute)
            for (int tick : {-1, 0, 1})
                c(day, minute * kTicksPerMinute + static_cast<uint32_t>(tick));
    }
    EXPECT_SAME_CRACKS(c);
}

// Ticks past one day are not carried into the date (the hour counts on), and the ticks are
// read as unsigned: -1 is hour 3976.
TEST(OwnDateCrack, TicksPastOneDayAndTicksReadAsUnsigned)
{
    CrackComparison c;
    for (uint32_t ticks : {kTicksPerDay, kTicksPerDay + 299, 2 * kTicksPerDay + 1, 0x7fffffffu, 0x80000000u,
                           0xfffffed4u, 0xffffffffu})
        for (int32_t day : {kFirstDay, 1000, kLastDay})
            c(day, ticks);
    EXPECT_SAME_CRACKS(c);
    DateRecord r{};
    ASSERT_TRUE(OwnCrackDate({1000, -1}, r));
    EXPECT_EQ(r.hour, 3976);
    EXPECT_EQ(r.millisecond, 650);  // 4294967295 % 300 = 195 ticks
}

// Random days of the range at random ticks of the whole 32 bits.
TEST(OwnDateCrack, RandomValues)
{
    CrackComparison c;
    std::mt19937_64 random(23);
    for (int i = 0; i < 200000; ++i)
        c(kFirstDay + static_cast<int32_t>(random() % (kLastDay - kFirstDay + 1)), static_cast<uint32_t>(random()));
    EXPECT_SAME_CRACKS(c);
}

// Dates known from the calendar itself: the weekday and the day of the year around the
// leap days and the ends of the range.
TEST(OwnDateCrack, DatesOfTheCalendar)
{
    struct Case {
        int32_t days;
        DateRecord record;
        const char* what;
    };
    const Case cases[] = {
        {0, {1900, 0, 1, 1, 1, 0, 0, 0, 0, 0}, "Monday 1 January 1900"},
        {59, {1900, 2, 1, 60, 4, 0, 0, 0, 0, 0}, "Thursday 1 March 1900: no 29 February"},
        {36161, {1999, 0, 3, 3, 0, 0, 0, 0, 0, 0}, "Sunday 3 January 1999"},
        {36583, {2000, 1, 29, 60, 2, 0, 0, 0, 0, 0}, "Tuesday 29 February 2000"},
        {36889, {2000, 11, 31, 366, 0, 0, 0, 0, 0, 0}, "Sunday 31 December 2000, day 366"},
        {38350, {2004, 11, 31, 366, 5, 0, 0, 0, 0, 0}, "Friday 31 December 2004, day 366"},
        {-1, {1899, 11, 31, 365, 0, 0, 0, 0, 0, 0}, "Sunday 31 December 1899"},
        {kFirstDay, {1753, 0, 1, 1, 1, 0, 0, 0, 0, 0}, "Monday 1 January 1753"},
        {kLastDay, {9999, 11, 31, 365, 5, 0, 0, 0, 0, 0}, "Friday 31 December 9999"},
    };
    for (const Case& c : cases) {
        DateRecord r{};
        ASSERT_TRUE(OwnCrackDate({c.days, 0}, r)) << c.what;
        EXPECT_EQ(r, c.record) << c.what << ": " << Fields(r);
    }
}

// Days outside 1753-9999 are the library's: nothing is cracked, the record stays as it was.
TEST(OwnDateCrack, DaysOutsideTheServersRangeAreTheLibrarys)
{
    for (int32_t day : {kFirstDay - 1, kLastDay + 1, -700000, 3000000, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max()}) {
        DateRecord r{7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_FALSE(OwnCrackDate({day, 0}, r)) << day;
        EXPECT_EQ(r, (DateRecord{7, 7, 7, 7, 7, 7, 7, 7, 7, 7})) << day;
    }
}

}  // namespace
