// One running copy per program, user and display on Linux: the socket of the
// running copy in a folder of the user's own, found by a later start, removed
// when stale, and out of other accounts' reach. Each test names a display and
// a runtime folder of its own, so copies of this suite (and the developer's
// own Velloran) never meet it. Every wait has a limit, and every child is
// killed and reaped however the test ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Services.h"
#include "platform/Timer.h"
#include "platform/linux/InstanceSocket.h"
#include "platform/linux/PollEventLoop.h"
#include "tests/helpers/accounts.h"
#include "tests/helpers/skip_or_fail.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using fw::linux_backend::claimInstanceSocket;
using fw::linux_backend::instanceFolder;
using fw::linux_backend::instanceSocketName;

// A child of the test, killed and reaped however the test ends.
struct Child {
    pid_t pid = -1;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Its exit status once it ended within limit; -1 when it did not.
    int wait(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        int status = 0;
        while (pid > 0) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (Clock::now() >= end) return -1;
            std::this_thread::sleep_for(5ms);
        }
        return -1;
    }
};

// A byte from fd within limit; 0 when none came.
char byteFrom(int fd, std::chrono::milliseconds limit) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, int(limit.count())) != 1 || ::read(fd, &c, 1) != 1) return 0;
    return c;
}

// What a connected socket says before it closes or limit passes.
std::string saidBy(int fd, std::chrono::milliseconds limit) {
    std::string out;
    const auto end = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) != 1) return out + "<no end>";
        char buf[64];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return out;
        out.append(buf, size_t(n));
    }
}

sockaddr_un pathAddress(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
}

// A socket connected to path, or -1.
int connectedTo(const std::string& path) {
    const sockaddr_un a = pathAddress(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    return -1;
}

// A socket bound at address (listening with its queue filled, or not
// listening), or -1.
int squat(const sockaddr_un& a, socklen_t length, bool listening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), length) != 0 || (listening && ::listen(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    for (int i = 0; listening && i < 64; ++i) {
        const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(c, reinterpret_cast<const sockaddr*>(&a), length) != 0) break; // full
    }
    return fd;
}

