#pragma once

#include <functional>

// The load-time steps of the maker's base kit (the classes' load hooks and
// their method replacements) as an explicit registration: each subsystem
// adds its hooks, and the application and the test main run them once at
// start, before the first document. A hook added afterwards runs at once.
class VBStartup {
public:
    static void addLoadHook(std::function<void()> hook);
    static void runLoadHooks(); // idempotent
};
