/*
 * Sends the binary's operator new forms below through Allocate, which refuses a request by its
 * size or takes it from malloc; the delete forms free. The threshold and count are shared by all
 * threads, so arming in one fails allocations in the others.
 */
#include "unit/log/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> limit{0};  // 0: not armed
std::atomic<long> refused{0};

void* Allocate(std::size_t size)
{
    const std::size_t armed = limit.load(std::memory_order_relaxed);
    if (armed != 0 && size >= armed) {
        refused.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would pass for exhausted memory, so a request for 0 bytes
    // takes 1.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

namespace failing_allocation {

void FailFrom(std::size_t bytes)
{
    refused = 0;
    // 0 would mean not armed, so FailFrom(0) arms at 1 and refuses all but requests of 0 bytes.
    limit = bytes ? bytes : 1;
}

void Disarm()
{
    // The count stays, so Refused can still be read afterwards.
    limit = 0;
}

long Refused()
{
    return refused;
}

}  // namespace failing_allocation

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too, so that every new is paired with the deletes above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
