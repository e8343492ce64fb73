// A database of a few pages served by a stub page server: a catalog with the log and one
// user table, and helpers that lay out log, data and allocation pages.
#pragma once

#include "pages/byte_order.h"
#include "pages/page.h"
#include "server/catalog.h"
#include "base/document.h"
#include "base/shared_block.h"
#include "support/log_page_writer.h"
#include "support/page_builder.h"
#include "support/page_server_stub.h"
#include "support/test_state.h"

class ChainTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        SetBigEndianPages(false);
        server = &PageServerStub::Install();
        DbObjects().Add(AllocationPageEntry());
        DbObjects().Add(cDbObject(8, 8, logFirstPage, 0, "dbo", "syslogs", 'S', 0, 0));
        DbObjects().Add(cDbObject(500, 600, 40, 40, "dbo", "orders", 'U', 0, 8));
        // The chains of these tests are pages of this index: their listing is one
        // summary line, which needs no server for the table's columns.
        DbObjects().Add(cDbObject(500, 600, 60, 60, "dbo", "orders", 'U', 2, 8));
        SharedBlock().serverVersion = 1000;
        SharedBlock().currentPage = -1;
    }

    // A page of object objid (index 2 of orders by default) linked to its neighbours.
    void Put(int32_t n, int32_t next, int32_t prev, int32_t objid = 500, int16_t rows = 0)
    {
        PageBuilder b(false);
        b.Header(n, next, prev, objid).Rows(rows).IndexId(2);
        server->pages[n] = b.bytes;
    }
    // A log page holding one noop record.
    void PutLog(int32_t n, int32_t next, int32_t prev)
    {
        LogPageWriter w(false, n, next, prev);
        w.Record(10, n, 0, 16);
        server->pages[n] = w.page.bytes;
    }
    // Page n into the buffer and the current page number, as after a display.
    void Show(int32_t n)
    {
        SharedBlock().currentPage = n;
        ASSERT_EQ(CurrentPage().ReadPage(nullptr, "db", n), 1);
        server->reads.clear();
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& m : ui.messages)
            out.push_back(m.text);
        return out;
    }

    int32_t logFirstPage = 100;
    PageServerStub* server = nullptr;
};
