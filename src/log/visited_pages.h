// The pages a walk along a page chain has read, so that a chain that comes back to a page
// ends the walk instead of running for ever. Sparse: 512 bytes per 4096 page numbers in
// use.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

class cVisitedPages {
public:
    // False when the page was visited before.
    bool Visit(int32_t page)
    {
        auto& block = blocks_[page >> 12];
        const std::size_t bit = static_cast<std::size_t>(page & 0xfff);
        if (block.test(bit))
            return false;
        block.set(bit);
        return true;
    }

private:
    std::unordered_map<int32_t, std::bitset<4096>> blocks_;
};
