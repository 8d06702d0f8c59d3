#pragma once

// Counts the heap in use and its peak by standing in for malloc and friends
// (glibc's own entry points do the work), so Qt's allocations count too, not
// only operator new. Include in exactly one source file of a benchmark.
// Under a sanitizer, which has its own allocator, nothing is counted and
// available() is false.

#include <atomic>
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVEL_HEAP_COUNTER_OFF 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVEL_HEAP_COUNTER_OFF 1
#endif

namespace bench::heap {

inline std::atomic<long long> g_inUse{0};
inline std::atomic<long long> g_peak{0};

inline bool available()
{
#ifdef CORVEL_HEAP_COUNTER_OFF
    return false;
#else
    return true;
#endif
}

inline long long inUse() { return g_inUse.load(std::memory_order_relaxed); }
inline long long peak() { return g_peak.load(std::memory_order_relaxed); }
// Starts a new peak from what is in use now.
inline void resetPeak() { g_peak.store(inUse(), std::memory_order_relaxed); }

inline void add(long long n)
{
    const long long now = g_inUse.fetch_add(n, std::memory_order_relaxed) + n;
    long long seen = g_peak.load(std::memory_order_relaxed);
    while (now > seen && !g_peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

inline void sub(long long n) { g_inUse.fetch_sub(n, std::memory_order_relaxed); }

} // namespace bench::heap

#ifndef CORVEL_HEAP_COUNTER_OFF
#include <malloc.h>

extern "C" {
void *__libc_malloc(size_t);
void __libc_free(void *);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);

void *malloc(size_t n)
{
    void *p = __libc_malloc(n);
    if (p)
        bench::heap::add((long long)malloc_usable_size(p));
    return p;
}

void free(void *p)
{
    if (!p)
        return;
    bench::heap::sub((long long)malloc_usable_size(p));
    __libc_free(p);
}

void *calloc(size_t n, size_t size)
{
    void *p = __libc_calloc(n, size);
    if (p)
        bench::heap::add((long long)malloc_usable_size(p));
    return p;
}

void *realloc(void *old, size_t n)
{
    const long long before = old ? (long long)malloc_usable_size(old) : 0;
    void *p = __libc_realloc(old, n);
    if (p) {
        bench::heap::sub(before);
        bench::heap::add((long long)malloc_usable_size(p));
    } else if (n == 0 && old) {
        bench::heap::sub(before);
    }
    return p;
}

void *memalign(size_t alignment, size_t n)
{
    void *p = __libc_memalign(alignment, n);
    if (p)
        bench::heap::add((long long)malloc_usable_size(p));
    return p;
}

void *aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }

int posix_memalign(void **out, size_t alignment, size_t n)
{
    void *p = memalign(alignment, n);
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}
#endif
