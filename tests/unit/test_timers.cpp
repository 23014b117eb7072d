/*
 * Checks when fw::Timer actions run, using the event loop of a SimWorld whose clock the tests move
 * themselves, so no real time is waited for. Each test builds its own world, arms timers by period
 * and mode, advances or pumps the loop, and then compares what the actions recorded. The later
 * tests make the action itself awkward: it throws, pumps events, deletes its timer or posts a
 * call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Timer.h"
#include "platform/sim/SimWorld.h"

using fw::Timer;

TEST(Timers, SingleFiresOnceAfterItsPeriodAndTurnsOff) {
    fw::sim::SimWorld world;
    Timer t;
    int fired = 0;
    t.onAction = [&] { ++fired; };
    t.setPeriod(500);
    t.setMode(Timer::ModeSingle);
    world.loop->advanceMillis(499);
    EXPECT_EQ(fired, 0);
    world.loop->advanceMillis(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(t.Mode(), Timer::ModeOff);
    world.loop->advanceMillis(5000);
    EXPECT_EQ(fired, 1);
}

TEST(Timers, ReArmedFromItsOwnActionFiresEveryPeriod) {
    fw::sim::SimWorld world;
    Timer t;
    std::vector<int64_t> at;
    t.onAction = [&] {
        at.push_back(world.loop->nowMillis());
        // Re-arming must outlast the action: if the timer were switched off after the action
        // returned, only 500 would be recorded.
        t.setMode(Timer::ModeSingle);
    };
    t.setPeriod(500);
    t.setMode(Timer::ModeSingle);
    world.loop->advanceMillis(1600);
    EXPECT_EQ(at, (std::vector<int64_t>{500, 1000, 1500}));
}

TEST(Timers, MultipleFireInDueOrderAndZeroPeriodDoesNotSpin) {
    fw::sim::SimWorld world;
    std::vector<char> order;
    Timer a, b, z;
    a.onAction = [&] { order.push_back('a'); };
    b.onAction = [&] { order.push_back('b'); };
    z.onAction = [&] { order.push_back('z'); };
    a.setPeriod(300);
    b.setPeriod(200);
    z.setPeriod(0);
    a.setMode(Timer::ModeMultiple);
    b.setMode(Timer::ModeMultiple);
    world.loop->advanceMillis(600);
    // b is due at 200, 400 and 600, a at 300 and 600; at the shared time a goes first.
    EXPECT_EQ(std::string(order.begin(), order.end()), "babab");
    z.setMode(Timer::ModeMultiple);
    world.loop->pumpEvents();
    world.loop->pumpEvents();
    // A zero period means one firing per pump, not a loop inside a single pump.
    EXPECT_EQ(std::count(order.begin(), order.end(), 'z'), 2);

    // Moving the clock with it armed comes to an end: one pass a millisecond,
    // the other timers still at their own times.
    order.clear();
    std::vector<int64_t> bAt;
    b.onAction = [&] {
        order.push_back('b');
        bAt.push_back(world.loop->nowMillis());
    };
    world.loop->advanceMillis(400);
    EXPECT_EQ(world.loop->nowMillis(), 1000);
    EXPECT_EQ(bAt, (std::vector<int64_t>{800, 1000}));
    // The tolerance leaves open whether both ends of the 400 ms get a pass.
    EXPECT_NEAR(std::count(order.begin(), order.end(), 'z'), 400, 1);
}

TEST(Timers, ExceptionInActionIsContainedAndTimerGoesOn) {
    fw::sim::SimWorld world;
    Timer t;
    int fired = 0;
    t.onAction = [&] {
        ++fired;
        throw fw::NilObjectException("boom");
    };
    t.setPeriod(100);
    t.setMode(Timer::ModeMultiple);
    EXPECT_NO_THROW(world.loop->advanceMillis(300));
    // Firings at 100, 200 and 300: throwing does not disarm the timer.
    EXPECT_EQ(fired, 3);
}

TEST(Timers, ActionPumpingEventsIsNotReentered) {
    fw::sim::SimWorld world;
    Timer t;
    int depth = 0, maxDepth = 0, fired = 0;
    t.onAction = [&] {
        ++fired;
        // Depth is raised before it is compared, so a nested run would record 2.
        maxDepth = std::max(maxDepth, ++depth);
        world.loop->yieldFor(-1, 200000);
        world.loop->pumpEvents();
        --depth;
    };
    t.setPeriod(100);
    t.setMode(Timer::ModeMultiple);
    world.loop->advanceMillis(100);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_GE(fired, 1);
}

TEST(Timers, TimerDestroyedByItsOwnActionIsSafe) {
    fw::sim::SimWorld world;
    auto* t = new Timer;
    bool ran = false;
    t->onAction = [&] {
        // Set before the delete, which destroys the onAction member this lambda was assigned to;
        // nothing captured may be used after it. The timer repeats, so the loop must also drop the
        // firings still due before 50 ms.
        ran = true;
        delete t;
    };
    t->setPeriod(10);
    t->setMode(Timer::ModeMultiple);
    world.loop->advanceMillis(50);
    EXPECT_TRUE(ran);
}

TEST(EventLoop, TopLevelCallWaitsOutPumpsAndModalScopesInsideHandlers) {
    fw::sim::SimWorld world;
    Timer t;
    std::vector<std::string> log;
    t.onAction = [&] {
        // Queued while the action is still running. If either pump below ran it, its entry would
        // come first in the log.
        world.loop->postAtTopLevel([&] { log.push_back("top-level call"); });
        world.loop->pumpEvents();
        {
            // Lives only to the closing brace, so the second pump runs inside a nested scope and
            // the action returns outside it.
            fw::EventLoop::NestedScope modal;
            world.loop->pumpEvents();
        }
        log.push_back("action returned");
    };
    t.setPeriod(100);
    t.setMode(Timer::ModeSingle);
    world.loop->advanceMillis(100);
    EXPECT_EQ(log, (std::vector<std::string>{"action returned", "top-level call"}));
}
