#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while a ScopedAllocationCounter is alive.
// The test binary replaces the global operator new/delete (AllocationCounter.cpp), so every
// allocation through them, including the standard library's and the framework's, is seen.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    std::size_t allocations() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};
