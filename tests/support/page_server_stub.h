// A page server for tests: holds pages by number and records every read.
#pragma once

#include "pages/page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

class PageServerStub : public PageServerReader {
public:
    std::map<int32_t, std::array<uint8_t, 2048>> pages;
    std::vector<int32_t> reads;
    int uses = 0;

    int ReadServerPage(DBPROCESS*, const char*, int32_t n, uint8_t* buffer) override
    {
        reads.push_back(n);
        auto it = pages.find(n);
        if (it == pages.end())
            return -1;
        std::copy(it->second.begin(), it->second.end(), buffer);
        return 0;
    }
    int UseDatabase(DBPROCESS*, const char*) override { return ++uses, 1; }

    // Installs a stub as the program's page server; the stub stays owned by the program.
    static PageServerStub& Install()
    {
        auto stub = std::make_unique<PageServerStub>();
        PageServerStub& ref = *stub;
        SetServerPageReader(std::move(stub));
        return ref;
    }
};
