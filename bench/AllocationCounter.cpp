/*
 * Backs both new forms with malloc and every delete form with free, so any pairing of them
 * matches, and tallies in one atomic counter.
 */
#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_allocations{0};
}

size_t AllocationCount()
{
    return g_allocations.load();
}

void* operator new(size_t size)
{
    ++g_allocations;
    // malloc(0) may return null without a shortage, so 0 bytes become 1.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new[](size_t size)
{
    return ::operator new(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}
