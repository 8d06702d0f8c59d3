#include "Platform/Foundation/StartupHooks.h"

#include <vector>

namespace platform {

namespace {
struct State {
    std::vector<std::function<void()>> pending;
    bool ran = false;
};
State &state()
{
    static State s;
    return s;
}
} // namespace

void StartupHooks::add(std::function<void()> hook)
{
    if (!hook)
        return;
    if (state().ran)
        hook();
    else
        state().pending.push_back(std::move(hook));
}

void StartupHooks::run()
{
    State &s = state();
    s.ran = true;
    // A hook may add further hooks; those run in the same pass.
    while (!s.pending.empty()) {
        auto hooks = std::move(s.pending);
        s.pending.clear();
        for (auto &h : hooks)
            h();
    }
}

bool StartupHooks::hasRun()
{
    return state().ran;
}

} // namespace platform
