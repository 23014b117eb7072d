// The shell runner that waits on the main thread, and the busiest-process
// report built on it, on the simulated clock.
#include <gtest/gtest.h>

#include "app/ThreadedShell.h"
#include "platform/Text.h"
#include "platform/Timer.h"
#include "tests/unit/AppFixture.h"

namespace {

// A simulated loop that notes the time of every event pump.
class PumpRecordingLoop : public fw::sim::SimEventLoop {
public:
    void pumpEvents() override {
        pumps.push_back(nowMicros());
        SimEventLoop::pumpEvents();
    }
    std::vector<int64_t> pumps;
};

class ThreadedShellTest : public AppFixture {
protected:
    ThreadedShellTest() {
        fw::Services s = fw::services();
        s.loop = loop;
        previous_ = fw::installServices(s);
    }
    ~ThreadedShellTest() override { fw::installServices(previous_); }

    int64_t longestGap(int64_t end) const {
        int64_t last = 0, longest = 0;
        for (int64_t t : loop->pumps) {
            longest = std::max(longest, t - last);
            last = t;
        }
        return std::max(longest, end - last);
    }

    std::shared_ptr<PumpRecordingLoop> loop = std::make_shared<PumpRecordingLoop>();
    fw::Services previous_;
};

} // namespace

TEST_F(ThreadedShellTest, CollectsTheWholeOutputAndKeepsTheLastPiece) {
    world.shell->on("talk").output("one ").after(50).output("two ").after(50).output("three").exit(0);
    // Printed as it ends: read after the last poll.
    world.shell->on("late").after(100).output("late").exit(0);
    world.shell->on("quiet").after(30).exit(0);
    ThreadedShell shell;
    shell.execute("talk");
    EXPECT_EQ(shell.result, "one two three");
    EXPECT_EQ(shell.TalkToMe, "three");
    shell.execute("quiet");
    EXPECT_EQ(shell.result, ""); // a new run starts from nothing
    EXPECT_EQ(shell.TalkToMe, "three");
    shell.execute("late");
    EXPECT_EQ(shell.result, "late");
    EXPECT_EQ(commands(), (std::vector<std::string>{"talk", "quiet", "late"}));
}

TEST_F(ThreadedShellTest, EventsRunAtLeastEveryHundredMillisecondsWhileItWaits) {
    world.shell->on("sleep 1").after(1000).exit(0);
    int fired = 0;
    fw::Timer timer;
    timer.setPeriod(250);
    timer.onAction = [&] { ++fired; };
    timer.setMode(fw::Timer::ModeMultiple);
    ThreadedShell shell;
    shell.execute("sleep 1");
    const int64_t end = loop->nowMicros();
    EXPECT_GE(end, 1'000'000);
    EXPECT_LE(longestGap(end), 100'000);
    EXPECT_GE(loop->pumps.size(), 9u);
    EXPECT_GE(fired, 3); // another timer ran meanwhile
    // Each pass yields: a second of waiting is a second of yield, not a spin.
    EXPECT_GE(loop->yieldedMicros(), 990'000);
}

TEST_F(ThreadedShellTest, FastExecuteRaisesThePassLimitIn64Bits) {
    world.shell->on("sleep 1").after(1000).exit(0);
    ThreadedShell shell;
    // 3000000 * 1000 + 10000 does not fit 32 bits; wrapped, it would pump at every pass.
    shell.FastExecute("sleep 1", 3'000'000);
    EXPECT_LE(longestGap(loop->nowMicros()), 100'000);
    EXPECT_LE(loop->pumps.size(), 12u);
    // A negative limit: every pass is past it.
    loop->pumps.clear();
    shell.FastExecute("sleep 1", -100);
    EXPECT_GE(loop->pumps.size(), 3000u);
}

TEST_F(ThreadedShellTest, CommandPeriodWhileFrontmostSendsControlCUntilTheCommandEnds) {
    // Ends on the second line typed to it.
    world.shell->on("forever").waitLine().waitLine().exit(130);
    world.desktop->keys.command = true;
    world.desktop->periodDown = true;
    world.desktop->setFront(own);
    int pumpsSeen = 0;
    fw::Timer release;
    release.setPeriod(1);
    release.onAction = [&] {
        // The keys go up after the first Control-C: it is sent again all the same.
        if (++pumpsSeen == 1) world.desktop->keys.command = world.desktop->periodDown = false;
    };
    release.setMode(fw::Timer::ModeMultiple);
    ThreadedShell shell;
    shell.execute("forever");
    EXPECT_EQ(world.shell->written, (std::vector<std::string>{fw::Chr(3), fw::Chr(3)}));
}

TEST_F(ThreadedShellTest, CommandPeriodForAnotherFrontApplicationIsIgnored) {
    world.shell->on("long").after(500).exit(0);
    world.desktop->keys.command = true;
    world.desktop->periodDown = true;
    world.desktop->setFront(world.desktop->addProcess("Mail"));
    ThreadedShell shell;
    shell.execute("long");
    EXPECT_TRUE(world.shell->written.empty());
    EXPECT_GE(loop->nowMicros(), 500'000);
}

TEST_F(ThreadedShellTest, TopFormByVersionWithSignsBlanked) {
    const std::string a =
        "/usr/bin/top -l 2 -n 10 -o cpu -stats pid,command,cpu -user `/usr/bin/whoami` | /usr/bin/tail -n 10";
    const std::string b = "/usr/bin/top -l 2 -n 10 -o cpu -stats pid,command,cpu | /usr/bin/tail -n 10";
    const std::string c = "/usr/bin/top -o cpu -n 10 -l 2  | /usr/bin/tail -n 10 | /usr/bin/cut -c-24";
    const std::string d =
        "/usr/bin/top  -P '' -p '^aaaaa ^bbbbbbbbb       ^cccc% ' -o cpu -n 10 -l 2  | /usr/bin/tail -n 10";
    world.shell->on(a).after(20).output("812    g++-12           97.5\r\n77     x-term+          -0.1\r\n").exit(0);
    world.shell->on(c).output("c").exit(0);
    world.shell->on(d).output("d").exit(0);
    EXPECT_EQ(app->doTop(), "812    g   12           97.5\r\n77     x term            0.1\r\n");

    struct Case {
        int major, minor, bugfix;
        std::string command;
    };
    for (const Case& v : {Case{10, 6, 0, a}, Case{10, 5, 8, d}, Case{10, 4, 11, c}, Case{11, 2, 0, a}}) {
        clearCommands();
        world.system->setSystemVersion(v.major, v.minor, v.bugfix);
        app->doTop();
        EXPECT_EQ(commands(), std::vector<std::string>{v.command}) << v.minor;
    }
    // A version that cannot be read: the oldest form.
    clearCommands();
    world.system->gestaltRaises.insert("sysv");
    EXPECT_EQ(app->doTop(), "c");
    EXPECT_EQ(commands(), std::vector<std::string>{c});
}

TEST_F(ThreadedShellTest, ATopWithoutUserOptionIsAskedForEveryUsersProcesses) {
    world.shell->on("/usr/bin/top -l 2 -n 10 -o cpu -stats pid,command,cpu -user")
        .output("/USR/BIN/TOP usage: /usr/bin/top\n\t\t[-a | -d]\n")
        .exit(1);
    world.shell->on("/usr/bin/top -l 2 -n 10 -o cpu -stats pid,command,cpu |").output("1   launchd   0.0\n").exit(0);
    EXPECT_EQ(app->doTop(), "1   launchd   0.0\n");
    EXPECT_EQ(commands().size(), 2u);
}
