/*
 * Keeps one process-wide flag, false until set, with no locking.
 */
#include "Platform/AppKit/UserPresence.h"

namespace platform {

namespace {
bool absent = false;
} // namespace

bool isUserAbsent()
{
    return absent;
}

void setUserAbsent(bool flag)
{
    absent = flag;
}

} // namespace platform
