#include "Platform/Foundation/StartupTrace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace platform;

// What a start is measured with: the process's age and its peak resident size.
TEST(StartupTrace, AgeAndPeakOfThisProcess)
{
    const double age = StartupTrace::secondsSinceProcessStart();
    ASSERT_GE(age, 0.0);
    EXPECT_LT(age, 3600.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const double later = StartupTrace::secondsSinceProcessStart();
    EXPECT_GE(later - age, 0.1);
    EXPECT_LT(later - age, 60.0);

    // The peak covers 64 MB touched now (an earlier peak may be higher).
    std::vector<char> block(64 << 20);
    for (size_t i = 0; i < block.size(); i += 4096)
        block[i] = char(i);
    EXPECT_GE(StartupTrace::peakResidentBytes(), 64LL << 20);
    EXPECT_LT(StartupTrace::peakResidentBytes(), 1LL << 40);
}
