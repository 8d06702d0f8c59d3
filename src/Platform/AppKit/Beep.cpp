/*
 * Counts every beep, then calls the installed handler, or QApplication::beep when none is set.
 */
#include "Platform/AppKit/Beep.h"

#include <QApplication>

namespace platform {

namespace {
int s_beeps = 0;
std::function<void()> &handler()
{
    static std::function<void()> h;
    return h;
}
} // namespace

void beep()
{
    ++s_beeps;
    if (handler())
        handler()();
    else
        QApplication::beep();
}

int beepCount()
{
    return s_beeps;
}

std::function<void()> setBeepHandler(std::function<void()> h)
{
    // After the swap h holds the former handler, so the caller can put it back.
    std::swap(handler(), h);
    return h;
}

} // namespace platform
