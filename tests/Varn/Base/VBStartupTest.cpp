/*
 * Checks that load hooks run once, even when added late, and that two VBErrors helpers throw
 * platform exceptions with the expected names.
 */
#include "Platform/Foundation/Exception.h"
#include "Varn/Base/VBErrors.h"
#include "Varn/Base/VBStartup.h"

#include <gtest/gtest.h>

TEST(VBStartup, HooksRunOnceAndLateHooksRunAtOnce)
{
    int runs = 0;
    VBStartup::runLoadHooks(); // the test main ran them already: nothing repeats
    VBStartup::addLoadHook([&] { ++runs; });
    // Adding the hook already ran it, within the call; the runLoadHooks below must not count it
    // again.
    EXPECT_EQ(runs, 1);
    VBStartup::runLoadHooks();
    EXPECT_EQ(runs, 1);
}

TEST(VBErrors, RaiseNamedExceptions)
{
    try {
        VBRejectUnusedImplementation("CVOutline", "init");
        // Reached only when nothing was thrown; FAIL then leaves the test at once.
        FAIL();
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), "VBRejectUnusedImplementation");
        EXPECT_TRUE(e.reason().contains("CVOutline"));
        EXPECT_TRUE(e.reason().contains("init"));
    }
    try {
        VBRequestConcreteImplementation("CVSummary", "xmlName");
        FAIL();
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), VBErrors::AbstractMethodErrorName);
    }
}
