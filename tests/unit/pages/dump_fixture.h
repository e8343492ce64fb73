// Dump files written byte by byte for the tests of the scan and of log-file mode: a
// header of H bytes, 2048-byte pages laid out with PageBuilder, and an optional partial
// tail, over the stub server and catalog of ChainTest (little-endian pages, server
// version 1000, so H is 14336).
#pragma once

#include "pages/dump_file.h"
#include "support/temp_dir.h"
#include "unit/pages/chain_fixture.h"

#include <fstream>
#include <string>
#include <vector>

class DumpTest : public ChainTest {
protected:
    void SetUp() override
    {
        ChainTest::SetUp();
        LogFile().firstPageOffset = FirstPageOffsetForVersion(SharedBlock().serverVersion);
        dumpPath = (dir.path() / "log.dmp").string();
    }
    void TearDown() override
    {
        LogFile().file.reset();
        ChainTest::TearDown();
    }

    // A log page as the server writes it: objid 8, status 0x0001 (a data page).
    static PageBuilder LogPage(int32_t n, int32_t next, int32_t prev, uint32_t timestamp = 1)
    {
        PageBuilder b(false);
        b.Header(n, next, prev, 8).Status(0x0001).Timestamp(0, timestamp);
        return b;
    }

    // H bytes of header, the pages, then the tail.
    void WriteDump(const std::vector<PageBuilder>& pages, int64_t header = 14336, const std::string& tail = "")
    {
        std::ofstream out(dumpPath, std::ios::binary);
        out << std::string(static_cast<std::size_t>(header), 'H');
        for (const PageBuilder& p : pages)
            out.write(reinterpret_cast<const char*>(p.bytes.data()), 2048);
        out << tail;
    }
    void WriteFile(const std::string& bytes)
    {
        std::ofstream out(dumpPath, std::ios::binary);
        out << bytes;
    }

    TempDir dir{"tessarok-dump"};
    std::string dumpPath;
};