// An environment variable set (or unset) for the test, put back after.
struct EnvVar {
    std::string name, saved;
    bool had = false;
    explicit EnvVar(std::string n) : name(std::move(n)) {
        if (const char* v = ::getenv(name.c_str())) saved = v, had = true;
    }
    ~EnvVar() {
        if (had) ::setenv(name.c_str(), saved.c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    void set(const std::string& v) const { ::setenv(name.c_str(), v.c_str(), 1); }
    void unset() const { ::unsetenv(name.c_str()); }
};

std::string madeFolder(mode_t mode) {
    char templ[] = "/tmp/velloran-claim-XXXXXX";
    if (!::mkdtemp(templ)) return "";
    ::chmod(templ, mode);
    return templ;
}

class InstanceSocket : public ::testing::Test {
protected:
    void SetUp() override {
        fw::Services s;
        s.loop = loop;
        previous = fw::installServices(s);
        display = ":vt" + std::to_string(::getpid());
        displayVar.set(display);
        run = madeFolder(0700);
        tmp = madeFolder(01777);
        ASSERT_FALSE(run.empty() || tmp.empty());
        runtimeVar.set(run);
        tmpVar.set(tmp);
        fallback = tmp + "/velloran-" + std::to_string(::geteuid());
    }
    void TearDown() override {
        fw::installServices(previous);
        for (const auto& dir : {run, tmp})
            if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    std::string socketPath(const std::string& role = "Velloran") const {
        return run + "/" + instanceSocketName(role, display);
    }

    // Runs the loop until pred holds or limit passes.
    template <class Pred>
    bool runUntil(Pred pred, std::chrono::milliseconds limit = 5000ms) {
        const auto end = Clock::now() + limit;
        fw::Timer tick;
        tick.setPeriod(10);
        tick.onAction = [&] {
            if (pred() || Clock::now() >= end) loop->stop();
        };
        tick.setMode(fw::Timer::ModeMultiple);
        loop->run();
        loop->clearStop();
        return pred();
    }

    // A later start from a thread while this loop runs (the running copy
    // answers from it): 'a' answered (it ends with 0), 'r' it runs, 'u' it
    // ends unanswered; 0 when it took past limit.
    char laterStart(std::chrono::milliseconds wait, std::chrono::milliseconds limit) {
        std::atomic<char> outcome{0};
        std::thread later([&] {
            auto claim = claimInstanceSocket("Velloran", [] { return true; }, wait);
            outcome = !claim ? 'a' : claim->mayRun() ? 'r' : 'u';
        });
        runUntil([&] { return outcome != 0; }, limit);
        later.join(); // bounded by its own wait
        return outcome;
    }

    // A child that claims the role and holds it until killed; its claim's
    // outcome ('y' held, 'n' not) comes on the returned descriptor. With go,
    // it claims once it read a byte there (all such children at once).
    int holdInChild(Child& child, std::chrono::milliseconds wait = 5000ms, int go = -1) {
        int ready[2];
        if (::pipe(ready) != 0) return -1;
        child.pid = ::fork();
        if (child.pid == 0) {
            ::close(ready[0]);
            if (go >= 0) byteFrom(go, 5s);
            auto claim = claimInstanceSocket("Velloran", [] { return true; }, wait);
            const char ok = claim && claim->mayRun() ? 'y' : 'n';
            [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        return ready[0];
    }

    std::shared_ptr<fw::linux_backend::PollEventLoop> loop = std::make_shared<fw::linux_backend::PollEventLoop>();
    fw::Services previous;
    EnvVar displayVar{"DISPLAY"}, runtimeVar{"XDG_RUNTIME_DIR"}, tmpVar{"TMPDIR"};
    std::string display, run, tmp, fallback;
};

} // namespace

TEST_F(InstanceSocket, TheSocketNamesProgramAndDisplayInAFolderOfTheUsersOwn) {
    EXPECT_EQ(instanceSocketName("Velloran", ":1"), instanceSocketName("Velloran", "unix:1.0"));
    EXPECT_NE(instanceSocketName("Velloran", ":1"), instanceSocketName("Velloran", ":10"));
    EXPECT_NE(instanceSocketName("Velloran", ":1"), instanceSocketName("VelloranEngine", ":1"));
    const std::string odd = instanceSocketName("Velloran", std::string("a/b\0c", 5) + std::string(200, 'x'));
    EXPECT_EQ(odd.find_first_of(std::string("/\0", 2)), std::string::npos) << odd;

    // The runtime folder when it is the user's alone; else the fallback,
    // made 0700 whatever the umask.
    const std::string link = tmp + "/run-link";
    ASSERT_EQ(::symlink(run.c_str(), link.c_str()), 0);
    struct Row {
        const char* what;
        std::function<void()> setUp;
        bool runtime;
    };
    const std::vector<Row> rows = {
        {"the runtime folder", [] {}, true},
        {"no runtime folder", [&] { runtimeVar.unset(); }, false},
        {"a relative one", [&] { runtimeVar.set("run"); }, false},
        {"a link to it", [&] { runtimeVar.set(link); }, false},
        {"one others may enter", [&] { ::chmod(run.c_str(), 0755); }, false},
    };
    const mode_t mask = ::umask(0077 | 0022 | 0200);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        runtimeVar.set(run);
        ::chmod(run.c_str(), 0700);
        std::filesystem::remove_all(fallback);
        row.setUp();
        std::string why;
        EXPECT_EQ(instanceFolder(why), row.runtime ? run : fallback) << why;
        struct stat st {};
        if (!row.runtime) {
            EXPECT_TRUE(::lstat(fallback.c_str(), &st) == 0 && (st.st_mode & 07777) == 0700);
        }
    }
    ::umask(mask);

    // A fallback that is not a folder of the user's alone is never used.
    runtimeVar.unset();
    const std::vector<std::pair<const char*, std::function<int()>>> unsafe = {
        {"open to others", [&] { return ::mkdir(fallback.c_str(), 0777) || ::chmod(fallback.c_str(), 0777); }},
        {"a file", [&] { return ::close(::creat(fallback.c_str(), 0600)); }},
        {"a link to a folder", [&] { return ::symlink(run.c_str(), fallback.c_str()); }},
        {"a FIFO", [&] { return ::mkfifo(fallback.c_str(), 0600); }},
    };
    for (const auto& [what, make] : unsafe) {
        SCOPED_TRACE(what);
        std::filesystem::remove_all(fallback);
        ASSERT_EQ(make(), 0);
        std::string why;
        EXPECT_EQ(instanceFolder(why), "");
        EXPECT_NE(why.find(fallback), std::string::npos) << why;
        testing::internal::CaptureStderr();
        auto claim = claimInstanceSocket("Velloran", [] { return true; });
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(claim && claim->mayRun()) << "the start did not run";
        EXPECT_NE(said.find("it runs unclaimed"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

// Only a socket of the user's own is asked or removed as stale: anything
// else at the path is left as it is, and the start runs unclaimed.
TEST_F(InstanceSocket, WhatIsNoSocketAtThePathIsLeftAlone) {
    const std::string path = socketPath();
    const std::vector<std::pair<const char*, std::function<int()>>> rows = {
        {"a file", [&] { return ::close(::creat(path.c_str(), 0600)); }},
        {"a folder", [&] { return ::mkdir(path.c_str(), 0700); }},
        {"a link to a file elsewhere", [&] { return ::symlink("/etc/passwd", path.c_str()); }},
        {"a FIFO", [&] { return ::mkfifo(path.c_str(), 0600); }},
    };
    for (const auto& [what, make] : rows) {
        SCOPED_TRACE(what);
        std::filesystem::remove_all(path);
        ASSERT_EQ(make(), 0);
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        testing::internal::CaptureStderr();
        const auto started = Clock::now();
        auto claim = claimInstanceSocket("Velloran", [] { return true; });
        const auto took = Clock::now() - started;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(claim && claim->mayRun()) << "the start did not run";
        EXPECT_LT(took, 2s);
        EXPECT_NE(said.find("it runs unclaimed"), std::string::npos) << said;
        struct stat after {};
        EXPECT_TRUE(::lstat(path.c_str(), &after) == 0 && after.st_ino == before.st_ino) << "it was removed";
    }
    std::filesystem::remove_all(path);
}

TEST_F(InstanceSocket, ALaterStartAsksTheRunningCopyToReopenAndRunsOnlyOnceItHasGone) {
    int reopened = 0;
    auto first = claimInstanceSocket("Velloran", [&] { return ++reopened > 0; });
    ASSERT_TRUE(first && first->mayRun());
    struct stat st {};
    ASSERT_EQ(::lstat(socketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    EXPECT_EQ(laterStart(5s, 6s), 'a') << "a: answered, r: runs, u: unanswered, 0: still waiting";
    EXPECT_EQ(reopened, 1);

    // Another program, or the same one on another display, runs beside it.
    EXPECT_TRUE(claimInstanceSocket("VelloranEngine", [] { return true; }));
    displayVar.set(display + "b");
    EXPECT_TRUE(claimInstanceSocket("Velloran", [] { return true; }));
    displayVar.set(display + ".0"); // the same display, screen 0
    EXPECT_EQ(laterStart(5s, 6s), 'a');
    EXPECT_EQ(reopened, 2);
    displayVar.set(display);

    // Gone, it frees the name at once, and takes its file along.
    first.reset();
    EXPECT_NE(::lstat(socketPath().c_str(), &st), 0);
    auto next = claimInstanceSocket("Velloran", [] { return true; }, 100ms);
    EXPECT_TRUE(next && next->mayRun());
}

// A holder on its way out answers "quitting": the later start takes the name
// once the holder gives it up, and runs unclaimed when the holder keeps it
// past the wait.
TEST_F(InstanceSocket, ALaterStartRunsWhenTheHolderIsQuitting) {
    std::atomic<int> declined{0};
    auto first = claimInstanceSocket("Velloran", [&] {
        ++declined;
        return false;
    });
    ASSERT_TRUE(first);

    testing::internal::CaptureStderr();
    EXPECT_EQ(laterStart(300ms, 3s), 'r') << "the start was lost";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("is quitting"), std::string::npos) << said;
    EXPECT_GE(declined, 1);

    // Given up while the later start retries: it holds the name now.
    std::unique_ptr<fw::InstanceClaim> taken;
    std::atomic<bool> done{false};
    std::thread freed([&] {
        taken = claimInstanceSocket("Velloran", [] { return true; }, 5s);
        done = true;
    });
    const int before = declined;
    EXPECT_TRUE(runUntil([&] { return declined >= before + 2; }, 3s)) << declined;
    first.reset(); // the loop is idle: the new holder may watch it
    freed.join();  // bounded by its wait
    ASSERT_TRUE(taken && taken->mayRun());
    EXPECT_EQ(laterStart(1s, 3s), 'a') << "the name was not taken";
}

// A stopped holder never answers: the start ends within its wait, saying so,
// and not as an answered one. Killed, it leaves a socket file the next start
// removes and takes.
TEST_F(InstanceSocket, AStoppedHolderEndsTheStartAndAKilledOneLeavesNothingThatBlocks) {
    Child holder;
    const int ready = holdInChild(holder);
    ASSERT_EQ(byteFrom(ready, 5s), 'y');
    ::close(ready);
    ::kill(holder.pid, SIGSTOP);
    testing::internal::CaptureStderr();
    const auto started = Clock::now();
    auto stopped = claimInstanceSocket("Velloran", [] { return true; }, 300ms);
    const auto took = Clock::now() - started;
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->mayRun()) << "a second copy runs beside a stopped one";
    EXPECT_NE(said.find("did not answer"), std::string::npos) << said;
    EXPECT_LT(took, 2s);

    ::kill(holder.pid, SIGKILL);
    ASSERT_NE(holder.wait(5s), -1);
    struct stat st {};
    ASSERT_EQ(::lstat(socketPath().c_str(), &st), 0) << "nothing stale to remove";
    auto next = claimInstanceSocket("Velloran", [] { return true; }, 300ms);
    EXPECT_TRUE(next && next->mayRun());
    EXPECT_EQ(laterStart(1s, 3s), 'a');
}

// Starts racing for a stale name: one takes it, none removes the other's.
TEST_F(InstanceSocket, StartsRacingForAStaleNameTakeItOnce) {
    {
        Child killed;
        const int ready = holdInChild(killed);
        ASSERT_EQ(byteFrom(ready, 5s), 'y');
        ::close(ready);
    } // killed -9 here: its socket file stays
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<std::unique_ptr<Child>> starts;
    std::vector<int> outcomes;
    for (int i = 0; i < 12; ++i) {
        starts.push_back(std::make_unique<Child>());
        outcomes.push_back(holdInChild(*starts.back(), 300ms, go[0]));
    }
    ASSERT_EQ(::write(go[1], std::string(starts.size(), 'g').data(), starts.size()), ssize_t(starts.size()));
    ::close(go[0]);
    ::close(go[1]);
    int held = 0;
    for (int fd : outcomes) {
        const char c = byteFrom(fd, 5s);
        EXPECT_NE(c, 0) << "a start said nothing";
        held += c == 'y';
        ::close(fd);
    }
    EXPECT_EQ(held, 1);
}

// Idle connections of the user's own never block a start: past eight the
// holder answers "busy" and the start asks again; each gets about a second.
TEST_F(InstanceSocket, IdleConnectionsNeitherBlockNorEndAStart) {
    int reopened = 0;
    auto first = claimInstanceSocket("Velloran", [&] { return ++reopened > 0; });
    ASSERT_TRUE(first);
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) idle.push_back(connectedTo(socketPath()));
    runUntil([] { return false; }, 100ms);
    const int ninth = connectedTo(socketPath());
    ASSERT_GE(ninth, 0);
    runUntil([] { return false; }, 100ms);
    EXPECT_EQ(saidBy(ninth, 1s), "busy\n");
    ::close(ninth);

    const auto started = Clock::now();
    EXPECT_EQ(laterStart(5s, 4s), 'a') << "a: answered, r: runs, u: unanswered, 0: still waiting";
    const auto took = Clock::now() - started;
    EXPECT_LT(took, 3s);
    EXPECT_EQ(reopened, 1);
    // The idle ones were closed unanswered.
    for (int fd : idle) {
        EXPECT_EQ(saidBy(fd, 1s), "");
        ::close(fd);
    }
}

// As another, created account: whatever it binds or makes where this user's
// copy could claim, the user's start either holds the claim or runs unclaimed
// saying so in one line, within 2 s; it never ends, and never asks or obeys
// the other account.
TEST_F(InstanceSocket, AnotherAccountCanNeitherBlockNorDriveNorStandIn) {
    if (::geteuid() != 0) VELLORAN_SKIP_OR_FAIL("running as another account needs root (as CI runs)");
    testhelp::Accounts accounts;
    ASSERT_TRUE(accounts.make());
    const passwd* pw = ::getpwnam(accounts.standard.c_str());
    ASSERT_NE(pw, nullptr);
    const uid_t otherUid = pw->pw_uid;
    const gid_t otherGid = pw->pw_gid;
    const std::string otherHome = pw->pw_dir;
    // The names an earlier build used: abstract, guessable.
    const auto abstractName = [&](const std::string& role) {
        const std::string name = "velloran/" + role + "/" + std::to_string(::geteuid()) + "/" + display;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path + 1, name.data(), name.size());
        return std::pair{a, socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())};
    };
    const auto atPath = [](const std::string& p) { return std::pair{pathAddress(p), socklen_t(sizeof(sockaddr_un))}; };

    // What the other account does, in a child of its own; true when made.
    struct Row {
        const char* what;
        bool runtime;       // the user has a runtime folder
        bool fallbackFirst; // the user made the fallback folder first
        std::function<bool(std::vector<int>&)> make;
        bool claims; // the user's start holds the claim (else unclaimed)
    };
    const std::vector<Row> rows = {
        {"old names listening, queue full", true, false,
         [&](std::vector<int>& fds) {
             for (const char* role : {"Velloran", "VelloranEngine"}) {
                 auto [a, n] = abstractName(role);
                 fds.push_back(squat(a, n, true));
             }
             return fds[0] >= 0 && fds[1] >= 0;
         },
         true},
        {"old names bound, not listening", true, false,
         [&](std::vector<int>& fds) {
             auto [a, n] = abstractName("Velloran");
             fds.push_back(squat(a, n, false));
             return fds[0] >= 0;
         },
         true},
        {"the fallback taken while the runtime folder is there", true, false,
         [&](std::vector<int>&) { return ::mkdir(fallback.c_str(), 0700) == 0; }, true},
        {"the fallback folder made first", false, false,
         [&](std::vector<int>&) { return ::mkdir(fallback.c_str(), 0700) == 0; }, false},
        {"the fallback open to all", false, false,
         [&](std::vector<int>&) { return ::mkdir(fallback.c_str(), 0777) == 0 && ::chmod(fallback.c_str(), 0777) == 0; },
         false},
        {"a file at the fallback", false, false, [&](std::vector<int>&) { return ::close(::creat(fallback.c_str(), 0600)) == 0; },
         false},
        {"a link to a folder of its own", false, false,
         [&](std::vector<int>&) { return ::symlink(otherHome.c_str(), fallback.c_str()) == 0; }, false},
        {"a socket listening at the fallback, queue full", false, false,
         [&](std::vector<int>& fds) {
             auto [a, n] = atPath(fallback);
             fds.push_back(squat(a, n, true));
             return fds[0] >= 0;
         },
         false},
        {"a socket bound at the fallback, not listening", false, false,
         [&](std::vector<int>& fds) {
             auto [a, n] = atPath(fallback);
             fds.push_back(squat(a, n, false));
             return fds[0] >= 0;
         },
         false},
        {"inside the user's own fallback", false, true,
         [&](std::vector<int>& fds) {
             const std::string inside = fallback + "/" + instanceSocketName("Velloran", display);
             auto [a, n] = atPath(inside);
             fds.push_back(squat(a, n, true));
             return fds[0] < 0 && ::close(::creat(inside.c_str(), 0600)) != 0;
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all(fallback);
        if (row.runtime) runtimeVar.set(run);
        else runtimeVar.unset();
        if (row.fallbackFirst) {
            ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
        }

        int hold[2], done[2];
        ASSERT_EQ(::pipe(hold), 0);
        ASSERT_EQ(::pipe(done), 0);
        Child other;
        other.pid = ::fork();
        if (other.pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(otherGid) != 0 || ::setuid(otherUid) != 0) ::_exit(90);
            std::vector<int> fds;
            const char made = row.make(fds) ? 'm' : 'x';
            [[maybe_unused]] auto n = ::write(hold[1], &made, 1);
            byteFrom(done[0], 20s);
            ::_exit(0);
        }
        ASSERT_EQ(byteFrom(hold[0], 5s), 'm') << "the other account could not make it";

        testing::internal::CaptureStderr();
        const auto started = Clock::now();
        auto claim = claimInstanceSocket("Velloran", [] { return true; });
        const auto took = Clock::now() - started;
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(claim) << "the start ended";
        EXPECT_TRUE(claim->mayRun()) << said;
        EXPECT_LT(took, 2s);
        if (row.claims) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(laterStart(2s, 3s), 'a') << "the claim is not held";
        } else {
            EXPECT_NE(said.find("it runs unclaimed"), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
        claim.reset();
        ASSERT_EQ(::write(done[1], "d", 1), 1);
        EXPECT_EQ(other.wait(5s), 0);
        for (int fd : {hold[0], hold[1], done[0], done[1]}) ::close(fd);
        // What the other account left, it removes as root would.
        std::filesystem::remove_all(fallback);
    }

    // Our copy runs: a request from another account is dropped unanswered
    // (the folder opened for it to reach the socket at all).
    runtimeVar.set(run);
    int reopened = 0;
    auto claim = claimInstanceSocket("Velloran", [&] { return ++reopened > 0; });
    ASSERT_TRUE(claim && claim->mayRun());
    ASSERT_EQ(::chmod(run.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socketPath().c_str(), 0777), 0);
    Child other;
    other.pid = ::fork();
    if (other.pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(otherGid) != 0 || ::setuid(otherUid) != 0) ::_exit(90);
        const int fd = connectedTo(socketPath());
        if (fd < 0) ::_exit(2);
        [[maybe_unused]] auto n = ::send(fd, "reopen\n", 7, MSG_NOSIGNAL);
        ::_exit(saidBy(fd, 3s).empty() ? 0 : 1);
    }
    int status = -1;
    EXPECT_TRUE(runUntil([&] { return status != -1 || (status = other.wait(0ms)) != -1; }, 5s));
    EXPECT_EQ(status, 0) << "2: no connection; 1: the other account was answered";
    runUntil([] { return false; }, 100ms);
    EXPECT_EQ(reopened, 0);
}
