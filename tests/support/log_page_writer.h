// Writes log pages for tests: records laid out byte by byte as the server stores them,
// in a chosen byte order, independently of the program's readers.
#pragma once

#include "support/page_builder.h"

#include <cstdint>
#include <cstring>
#include <string>

class LogPageWriter {
public:
    LogPageWriter(bool bigEndian, int32_t thispage, int32_t nextpage = 0, int32_t prevpage = 0)
        : page(bigEndian)
    {
        page.Header(thispage, nextpage, prevpage, 8);
    }

    // A record of `length` bytes at the next free offset, in the next slot; its header
    // names the slot as its row number unless rowNumber says otherwise. Returns the
    // record's offset.
    int Record(uint8_t type, int32_t xactPage, int16_t xactRow, int16_t length, uint8_t tail = 0,
               int rowNumber = -1)
    {
        const int at = next;
        page.Put1(at + 1, static_cast<uint8_t>(rowNumber < 0 ? slots : rowNumber));
        page.Put1(at + 2, type);
        page.Put1(at + 3, tail);
        page.Put4(at + 4, static_cast<uint32_t>(xactPage));
        page.Put2(at + 8, static_cast<uint16_t>(xactRow));
        page.Put2(at + 12, static_cast<uint16_t>(length));
        AddSlot(at);
        next += length < 16 ? 16 : length;
        return at;
    }
    // A slot pointing at any offset (records placed by hand).
    void AddSlot(int offset)
    {
        page.Slot(slots, static_cast<uint16_t>(offset));
        ++slots;
        page.Rows(static_cast<int16_t>(slots));
    }
    // An empty slot.
    void EmptySlot() { AddSlot(0); }

    // A datetime: 4-byte day number, then 4-byte ticks (1/300 s).
    void Date(int at, int32_t days, int32_t ticks)
    {
        page.Put4(at, static_cast<uint32_t>(days));
        page.Put4(at + 4, static_cast<uint32_t>(ticks));
    }
    void Text(int at, const std::string& text) { page.PutBytes(at, text.data(), text.size()); }

    // beginxact with its name stored as the length rule expects (flag 0x0004 clear):
    // record length = 54 + name length + adjustment.
    int Begin(int32_t xactPage, int16_t xactRow, int16_t suid, int16_t uid, int16_t spid, int32_t days,
              int32_t ticks, const std::string& name, int adjustment)
    {
        const int at = Record(0, xactPage, xactRow, static_cast<int16_t>(54 + name.size() + adjustment));
        page.Put2(at + 16, static_cast<uint16_t>(suid));
        page.Put2(at + 18, static_cast<uint16_t>(uid));
        page.Put2(at + 20, static_cast<uint16_t>(spid));
        Date(at + 36, days, ticks);
        Text(at + 54, name);
        return at;
    }
    // A row change (insert 4, delete 5, insind 6, modify 9, inoop 11).
    int Change(uint8_t type, int32_t xactPage, int16_t xactRow, int32_t doampg, int32_t dataPage, uint16_t oldHigh,
               uint32_t oldLow, uint16_t newHigh, uint32_t newLow, int16_t length = 60)
    {
        const int at = Record(type, xactPage, xactRow, length);
        page.Put4(at + 16, static_cast<uint32_t>(doampg));
        page.Put4(at + 20, static_cast<uint32_t>(dataPage));
        page.Put2(at + 28, oldHigh);
        page.Put4(at + 32, oldLow);
        page.Put2(at + 36, newHigh);
        page.Put4(at + 40, newLow);
        return at;
    }
    int End(int32_t xactPage, int16_t xactRow, int32_t days, int32_t ticks, int16_t outcome)
    {
        const int at = Record(30, xactPage, xactRow, 28);
        Date(at + 16, days, ticks);
        page.Put2(at + 24, static_cast<uint16_t>(outcome));
        return at;
    }

    PageBuilder page;
    int next = 32;
    int slots = 0;
};
