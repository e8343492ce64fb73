// The pages of a generated image read and changed by the tests themselves, and the
// records of its log pages laid out as the generator writes them (tools/mkimage/README.md),
// in the image's byte order.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace report_e2e {

using Page = std::array<uint8_t, 2048>;

class ImagePages {
public:
    ImagePages(std::filesystem::path databaseFile, bool bigEndian);

    Page Read(int32_t number) const;
    void Write(int32_t number, const Page& page) const;

    uint32_t U4(const Page& p, int at) const;
    uint16_t U2(const Page& p, int at) const;
    void Put2(Page& p, int at, uint16_t v) const;
    void Put4(Page& p, int at, uint32_t v) const;
    // The offset of row (or record) n; 0 for an empty slot.
    int Slot(const Page& p, int n) const { return U2(p, 2046 - 2 * n); }

private:
    std::filesystem::path file_;
    bool big_;
};

// One record of a log page: its header and the fields of the kinds the listing shows.
struct LogRecordBytes {
    int32_t page = 0;
    int slot = 0;
    uint8_t rowNumber = 0;
    uint8_t type = 0;
    int32_t xactPage = 0;
    int16_t xactRow = 0;
    int16_t length = 0;  // the record length field (header bytes 12-13)
    // alloc: page, object id, timestamp, OAM page; checkpoint: time
    int32_t allocPage = 0, allocObject = 0, allocOam = 0;
    uint32_t allocTimestamp = 0;
    int32_t days = 0, ticks = 0;
};

// Every record of the log, in chain order (the pages the ground truth lists).
std::vector<LogRecordBytes> ReadLog(const ImagePages& pages, const std::vector<int32_t>& chain);

}  // namespace report_e2e
