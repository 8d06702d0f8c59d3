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

    // Every thread takes memory from the one heap a reservation grows (glibc
    // gives each new thread an arena of its own otherwise). A file parsed on
    // a thread then leaves its freed pieces where the rows built from it on
    // the main thread find them. Call first thing in main, before any thread.
    static void shareOneHeapAcrossThreads();

    // Below this, growing the heap ahead saves nothing worth the calls.
    static constexpr qint64 MinimumBytes = qint64(4) << 20;

    // Gives the whole `unit`-aligned stretches of `data` between `*released`
    // and `upTo` (byte offsets) back to the system, when at least `least`
    // bytes; `*released` then moves on. Read again, they are zeros: only for
    // bytes nothing reads any more, and that nobody else holds. Linux only.
    static void giveBackBytes(const char *data, qsizetype *released, qsizetype upTo, quintptr unit, quintptr least = 0);

    // Keeps a reservation in force past its end while it lives (nothing when
    // none is held): what is made right after a read, the window's rows of
    // the whole outline, then takes the reserved room advised for huge pages.
    // Once the reservation ended, its untouched room went back at the next
    // free and the heap grew again on small pages, each a fault of its own.
    class Prolonged {
    public:
        Prolonged();
        ~Prolonged();
        Prolonged(const Prolonged &) = delete;
        Prolonged &operator=(const Prolonged &) = delete;
        bool isActive() const { return m_active; }

    private:
        bool m_active = false;
    };

    // Whether a reservation (or its prolongation) is in force.
    static bool isHeld();

private:
    bool m_active = false;
};

} // namespace platform
