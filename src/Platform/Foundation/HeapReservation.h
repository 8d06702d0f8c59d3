#pragma once

#include <QtGlobal>

namespace platform {

// Held while building a large structure of many small blocks (an outline read
// from a large file): the heap is grown once by about the bytes expected, and
// that stretch is advised for transparent huge pages. Each first touch of new
// memory is otherwise a page fault of its own, and the rows of a large
// outline scattered over small pages miss the address cache: together about
// a third of reading a large file. Memory not used stays untouched (address
// space only) and goes back to the system once the reservation ends.
//
// Only with glibc's allocator on Linux; elsewhere, and under a sanitizer's
// allocator, it does nothing.
class HeapReservation {
public:
    explicit HeapReservation(qint64 bytes);
    ~HeapReservation();
    HeapReservation(const HeapReservation &) = delete;
    HeapReservation &operator=(const HeapReservation &) = delete;

    // Whether the heap was grown and advised (for tests and benchmarks).
    bool isActive() const { return m_active; }

    // Faults in the first bytes of the grown stretch as a write would, leaving
    // what they hold as it is (safe while other threads allocate from it):
    // done on a thread of its own, the thread that builds there later finds
    // its pages ready. Does nothing where the system cannot.
    void populate(qint64 bytes) const;

    // Every thread takes memory from the one heap a reservation grows (glibc
    // gives each new thread an arena of its own otherwise). A file parsed on
    // a thread then leaves its freed pieces where the rows built from it on
    // the main thread find them. Call first thing in main, before any thread.
    static void shareOneHeapAcrossThreads();

    // Below this, growing the heap ahead saves nothing worth the calls.
    static constexpr qint64 MinimumBytes = qint64(4) << 20;

private:
    bool m_active = false;
    [[maybe_unused]] quintptr m_from = 0; // the advised stretch (not under a sanitizer's allocator)
    [[maybe_unused]] quintptr m_to = 0;
};

} // namespace platform
