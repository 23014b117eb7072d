// One running copy per program, user and display on Linux: the abstract
// socket of the running copy, found by a later start, gone with its process,
// and closed to other accounts both ways. Each test names a display of its
// own, so copies of this suite running beside it never meet.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/Services.h"
#include "platform/Timer.h"
#include "platform/linux/InstanceSocket.h"
#include "platform/linux/PollEventLoop.h"

namespace {

using namespace std::chrono_literals;
using fw::linux_backend::claimInstanceSocket;
using fw::linux_backend::instanceSocketName;

class InstanceSocket : public ::testing::Test {
protected:
    void SetUp() override {
        fw::Services s;
        s.loop = loop;
        previous = fw::installServices(s);
        const char* d = ::getenv("DISPLAY");
        if (d) savedDisplay = d;
        hadDisplay = d != nullptr;
        display = ":vt" + std::to_string(::getpid());
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    void TearDown() override {
        if (hadDisplay) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
        else ::unsetenv("DISPLAY");
        fw::installServices(previous);
    }

    // Runs the loop until pred holds or limit passes.
    template <class Pred>
    bool runUntil(Pred pred, std::chrono::milliseconds limit = 5000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        fw::Timer tick;
        tick.setPeriod(10);
        tick.onAction = [&] {
            if (pred() || std::chrono::steady_clock::now() >= end) loop->stop();
        };
        tick.setMode(fw::Timer::ModeMultiple);
        loop->run();
        return pred();
    }

    // Binds the abstract name in a child running as nobody, then runs fn in
    // it; the child's exit status.
    template <class Fn>
    int asNobody(Fn fn) {
        const passwd* pw = ::getpwnam("nobody");
        if (!pw) return -1;
        const uid_t uid = pw->pw_uid;
        const gid_t gid = pw->pw_gid;
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(90);
            ::_exit(fn());
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::shared_ptr<fw::linux_backend::PollEventLoop> loop = std::make_shared<fw::linux_backend::PollEventLoop>();
    fw::Services previous;
    std::string display, savedDisplay;
    bool hadDisplay = false;
};

// A socket at the abstract name: connected to it, or bound and listening
// there; -1 when that failed.
int atAbstractName(const std::string& name, bool listen) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto* at = reinterpret_cast<const sockaddr*>(&a);
    const bool ok = listen ? ::bind(fd, at, length) == 0 && ::listen(fd, 4) == 0 : ::connect(fd, at, length) == 0;
    if (ok) return fd;
    ::close(fd);
    return -1;
}

} // namespace

TEST_F(InstanceSocket, TheNameTellsProgramUserAndDisplayApart) {
    EXPECT_EQ(instanceSocketName("Velloran", 1000, ":1"), instanceSocketName("Velloran", 1000, ":1.0"));
    EXPECT_NE(instanceSocketName("Velloran", 1000, ":1"), instanceSocketName("Velloran", 1000, ":10"));
    EXPECT_NE(instanceSocketName("Velloran", 1000, ":1"), instanceSocketName("Velloran", 1001, ":1"));
    EXPECT_NE(instanceSocketName("Velloran", 1000, ":1"), instanceSocketName("VelloranEngine", 1000, ":1"));
    EXPECT_NE(instanceSocketName("Velloran", 1000, ""), instanceSocketName("Velloran", 1000, ":0"));
    // A hostile display name enters hashed: no separator or NUL of its own,
    // and the name stays short.
    const std::string odd = instanceSocketName("Velloran", 1000, std::string("a/b\0c", 5) + std::string(200, 'x'));
    EXPECT_EQ(odd.find('\0'), std::string::npos);
    EXPECT_EQ(std::count(odd.begin(), odd.end(), '/'), 3);
    EXPECT_LT(odd.size(), 100u);
}

TEST_F(InstanceSocket, ALaterStartAsksTheRunningCopyToReopenAndRunsOnlyOnceItHasGone) {
    int reopened = 0;
    auto first = claimInstanceSocket("Velloran", [&] { return ++reopened > 0; });
    ASSERT_TRUE(first);

    // The later start, from a thread: the running copy answers from its loop.
    std::atomic<int> later{-1};
    std::thread second([&] { later = claimInstanceSocket("Velloran", [] { return true; }, 20s) ? 1 : 0; });
    EXPECT_TRUE(runUntil([&] { return reopened == 1 && later >= 0; }));
    second.join();
    EXPECT_EQ(later, 0) << "the later start should end";
    EXPECT_EQ(reopened, 1);

    // Another program, or the same one on another display, runs beside it.
    EXPECT_TRUE(claimInstanceSocket("VelloranEngine", [] { return true; }));
    ::setenv("DISPLAY", (display + "b").c_str(), 1);
    EXPECT_TRUE(claimInstanceSocket("Velloran", [] { return true; }));
    ::setenv("DISPLAY", (display + ".0").c_str(), 1); // the same display, screen 0
    EXPECT_FALSE(claimInstanceSocket("Velloran", [] { return true; }, 50ms));
    ::setenv("DISPLAY", display.c_str(), 1);

    // Gone, it frees the name at once.
    first.reset();
    EXPECT_TRUE(claimInstanceSocket("Velloran", [] { return true; }));
}

// A holder on its way out declines: the later start is never told "ok" by
// it. It takes the name once the holder gives it up, and runs unclaimed when
// the holder keeps it past the wait.
TEST_F(InstanceSocket, ALaterStartRunsWhenTheHolderIsQuitting) {
    std::atomic<int> declined{0};
    auto first = claimInstanceSocket("Velloran", [&] {
        ++declined;
        return false;
    });
    ASSERT_TRUE(first);

    std::atomic<int> later{-1};
    std::thread kept([&] { later = claimInstanceSocket("Velloran", [] { return true; }, 300ms) ? 1 : 0; });
    EXPECT_TRUE(runUntil([&] { return later >= 0; }));
    kept.join();
    EXPECT_EQ(later, 1) << "the start was lost";
    EXPECT_GE(declined, 1);

    // Given up while the later start retries: it holds the name now.
    std::unique_ptr<fw::InstanceClaim> taken;
    std::thread freed([&] { taken = claimInstanceSocket("Velloran", [] { return true; }, 20s); });
    const int before = declined;
    EXPECT_TRUE(runUntil([&] { return declined >= before + 2; }));
    first.reset(); // the loop is idle: the new holder may watch it
    freed.join();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(claimInstanceSocket("Velloran", [] { return true; }, 100ms)) << "the name was not taken";
}

TEST_F(InstanceSocket, ACopyKilledWithSignalNineLeavesNothingBehind) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        auto claim = claimInstanceSocket("Velloran", [] { return true; });
        const char ok = claim ? 'y' : 'n';
        [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 'y');
    // Stopped, it still holds the name: a later start leaves its request
    // queued and ends.
    ::kill(holder, SIGSTOP);
    EXPECT_FALSE(claimInstanceSocket("Velloran", [] { return true; }, 100ms));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(claimInstanceSocket("Velloran", [] { return true; }));
}

