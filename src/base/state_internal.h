// Accessors of the shell's own share of the program-wide state, for the shell's files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The page count of a progress dialog with a window, newest last.
struct ProgressCounter {
    uint32_t bit = 0;
    long pages = 0;
    long total = 0;
};
std::vector<ProgressCounter>& ProgressCounters();

void AddBusyBit(uint32_t bit);
void RemoveBusyBit(uint32_t bit);
void ClearCancelFlag();
std::vector<std::string>& MutableArgumentList();
std::function<void(int)>& ExitHook();
std::function<void()>& ConnectionShutdown();
