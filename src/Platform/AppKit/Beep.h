#pragma once

#include <functional>

namespace platform {

// The system beep. Tests count beeps (or replace the sound) here.
void beep();
int beepCount();
std::function<void()> setBeepHandler(std::function<void()> handler);

} // namespace platform
