// Time texts of the report criteria: what the library converts and what the text names
// must be the same instant.
#include "log/time_text.h"
#include "unit/log/report_test_support.h"

#include <gtest/gtest.h>

namespace report_test {
namespace {

using TimeTextTest = LibraryTest;

TEST_F(TimeTextTest, ValidTimesNameWhatTheLibraryMakesOfThem)
{
    for (const char* text : {"3/16/1998", "3/16/98 10:00", "1998-03-16 10:00:00.500", "Mar 16 1998 10:00:00:003AM",
                             "mar 16 1998 12:00PM", "Mar 16 1998 12:00AM", "12/31/1998 23:59:59.999", "1/1/1753",
                             "12/30/9999", "1/2/1997 9:09:59.99", "2/29/2000 1:02:03", "Jun 30 1998  8:00:41:437AM"})
        EXPECT_TRUE(IsReportTime(text)) << text;
}

// A text the library reads only in part names another moment than it says: the hour
// alone is midnight to the library; words, marks or numbers after the time, or a form
// this reading does not know, give no way to tell what the library made of them.
TEST_F(TimeTextTest, TextsThatCannotBeReadBackToTheSameMomentAreRefused)
{
    for (const char* text : {"3/16/1998 9", "3/16/1998 10:00 tomorrow", "3/16/1998 10:00:00:000 PM PM",
                             "3/16/1998 10:00 5", "3/16/1998,", "3/16/1998 T10:00", "10:00", "19980316",
                             "16 Mar 1998", "Marchx 16 1998", "3/16/1998 9 o'clock", "Mar 16 1998 13PM"})
        EXPECT_FALSE(IsReportTime(text)) << text;
    // The same moments in forms that say them whole.
    for (const char* text : {"3/16/1998 9:00", "March 16 1998 9:00AM", "3/16/1998 9AM", "3/16/1998 12 pm"})
        EXPECT_TRUE(IsReportTime(text)) << text;
}

TEST_F(TimeTextTest, TextsThatNameNoRealTimeAreRefused)
{
    for (const char* text : {"3/32/1998", "13/1/1998", "2/29/1998", "0/10/1998", "1998-02-30 10:00", "3/16/1998 25:00",
                             "3/16/1998 10:60", "3/16/1998 10:00:61", "3/16/1998 13:00PM", "3/16/1998 0:00AM",
                             "Mar 32 1998", "yesterday", ""})
        EXPECT_FALSE(IsReportTime(text)) << text;
}

}  // namespace
}  // namespace report_test
