// Allocations that fail on request, for the tests of what the program does when memory
// runs out. The unit-test binary replaces the global operator new with one that throws
// std::bad_alloc for every allocation of at least the armed size while it is armed.
#pragma once

#include <cstddef>

namespace failing_allocation {

// From now on every allocation of at least `bytes` bytes fails, until Disarm.
void FailFrom(std::size_t bytes);
void Disarm();
// The number of allocations refused since the last FailFrom.
long Refused();

// Armed for the life of the object.
class Scope {
public:
    explicit Scope(std::size_t bytes) { FailFrom(bytes); }
    ~Scope() { Disarm(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace failing_allocation
