/*
 * Replaces the global operator new and delete with malloc and free, counting each request in one
 * atomic total that allocationsSoFar reads.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> allocationCount{0};

}

long long allocationsSoFar()
{
    return allocationCount.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so a zero size asks for one
    // byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
