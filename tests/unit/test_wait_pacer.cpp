/*
 * Checks that a loop which waits by calling WaitPacer::pass is told often enough to run the event
 * loop. One test lets simulated time move and measures the gaps between passes that return true;
 * the other freezes time, which leaves the count of passes as the trigger. The second swaps the
 * loop in the global services and must put the previous ones back.
 */
#include <gtest/gtest.h>

#include "platform/WaitPacer.h"
#include "platform/sim/SimWorld.h"

TEST(WaitPacer, AsksForAPumpAtLeastEveryHundredMillisecondsOfWaiting) {
    fw::sim::SimWorld world;
    fw::WaitPacer pacer;
    int64_t lastPump = world.loop->nowMicros();
    int64_t longestGap = 0;
    int pumps = 0;
    for (int i = 0; i < 4000; ++i) { // one simulated second
        if (pacer.pass()) {
            const int64_t now = world.loop->nowMicros();
            longestGap = std::max(longestGap, now - lastPump);
            lastPump = now;
            ++pumps;
        }
    }
    EXPECT_LE(longestGap, 100 * 1000);
    // Ten gaps of 100 ms fill the second; the tenth may fall just past the end, so nine are
    // enough.
    EXPECT_GE(pumps, 9);
    // Each pass yields, so a second of waiting is a second of yield, not a spin.
    EXPECT_EQ(world.loop->yieldedMicros(), 4000 * fw::WaitPacer::kYieldMicros);
}

TEST(WaitPacer, AsksForAPumpAfterTenThousandPassesEvenWhenTimeStandsStill) {
    fw::sim::SimWorld world;
    struct StillLoop : fw::sim::SimEventLoop {
        void yieldFor(int, int) override {}
    };
    auto still = std::make_shared<StillLoop>();
    fw::Services s = fw::services();
    s.loop = still;
    fw::Services previous = fw::installServices(s);
    fw::WaitPacer pacer;
    for (uint64_t i = 1; i < fw::WaitPacer::kPassesPerPump; ++i) ASSERT_FALSE(pacer.pass());
    EXPECT_TRUE(pacer.pass());
    fw::installServices(previous);
}
