#pragma once

#include <functional>

namespace platform {

// Steps that must run once per process before the first document: the
// registrations that other systems make while their code is loaded. The
// application and the test main run them once at start; a hook added after
// that runs at once.
class StartupHooks {
public:
    static void add(std::function<void()> hook);
    static void run(); // idempotent
    static bool hasRun();
};

} // namespace platform
