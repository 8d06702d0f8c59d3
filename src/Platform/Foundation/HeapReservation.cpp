#include "Platform/Foundation/HeapReservation.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVEL_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVEL_SANITIZED_ALLOCATOR 1
#endif

#ifdef __linux__
#include <sys/mman.h>
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(CORVEL_SANITIZED_ALLOCATOR)
#define CORVEL_HEAP_RESERVATION 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef CORVEL_HEAP_RESERVATION

namespace {

// glibc's own defaults, put back when the last reservation ends. Setting a
// threshold also stops glibc from adapting its mapping threshold to the
// program; it stays where it was (128 KiB unless adapted already), which
// keeps the peak low: raised to where adapting can take it (32 MiB, trimming
// at twice that), a write of the 100,000-row file after the read held 17 MB
// more at its peak.
constexpr int DefaultTrimThreshold = 128 * 1024;
constexpr int DefaultMmapMax = 65536;
// Past this, a file is refused long before its outline is built.
constexpr qint64 MaximumBytes = qint64(1536) << 20;

std::atomic<int> g_held{0};

// The huge page size when the system hands out transparent huge pages to
// memory that asks for them; 0 when it does not.
size_t hugePageSize()
{
    static const size_t size = [] {
        char mode[128] = {};
        if (FILE *f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
            const size_t n = std::fread(mode, 1, sizeof mode - 1, f);
            mode[n] = 0;
            std::fclose(f);
        }
        if (!std::strstr(mode, "[always]") && !std::strstr(mode, "[madvise]"))
            return size_t(0);
        unsigned long bytes = 0;
        if (FILE *f = std::fopen("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", "r")) {
            if (std::fscanf(f, "%lu", &bytes) != 1)
                bytes = 0;
            std::fclose(f);
        }
        // Only the usual sizes: anything else is not worth guessing about.
        return bytes >= 4096 && bytes <= (size_t(1) << 30) && (bytes & (bytes - 1)) == 0 ? size_t(bytes) : size_t(0);
    }();
    return size;
}

} // namespace

HeapReservation::HeapReservation(qint64 bytes)
{
    if (bytes < MinimumBytes)
        return;
    const size_t page = hugePageSize();
    if (!page)
        return;
    // Only the outermost reservation works the allocator's settings.
    if (g_held.fetch_add(1) != 0) {
        g_held.fetch_sub(1);
        return;
    }
    m_active = true;
    const size_t want = size_t(std::min(bytes, MaximumBytes));
    // Freed blocks at the top of the heap stay in it while the reservation
    // lasts, instead of going back to the system and being faulted in again.
    mallopt(M_TRIM_THRESHOLD, int(std::min<size_t>(want * 2, INT_MAX)));
    // One block of the whole size from the heap proper (not a mapping of its
    // own), freed at once: the heap then holds that much room, grown at its
    // top where free blocks inside it did not have it already. Advised while
    // held, for whatever part of it has never been touched.
    mallopt(M_MMAP_MAX, 0);
    void *block = std::malloc(want);
    mallopt(M_MMAP_MAX, DefaultMmapMax);
    if (block) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(block);
        const uintptr_t from = (start + page - 1) & ~uintptr_t(page - 1);
        const uintptr_t to = (start + want) & ~uintptr_t(page - 1);
        if (to > from)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    }
    std::free(block);
}

void HeapReservation::shareOneHeapAcrossThreads()
{
    mallopt(M_ARENA_MAX, 1);
}

namespace {

void release()
{
    // What was not used goes back to the system with the next free at the top.
    if (g_held.fetch_sub(1) == 1)
        mallopt(M_TRIM_THRESHOLD, DefaultTrimThreshold);
}

} // namespace

HeapReservation::~HeapReservation()
{
    if (m_active)
        release();
}

HeapReservation::Prolonged::Prolonged()
{
    int held = g_held.load();
    while (held > 0 && !g_held.compare_exchange_weak(held, held + 1)) {
    }
    m_active = held > 0;
}

HeapReservation::Prolonged::~Prolonged()
{
    if (m_active)
        release();
}

bool HeapReservation::isHeld()
{
    return g_held.load() > 0;
}

#else

HeapReservation::HeapReservation(qint64) {}
HeapReservation::~HeapReservation() = default;
void HeapReservation::shareOneHeapAcrossThreads() {}
HeapReservation::Prolonged::Prolonged() {}
HeapReservation::Prolonged::~Prolonged() = default;
bool HeapReservation::isHeld()
{
    return false;
}

#endif

void HeapReservation::giveBackBytes(const char *data, qsizetype *released, qsizetype upTo, quintptr unit, quintptr least)
{
#ifdef __linux__
    const quintptr begin = reinterpret_cast<quintptr>(data);
    const quintptr from = (begin + quintptr(*released) + unit - 1) & ~(unit - 1);
    const quintptr to = (begin + quintptr(upTo)) & ~(unit - 1);
    if (to <= from || to - from < least)
        return;
    if (madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED) == 0)
        *released = qsizetype(to - begin);
#else
    Q_UNUSED(data);
    Q_UNUSED(released);
    Q_UNUSED(upTo);
    Q_UNUSED(unit);
    Q_UNUSED(least);
#endif
}

} // namespace platform
