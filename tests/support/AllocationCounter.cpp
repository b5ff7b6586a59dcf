#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// With glibc the C allocation functions are replaced as well, so allocations the framework makes
// with malloc or realloc (its HeapBlock, Array, MidiMessage and MidiBuffer storage) are seen too;
// operator new then counts through them. Not under the sanitizers, whose runtimes own malloc.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VORN_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORN_SANITIZED 1
#endif

#if defined(__GLIBC__) && ! defined(VORN_SANITIZED)
#define VORN_COUNT_MALLOC 1
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
}
#else
#define VORN_COUNT_MALLOC 0
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;

// Counts one allocation of the calling thread while a counter is alive; `heap` is true where the
// C allocation functions come through, which count on their own when they are replaced.
void count (bool heap) noexcept
{
    if (counting && heap == (VORN_COUNT_MALLOC != 0))
        ++allocationCount;
}

void* allocate (std::size_t size)
{
    count (false);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    count (false);
    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc (align, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter() noexcept : startCount (allocationCount), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    counting = wasCounting;
}

std::size_t ScopedAllocationCounter::allocations() const noexcept
{
    return allocationCount - startCount;
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

#if VORN_COUNT_MALLOC
extern "C" void* malloc (std::size_t size) noexcept
{
    count (true);
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size) noexcept
{
    count (true);
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, std::size_t size) noexcept
{
    count (true);
    return __libc_realloc (p, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    count (true);
    return __libc_memalign (alignment, size);
}
#endif
