/*
 * Hands load hooks on to the platform's startup hooks and keeps no list.
 */
#include "Varn/Base/VBStartup.h"

#include "Platform/Foundation/StartupHooks.h"

void VBStartup::addLoadHook(std::function<void()> hook)
{
    platform::StartupHooks::add(std::move(hook));
}

void VBStartup::runLoadHooks()
{
    platform::StartupHooks::run();
}