TEST_F(InstanceSocket, AnotherAccountCanNeitherDriveTheRunningCopyNorStandInForIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "running as another account needs root (as CI runs)";
    const std::string ours = instanceSocketName("Velloran", ::geteuid(), display);

    // Our copy runs: a request from another account is dropped unanswered.
    int reopened = 0;
    auto claim = claimInstanceSocket("Velloran", [&] { return ++reopened > 0; });
    ASSERT_TRUE(claim);
    std::atomic<int> answered{-1};
    std::thread other([&] {
        answered = asNobody([&] {
            const int fd = atAbstractName(ours, false);
            if (fd < 0) return 2;
            [[maybe_unused]] auto n = ::send(fd, "reopen\n", 7, MSG_NOSIGNAL);
            char buf[8];
            return ::recv(fd, buf, sizeof buf, 0) > 0 ? 1 : 0;
        });
    });
    EXPECT_TRUE(runUntil([&] { return answered >= 0; }));
    other.join();
    EXPECT_EQ(answered, 0) << "2: no connection; 1: the other account was answered";
    runUntil([] { return false; }, 100ms);
    EXPECT_EQ(reopened, 0);
    claim.reset();

    // Another account holds our name: our start neither asks it nor ends.
    int hold[2], done[2];
    ASSERT_EQ(::pipe(hold), 0);
    ASSERT_EQ(::pipe(done), 0);
    std::atomic<int> heard{-1};
    std::thread squatter([&] {
        heard = asNobody([&] {
            const int fd = atAbstractName(ours, true);
            if (fd < 0) return 3;
            [[maybe_unused]] auto n = ::write(hold[1], "h", 1);
            char c;
            n = ::read(done[0], &c, 1);
            // Whatever came in, unread: how much would have reached it.
            const int client = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK);
            char buf[16];
            return client >= 0 && ::recv(client, buf, sizeof buf, 0) > 0 ? 4 : 0;
        });
    });
    char c;
    ASSERT_EQ(::read(hold[0], &c, 1), 1);
    auto unclaimed = claimInstanceSocket("Velloran", [] { return true; });
    EXPECT_TRUE(unclaimed) << "another account's socket ended our start";
    ASSERT_EQ(::write(done[1], "d", 1), 1);
    squatter.join();
    EXPECT_EQ(heard, 0) << "3: could not hold the name; 4: our start told it something";
    for (int fd : {hold[0], hold[1], done[0], done[1]}) ::close(fd);
}
