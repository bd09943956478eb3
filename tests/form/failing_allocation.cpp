/*
 * Replaces the global operator new and delete so that one chosen allocation throws std::bad_alloc.
 * Arming stores a size threshold and a skip count in atomics that all threads share. Allocate
 * reads the threshold on each request, and the request that fails clears it, so later ones reach
 * malloc again. The nothrow forms turn the throw into a null pointer.
 */
#include "tests/form/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_threshold {0};  // 0: disarmed
std::atomic<int> g_skip {0};
std::atomic<int> g_seen {0};

void* Allocate(std::size_t size)
{
    const std::size_t threshold = g_threshold.load(std::memory_order_relaxed);
    if (threshold != 0 && size >= threshold) {
        g_seen.fetch_add(1);
        // fetch_sub returns the count before the decrement: with a skip of 2, large requests read
        // 2, 1 and 0, and the third throws.
        if (g_skip.fetch_sub(1) <= 0) {
            g_threshold.store(0);
            throw std::bad_alloc();
        }
    }
    // malloc(0) may return null, which would pass for exhausted memory here, so a zero size asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void FailLargeAllocation(std::size_t bytes, int skip)
{
    g_seen.store(0);
    g_skip.store(skip);
    g_threshold.store(bytes);
}

void DisarmAllocationFailure() { g_threshold.store(0); }

int LargeAllocationsSeen() { return g_seen.load(); }

// Every plain form goes through Allocate and free, so memory from any of
// them may be released by any matching delete.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
