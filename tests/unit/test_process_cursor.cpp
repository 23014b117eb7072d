/*
 * Runs the process cursor and the desktop queries against a simulated desktop. Each test creates a
 * SimWorld first, sets up processes, keys, counters or idle time through world.desktop, and then
 * calls the fw functions, which answer from that state. Effects are read back from the same
 * desktop: its request list, its front process and whether a process still exists. A ProcessMBS
 * object has to be placed on a process by one of its Get calls before it is asked about it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/DarwinVMStatisticsMBS.h"
#include "platform/FrontmostMBS.h"
#include "platform/Keyboard.h"
#include "platform/MacGlobalIdleTimeMBS.h"
#include "platform/ProcessMBS.h"
#include "platform/sim/SimWorld.h"

using fw::ProcessMBS;
using fw::sim::DesktopRequest;

namespace {
// GetFirstProcess already stands on a process, so its name is taken before the first step; a plain
// while loop would lose it. The walk ends when GetNextProcess returns false. The caller's SimWorld
// must be alive during the call.
std::vector<std::string> walkNames() {
    std::vector<std::string> names;
    ProcessMBS p;
    p.GetFirstProcess();
    do names.push_back(p.Name());
    while (p.GetNextProcess());
    return names;
}
} // namespace

TEST(ProcessCursor, WalksOwnProcessFirstThenApplicationsInOrder) {
    fw::sim::SimWorld world;
    world.desktop->addProcess("Mail", "/Applications/Mail.app/Contents/MacOS/Mail");
    int32_t daemon = world.desktop->addProcess("helperd");
    // Keeps this process out of the walk, although it was added between two that do appear.
    world.desktop->process(daemon).application = false;
    world.desktop->addProcess("Safari");
    EXPECT_EQ(walkNames(), (std::vector<std::string>{"Velloran", "Mail", "Safari"}));
}

// The list of processes may change between two steps. A process that is gone when its turn comes
// is passed over, and the walk goes on to the next one instead of ending early or giving an empty
// name.
TEST(ProcessCursor, SkipsAProcessThatEndedDuringTheWalk) {
    fw::sim::SimWorld world;
    int32_t mail = world.desktop->addProcess("Mail");
    world.desktop->addProcess("Safari");
    world.desktop->onCursorStep = [&](int step) {
        if (step == 1) world.desktop->removeProcess(mail); // after the first step, before Mail
    };
    EXPECT_EQ(walkNames(), (std::vector<std::string>{"Velloran", "Safari"}));
}

TEST(ProcessCursor, WhetherAProcessIdStillRuns) {
    fw::sim::SimWorld world;
    int32_t mail = world.desktop->addProcess("Mail");
    int32_t daemon = world.desktop->addProcess("helperd");
    world.desktop->process(daemon).application = false;
    int32_t big = world.desktop->addProcess("Big", "", 4194303); // the largest pid Linux hands out
    EXPECT_TRUE(fw::ProcessIsRunning(mail));
    EXPECT_TRUE(fw::ProcessIsRunning(daemon)); // any process, not only applications
    EXPECT_TRUE(fw::ProcessIsRunning(big));
    EXPECT_TRUE(fw::ProcessIsRunning(world.desktop->ownProcess()));
    world.desktop->removeProcess(mail);
    // Covers a process that has just ended and numbers that can't name one. In POSIX kill, 0 and
    // -1 address groups of processes, so they need ruling out explicitly. The pid is streamed to
    // show which value failed.
    for (int32_t pid : {mail, 0, -1, 9999999, INT32_MAX}) EXPECT_FALSE(fw::ProcessIsRunning(pid)) << pid;
}

// Once past the end, the cursor stays there: another step returns false again and does not start
// over. Its id is 0 and its name empty, hiding is silently ignored, and quitting reports
// procNotFound without adding a request.
TEST(ProcessCursor, PastTheLastStandsOnNothingAndActsOnNothing) {
    fw::sim::SimWorld world;
    int32_t mail = world.desktop->addProcess("Mail");
    ProcessMBS p;
    p.GetFirstProcess();
    EXPECT_TRUE(p.GetNextProcess());
    EXPECT_EQ(p.ProcessID(), mail);
    EXPECT_FALSE(p.GetNextProcess());
    EXPECT_FALSE(p.GetNextProcess());
    EXPECT_EQ(p.ProcessID(), 0);
    EXPECT_EQ(p.Name(), "");
    p.setVisible(false);
    EXPECT_EQ(p.QuitProcess(), ProcessMBS::procNotFound);
    EXPECT_TRUE(world.desktop->requests.empty());
    EXPECT_TRUE(world.desktop->hasProcess(mail));
}

TEST(ProcessCursor, FrontAndCurrentProcess) {
    fw::sim::SimWorld world;
    int32_t mail = world.desktop->addProcess("Mail", "/Applications/Mail.app/Contents/MacOS/Mail");
    world.desktop->setFront(mail);
    ProcessMBS p;
    p.GetFrontProcess();
    EXPECT_EQ(p.ProcessID(), mail);
    EXPECT_EQ(p.Name(), "Mail");
    EXPECT_EQ(p.Path(), "/Applications/Mail.app/Contents/MacOS/Mail");
    p.GetCurrentProcess();
    EXPECT_EQ(p.ProcessID(), world.desktop->ownProcess());
    EXPECT_EQ(p.Name(), "Velloran");
    // A front process that ended: the own process stands in for it.
    world.desktop->removeProcess(mail);
    p.GetFrontProcess();
    EXPECT_EQ(p.ProcessID(), world.desktop->ownProcess());
}

TEST(ProcessCursor, VisibleHidesAndShowsWithActivation) {
    fw::sim::SimWorld world;
    int32_t mail = world.desktop->addProcess("Mail");
    ProcessMBS p;
    p.GetFirstProcess();
    // The first position is the own process, so one step is needed to reach the added one.
    p.GetNextProcess();
    p.setVisible(false);
    EXPECT_FALSE(p.Visible());
    p.setVisible(true);
    EXPECT_TRUE(p.Visible());
    // A fatal check, because the entries are indexed next. Each setVisible call adds exactly one
    // request.
    ASSERT_EQ(world.desktop->requests.size(), 2u);
    EXPECT_EQ(world.desktop->requests[0].kind, DesktopRequest::Hide);
    EXPECT_EQ(world.desktop->requests[1].kind, DesktopRequest::Show);
    EXPECT_TRUE(world.desktop->requests[1].flag); // the process manager's Show activates
    // No test code set the front process, so the Show request brought it forward.
    EXPECT_EQ(world.desktop->front(), mail);
}

TEST(ProcessCursor, QuitToOthersIsARequestAndToItselfTheFrameworksQuit) {
    fw::sim::SimWorld world;
    int32_t mail = world.desktop->addProcess("Mail");
    int ownQuits = 0;
    // The handler counts quits of the own process, so the test can see that path without ending
    // the test program.
    world.desktop->setOwnQuitHandler([&] { ++ownQuits; });

    ProcessMBS p;
    p.GetFirstProcess();
    p.GetNextProcess();
    EXPECT_EQ(p.QuitProcess(), ProcessMBS::noErr);
    EXPECT_FALSE(world.desktop->hasProcess(mail));
    // The cursor still refers to the ended process, so a repeated quit gets an error code instead
    // of reaching some other process.
    EXPECT_EQ(p.QuitProcess(), ProcessMBS::procNotFound); // already gone

    p.GetCurrentProcess();
    EXPECT_EQ(p.QuitProcess(), ProcessMBS::noErr);
    EXPECT_EQ(ownQuits, 1);
    // The own process never gets a window close request.
    for (const auto& r : world.desktop->requests) EXPECT_NE(r.pid, world.desktop->ownProcess());
}

// The simulated caps lock answers to code 0x39 and the period key to 0x2F. Code 0x00 stays up
// while other keys are held, and command being down does not make shift read as down.
TEST(DesktopQueries, KeyboardByVirtualKeyCode) {
    fw::sim::SimWorld world;
    EXPECT_FALSE(fw::Keyboard::AsyncKeyDown(0x39));
    world.desktop->keys.capsLock = true;
    world.desktop->periodDown = true;
    world.desktop->keys.command = true;
    EXPECT_TRUE(fw::Keyboard::AsyncKeyDown(0x39));
    EXPECT_TRUE(fw::Keyboard::AsyncKeyDown(0x2F));
    EXPECT_TRUE(fw::Keyboard::AsyncCommandKey());
    EXPECT_FALSE(fw::Keyboard::AsyncShiftKey());
    EXPECT_FALSE(fw::Keyboard::AsyncKeyDown(0x00));
    world.desktop->keys.shift = true;
    EXPECT_TRUE(fw::Keyboard::AsyncShiftKey());
}

TEST(DesktopQueries, CpuTicksWrapTo32BitsAndMissingCountersGiveNil) {
    fw::sim::SimWorld world;
    // Only the low 32 bits survive, read as signed: 0x100000005 becomes 5 and 0xFFFFFFFF becomes
    // -1. Callers should therefore compare differences between readings, not absolute values.
    world.desktop->ticks = fw::CpuTicks{0x1'0000'0005ull, 7, 0xFFFF'FFFFull, 3};
    auto s = fw::GetDarwinVMStatisticsMBS();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->CPUTicksUser(), 5);
    EXPECT_EQ(s->CPUTicksSystem(), 7);
    EXPECT_EQ(s->CPUTicksIdle(), -1);
    EXPECT_EQ(s->CPUTicksNice(), 3);
    // Without counters the result is a null pointer, not an object full of zeros, so callers must
    // check it.
    world.desktop->ticks.reset();
    EXPECT_EQ(fw::GetDarwinVMStatisticsMBS(), nullptr);
}

TEST(DesktopQueries, IdleKeepAwakeFrontmostAndUserNames) {
    fw::sim::SimWorld world;
    world.desktop->idleNanos = 2'500'000'000ull;
    EXPECT_EQ(fw::MacGlobalIdleTimeMBS(), 2'500'000'000ull);
    // Reporting activity returns 0 for success, is counted once by the desktop, and sets the idle
    // time from 2.5 seconds back to zero. That is why the idle time is read before this call.
    EXPECT_EQ(fw::UpdateSystemActivity(1), 0);
    EXPECT_EQ(world.desktop->keepAwakeCount(), 1);
    EXPECT_EQ(fw::MacGlobalIdleTimeMBS(), 0u);

    int32_t mail = world.desktop->addProcess("Mail");
    world.desktop->setFront(mail);
    EXPECT_FALSE(fw::FrontmostMBS());
    // Brings the own process in front of the one made frontmost above.
    fw::setFrontmostMBS(true);
    EXPECT_TRUE(fw::FrontmostMBS());

    // The flag picks the form of the name: true gives the short account name, false the full name.
    EXPECT_EQ(fw::CSCopyUserName(true), "tester");
    EXPECT_EQ(fw::CSCopyUserName(false), "Test User");
}
