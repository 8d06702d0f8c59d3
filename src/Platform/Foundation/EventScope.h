#pragma once

namespace platform {

// Brackets the dispatch of one event. The application's notify() (and the
// test application's) opens a scope around every event it delivers; when the
// outermost scope ends, the undo groups that were opened automatically during
// that event close. Nested event loops (exec() of a dialog, menu or drag)
// dispatch their events inside the outer scope, so they never split a step.
// Main thread only.
class EventScope {
public:
    static void begin();
    static void end();
    static int depth();

    // RAII form for notify() overrides.
    class Guard {
    public:
        Guard() { begin(); }
        ~Guard() { end(); }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
    };
};

} // namespace platform
