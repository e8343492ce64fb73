// The statistics' counting and the cases the generated logs do not reach: ties, hours
// before 1900 and across midnight, the time an open transaction has been open, the
// gaps of the text table's hours.
#include "log/log_statistics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

constexpr int32_t kTicksPerHour = 300 * 3600;

cXact Transaction(int32_t page, char status, int32_t days, int32_t ticks, int32_t endTicks, int inserts, int deletes)
{
    cXact x(page, 1);
    x.user = page % 2 ? "alice" : "bob";
    x.name = "t" + std::to_string(page);
    x.status = status;
    x.startDate = days;
    x.startTime = ticks;
    if (status != 'B') {
        x.endDate = days;
        x.endTime = endTicks;
    }
    cAffectedTable& table = x.tables.FindOrAppend(100, "orders");
    for (int i = 0; i < inserts + deletes; ++i) {
        cMod mod;
        mod.operation = i < inserts ? 'I' : 'D';
        table.mods.Append(std::move(mod));
    }
    return x;
}

TEST(LogStatisticsTest, TransactionsByOutcomeUserTableAndHour)
{
    cLogStatistics s;
    s.CountTransaction(Transaction(11, 'C', 0, 10 * kTicksPerHour, 10 * kTicksPerHour + 300, 2, 1));
    s.CountTransaction(Transaction(12, 'R', 0, 10 * kTicksPerHour + 5, 12 * kTicksPerHour, 3, 0));
    cXact odd = Transaction(13, 'X', 0, 12 * kTicksPerHour, 12 * kTicksPerHour + 3, 0, 3);
    odd.statusCode = 7;
    s.CountTransaction(odd);
    s.CountOpenTransaction(Transaction(14, 'B', -1, 23 * kTicksPerHour, 0, 1, 0));

    EXPECT_EQ(s.TransactionOutcomes().committed, 1u);
    EXPECT_EQ(s.TransactionOutcomes().rolledBack, 1u);
    EXPECT_EQ(s.TransactionOutcomes().unrecognized, 1u);
    EXPECT_EQ(s.TransactionOutcomes().unrecognizedCodes.at(7), 1u);
    EXPECT_EQ(s.TransactionOutcomes().open, 1u);
    EXPECT_EQ(s.Transactions(), 4u);
    EXPECT_EQ(s.RowChanges(), 10u);
    EXPECT_EQ(s.Users().at("alice").transactions, 2u);  // pages 11 and 13
    EXPECT_EQ(s.Users().at("alice").rowChanges, 6u);
    EXPECT_EQ(s.Users().at("bob").firstBegin.days, -1);  // the open one began the day before
    const cLogStatistics::Table& orders = s.Tables().at(100);
    EXPECT_EQ(orders.inserts, 6u);
    EXPECT_EQ(orders.deletes, 4u);
    EXPECT_EQ(orders.transactions, 4u);
    // Hours since 1900-01-01 00:00: the day before 1900 is hours -24 .. -1.
    EXPECT_EQ(s.Hours().at(10).transactions, 2u);
    EXPECT_EQ(s.Hours().at(12).rowChanges, 3u);
    EXPECT_EQ(s.Hours().at(-1).transactions, 1u);
    EXPECT_EQ(HourOf({0, -1}), -1);
    EXPECT_EQ(HourOf({-1, 0}), -24);

    // Three rows each: the first of equals is the largest; the rolled-back one lasted longest.
    EXPECT_EQ(s.Largest()->xactPage, 11);
    EXPECT_EQ(s.Longest()->xactPage, 12);
    EXPECT_EQ(s.Longest()->durationMs, 2 * 3600 * 1000 - 17);
    EXPECT_EQ(s.LongestOpen()->xactPage, 14);
    EXPECT_FALSE(s.LongestOpen()->end);
}

TEST(LogStatisticsTest, AnOpenTransactionIsOpenUntilTheLastTimeOfTheLog)
{
    cLogStatistics s;
    cParsedRecord end;
    end.status = RecordStatus::Ok;
    cEndXactRecord record;
    record.type = 30;
    record.length = 28;
    record.end = {2, 300};
    end.view = record;
    s.CountRecord(end);
    s.CountOpenTransaction(Transaction(20, 'B', 1, 0, 0, 1, 0));
    EXPECT_EQ(s.LongestOpen()->durationMs, 86400000 + 1000);
    EXPECT_EQ(s.Records()[30].count, 1u);
    EXPECT_EQ(s.Records()[30].bytes, 28u);

    // The text table fills the hours between two with transactions; JSON lists those two.
    s.CountOpenTransaction(Transaction(21, 'B', 1, 3 * kTicksPerHour, 0, 1, 0));
    const std::string text = StatisticsText(s);
    const std::string zeros = std::string(12, ' ') + "0" + std::string(12, ' ') + "0\n";
    EXPECT_NE(text.find("\n1900-01-02 01:00" + zeros + "1900-01-02 02:00" + zeros), std::string::npos) << text;
    const auto json = nlohmann::json::parse(StatisticsJson(s));
    EXPECT_EQ(json["statistics"]["hours"].size(), 2u);
    EXPECT_EQ(json["statistics"]["hours"][1]["hour"], "1900-01-02T03:00");
    EXPECT_EQ(json["statistics"]["last_time"], "1900-01-03T00:00:01.000");
}

}  // namespace
