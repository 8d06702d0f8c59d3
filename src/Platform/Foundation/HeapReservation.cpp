#include "Platform/Foundation/HeapReservation.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVEL_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVEL_SANITIZED_ALLOCATOR 1
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(CORVEL_SANITIZED_ALLOCATOR)
#define CORVEL_HEAP_RESERVATION 1
#include <sys/mman.h>
#endif

namespace platform {

#ifdef CORVEL_HEAP_RESERVATION

namespace {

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
    // Only the outermost reservation works the heap.
    if (g_held.fetch_add(1) != 0) {
        g_held.fetch_sub(1);
        return;
    }
    m_active = true;
    // Grown in blocks under the allocator's smallest threshold for mapping a
    // block of its own, so they come from the heap. The allocator's settings
    // are left alone: setting any of them stops it from adapting its mapping
    // threshold to the program, and every large buffer after would be mapped
    // and faulted in afresh.
    constexpr size_t Piece = 120 * 1024;
    const size_t count = size_t(std::min(bytes, MaximumBytes)) / Piece;
    std::vector<char *> pieces;
    pieces.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char *piece = static_cast<char *>(std::malloc(Piece));
        if (!piece)
            break;
        pieces.push_back(piece);
    }
    if (pieces.empty())
        return;
    std::sort(pieces.begin(), pieces.end());
    // Advised run by run of pieces that lie together (only what is heap).
    const auto advise = [page](uintptr_t start, uintptr_t end) {
        const uintptr_t from = (start + page - 1) & ~uintptr_t(page - 1);
        const uintptr_t to = end & ~uintptr_t(page - 1);
        if (to > from)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    };
    uintptr_t runStart = reinterpret_cast<uintptr_t>(pieces.front());
    uintptr_t runEnd = runStart + Piece;
    for (size_t i = 1; i < pieces.size(); ++i) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(pieces[i]);
        if (at - runEnd > 64) { // more than a block header apart
            advise(runStart, runEnd);
            runStart = at;
        }
        runEnd = at + Piece;
    }
    advise(runStart, runEnd);
    // The highest piece stays held while the reservation lasts: the others,
    // freed, make free room below it instead of joining the top of the heap,
    // which would go back to the system at once.
    m_pin = pieces.back();
    pieces.pop_back();
    for (char *piece : pieces)
        std::free(piece);
}

HeapReservation::~HeapReservation()
{
    if (!m_active)
        return;
    // What was not used joins the top and goes back to the system.
    std::free(m_pin);
    g_held.fetch_sub(1);
}

#else

HeapReservation::HeapReservation(qint64) {}
HeapReservation::~HeapReservation() = default;

#endif

} // namespace platform
