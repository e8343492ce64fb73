// A log page whose row count is damaged: the report pass and the recovery visit only the
// slots that the page can hold, so a count of thousands does not give thousands of
// messages.
#include "log/report_pass.h"
#include "log/xact.h"
#include "pages/byte_order.h"
#include "server/catalog.h"
#include "support/log_page_writer.h"
#include "support/test_state.h"

#include <algorithm>

namespace {

class DamagedLogPageTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        SetBigEndianPages(false);
    }
};

TEST_F(DamagedLogPageTest, TheRecordHandlerVisitsOnlyTheSlotsOnThePage)
{
    // Slot words all 0 (no record), the count as a damaged page might have it.
    const struct {
        int16_t rows;
        std::size_t messages;
    } cases[] = {{3, 3}, {1008, 1008}, {27759, 1008}, {32767, 1008}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        LogPageWriter w(false, 100, 0, 0);
        w.page.Rows(c.rows);
        cPage page;
        std::copy(w.page.bytes.begin(), w.page.bytes.end(), page.Buffer());
        ui.messages.clear();
        cReportRun run(nullptr, nullptr, DbObjects(), Susers(), Transactions(), ReportCriteria{});
        EXPECT_EQ(ProcessLogPage(run, page, false), 0);
        ASSERT_EQ(ui.messages.size(), c.messages);
        EXPECT_TRUE(std::all_of(ui.messages.begin(), ui.messages.end(),
                                [](const ScriptedUi::Message& m) { return m.text == "Bad rowpointer on page\n"; }));
    }
}

}  // namespace
