// The Linux stop guard for real: a program that stopped a process resumes
// it however it ends (a signal, exit() from inside, an escaping exception),
// ends as the signal meant, and leaves alone what it forgot or what is no
// longer the process it stopped.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <iostream>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/linux/ProcFs.h"
#include "platform/linux/StopGuard.h"
#include "tests/helpers/skip_or_fail.h"

namespace {

namespace guard = fw::linux_backend;

char stateOf(pid_t pid) {
    auto s = fw::linux_backend::procfs::readStat(pid);
    return s ? s->state : '?';
}

// A process of the test's own to stop: stopped once this returns. name:
// what /proc shows as its name, when given.
pid_t stoppedSleeper(const char* name = nullptr) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (name) {
            // Named first, then stopped by itself: a stop from outside could
            // come before the name.
            ::prctl(PR_SET_NAME, name);
            ::raise(SIGSTOP);
            ::sleep(30);
            ::_exit(0);
        }
        ::execl("/bin/sleep", "sleep", "30", nullptr);
        ::_exit(127);
    }
    if (!name) ::kill(pid, SIGSTOP);
    for (int i = 0; i < 200 && stateOf(pid) != 'T'; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pid;
}

// A guardian: a child that installs the guard, keeps victim (and forgets
// forgotten), then ends by how. Its wait status.
int runGuardian(pid_t victim, pid_t forgotten, const std::function<void()>& how) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        guard::installStopGuard();
        if (!guard::guardStopped(victim)) ::_exit(50);
        if (forgotten > 0) {
            guard::guardStopped(forgotten);
            guard::unguardStopped(forgotten);
        }
        how();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(StopGuardLinux, EveryWayOutResumesWhatWasStoppedAndEndsAsBefore) {
    struct Case {
        const char* what;
        std::function<void()> how;
        std::function<bool(int)> ended;
    };
    const Case cases[] = {
        {"SIGTERM", [] { ::raise(SIGTERM); }, [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGTERM; }},
        {"SIGHUP", [] { ::raise(SIGHUP); }, [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGHUP; }},
        {"SIGINT", [] { ::kill(::getpid(), SIGINT); }, [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGINT; }},
        {"exit() from a library", [] { std::exit(1); }, [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 1; }},
        {"an escaping exception", [] { std::terminate(); }, [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGABRT; }},
    };
    for (const auto& c : cases) {
        const pid_t victim = stoppedSleeper();
        const pid_t forgotten = stoppedSleeper();
        ASSERT_EQ(stateOf(victim), 'T') << c.what;
        const int status = runGuardian(victim, forgotten, c.how);
        EXPECT_TRUE(c.ended(status)) << c.what << ": " << status;
        EXPECT_NE(stateOf(victim), 'T') << c.what;
        EXPECT_EQ(stateOf(forgotten), 'T') << c.what << ": a forgotten process was resumed";
        for (pid_t p : {victim, forgotten}) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
    }
}

TEST(StopGuardLinux, AGoneProcessIsNeitherKeptNorSignalled) {
    // 4194304 is above the kernel's largest pid: no process.
    EXPECT_FALSE(guard::guardStopped(4194304));
    EXPECT_EQ(guard::processStartTime(4194304), 0u);
    // The start time read in a handler is the one procfs reads.
    EXPECT_EQ(guard::processStartTime(::getpid()), fw::linux_backend::procfs::readStat(::getpid())->starttime);

    // Kept, then the process ends: its start time no longer matches (as for
    // a pid taken by another process since), and nothing is signalled.
    const pid_t victim = stoppedSleeper();
    ASSERT_TRUE(guard::guardStopped(victim));
    ASSERT_TRUE(guard::guardStopped(victim)); // kept again: the same slot
    EXPECT_EQ(guard::guardedStopped(), std::vector<pid_t>{victim});
    ::kill(victim, SIGKILL);
    ::waitpid(victim, nullptr, 0);
    guard::resumeGuardedStopped(); // nothing to reach, nothing raised
    EXPECT_TRUE(guard::guardedStopped().empty());
    // Its pid taken by another process (forced through ns_last_pid, which
    // needs root, and only in a PID namespace of the test's own, where the
    // machine's other programs take no pid): that one is left stopped.
    if (!std::getenv("VELLORAN_PID_NAMESPACE")) return;
    if (::access("/proc/sys/kernel/ns_last_pid", W_OK) != 0) VELLORAN_SKIP_OR_FAIL("ns_last_pid is not writable");
    const pid_t first = stoppedSleeper();
    const bool kept = guard::guardStopped(first);
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    ASSERT_TRUE(kept);
    // Start times count clock ticks: a process started in the same tick as
    // the one gone would pass for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pid_t second = 0;
    for (int attempt = 0; attempt < 20 && second != first; ++attempt) {
        if (second > 0) { // another process of the machine took the pid first
            ::kill(second, SIGKILL);
            ::waitpid(second, nullptr, 0);
        }
        std::ofstream("/proc/sys/kernel/ns_last_pid") << first - 1;
        second = stoppedSleeper();
    }
    if (second == first) {
        guard::resumeGuardedStopped();
        EXPECT_EQ(stateOf(second), 'T');
    }
    ::kill(second, SIGKILL);
    ::waitpid(second, nullptr, 0);
}

namespace {

void reap(const std::vector<pid_t>& pids) {
    for (pid_t p : pids) {
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
    }
}

} // namespace

// A name holding ") " must not shift the fields read after it; a signal
// ignored when the program started is not taken over.
TEST(StopGuardLinux, ANameWithAParenthesisAndAnIgnoredSignal) {
    const pid_t odd = stoppedSleeper("x) y");
    ASSERT_EQ(stateOf(odd), 'T');
    const int status = runGuardian(odd, 0, [] { ::raise(SIGTERM); });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status << " (50: not kept)";
    EXPECT_NE(stateOf(odd), 'T');

    // nohup: SIGHUP stays ignored, the program goes on, and what it kept
    // runs again when it ends its own way.
    const pid_t victim = stoppedSleeper();
    const pid_t guardian = ::fork();
    if (guardian == 0) {
        ::signal(SIGHUP, SIG_IGN);
        guard::installStopGuard();
        if (!guard::guardStopped(victim)) ::_exit(50);
        ::raise(SIGHUP);
        // Still here, still keeping it.
        ::_exit(guard::guardedStopped() == std::vector<pid_t>{victim} && stateOf(victim) == 'T' ? 7 : 51);
    }
    int st = 0;
    ::waitpid(guardian, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 7) << "status " << st;
    reap({odd, victim});
}

// More processes stopped and then killed than the table holds: their places
// are taken again, and the next stop is kept and resumed at the end.
TEST(StopGuardLinux, PlacesOfProcessesThatEndedAreTakenAgain) {
    constexpr int kPlaces = 4;
    const pid_t last = stoppedSleeper();
    const pid_t guardian = ::fork();
    if (guardian == 0) {
        guard::setStopGuardCapacityForTesting(kPlaces);
        guard::installStopGuard();
        for (int i = 0; i < kPlaces + 2; ++i) {
            const pid_t gone = stoppedSleeper();
            if (!guard::guardStopped(gone)) ::_exit(40 + i);
            reap({gone});
        }
        // A full table of processes that still run: no room.
        std::vector<pid_t> running;
        for (int i = 0; i < kPlaces; ++i) {
            running.push_back(stoppedSleeper());
            if (!guard::guardStopped(running.back())) ::_exit(60 + i);
        }
        const bool refused = guard::tryGuardStopped(last) == guard::GuardOutcome::NoRoom;
        for (pid_t p : running) guard::unguardStopped(p);
        reap(running);
        if (!refused) ::_exit(52);
        if (!guard::guardStopped(last)) ::_exit(53);
        ::raise(SIGTERM);
        ::_exit(54);
    }
    int status = 0;
    ::waitpid(guardian, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_NE(stateOf(last), 'T');
    reap({last});
}

// SIGTERM delivered to a thread other than the main one while the main
// thread stops and resumes a client in a loop: the end is the main thread's,
// and the client is never left stopped.
TEST(StopGuardLinux, ASignalToAnotherThreadLeavesNothingStopped) {
    const unsigned seed = std::random_device()();
    std::cout << "seed " << seed << std::endl;
    std::mt19937 random(seed);
    for (int round = 0; round < 20; ++round) {
        const pid_t client = ::fork();
        if (client == 0) {
            ::sleep(30);
            ::_exit(0);
        }
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t program = ::fork();
        if (program == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            guard::installStopGuard();
            // Threads made after the guard, as a toolkit's are.
            std::vector<std::thread> helpers;
            for (int i = 0; i < 3; ++i)
                helpers.emplace_back([] {
                    for (;;) ::pause();
                });
            for (auto& t : helpers) t.detach();
            ::close(ready[1]);
            for (;;) {
                if (guard::guardStopped(client)) ::kill(client, SIGSTOP);
                ::kill(client, SIGCONT);
                guard::unguardStopped(client);
            }
        }
        ::close(ready[1]);
        char c;
        while (::read(ready[0], &c, 1) < 0 && errno == EINTR) {}
        ::close(ready[0]);
        // A thread of the program other than its main one.
        pid_t helper = 0;
        for (int i = 0; i < 200 && helper == 0; ++i) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(program) + "/task", ec))
                if (const pid_t tid = pid_t(std::stoi(e.path().filename())); tid != program) helper = tid;
            if (helper == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (helper == 0) {
            reap({program, client});
            FAIL() << "round " << round << ": the program showed no second thread";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ASSERT_EQ(::syscall(SYS_tgkill, program, helper, SIGTERM), 0);
        int status = 0;
        ::waitpid(program, &status, 0);
        const bool byTerm = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
        // The last SIGCONT may still be on its way to the client's state.
        char state = stateOf(client);
        for (int i = 0; i < 100 && state == 'T'; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            state = stateOf(client);
        }
        reap({client});
        EXPECT_TRUE(byTerm) << "round " << round << ": status " << status;
        ASSERT_NE(state, 'T') << "round " << round << " (seed " << seed << "): the client was left stopped";
    }
}

// The planned hand-over: SIGUSR1 from the owner the guard was given ends the
// guardian at once, leaving what it kept stopped (the owner keeps it now);
// from any other process it resumes and ends as SIGTERM does. The owner
// comes from the environment only as a plain pid, and is dropped from it.
TEST(StopGuardLinux, OnlyTheOwnersHandOverLeavesWhatWasKeptStopped) {
    struct Case {
        const char* what;
        std::string ownerVariable; // "%p": the test's pid, which sends the signal; "%g": the guardian's
        bool resumed;
    };
    const Case cases[] = {
        {"the owner's hand-over", "%p", false},
        {"another sender's", "%g", true},
        {"no owner", "", true},
        {"a pid with a sign", "+%p", true},
        {"a pid with letters after it", "%px", true},
        {"a pid with a leading zero", "0%p", true},
    };
    for (const auto& c : cases) {
        const pid_t victim = stoppedSleeper();
        std::string owner = c.ownerVariable;
        if (const size_t at = owner.find("%p"); at != std::string::npos) owner.replace(at, 2, std::to_string(::getpid()));
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t guardian = ::fork();
        if (guardian == 0) {
            ::close(ready[0]);
            if (const size_t at = owner.find("%g"); at != std::string::npos)
                owner.replace(at, 2, std::to_string(::getpid()));
            if (c.ownerVariable.empty()) ::unsetenv(guard::kHandOverOwnerVariable);
            else ::setenv(guard::kHandOverOwnerVariable, owner.c_str(), 1);
            guard::installStopGuard();
            guard::takeHandOverOwnerFromEnvironment();
            if (std::getenv(guard::kHandOverOwnerVariable)) ::_exit(51);
            if (!guard::guardStopped(victim)) ::_exit(50);
            (void)!::write(ready[1], "r", 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        if (::read(ready[0], &byte, 1) == 1) ::kill(guardian, guard::kHandOverSignal);
        ::close(ready[0]);
        int status = 0;
        ::waitpid(guardian, &status, 0);
        if (c.resumed) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == guard::kHandOverSignal) << c.what << ": " << status;
            EXPECT_NE(stateOf(victim), 'T') << c.what;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": " << status;
            EXPECT_EQ(stateOf(victim), 'T') << c.what << ": resumed at a planned hand-over";
        }
        ::kill(victim, SIGKILL);
        ::waitpid(victim, nullptr, 0);
    }
}

namespace {

// The children of this process named name (the guardian comes back to the
// test as a subreaper once the program that forked it has gone on).
std::vector<pid_t> childrenNamed(const std::string& name) {
    std::vector<pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string base = e.path().filename();
        if (base.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(base);
        auto s = guard::procfs::readStat(pid);
        if (!s || s->comm != name || s->state == 'Z') continue;
        std::ifstream in("/proc/" + base + "/stat");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        char state = 0;
        int ppid = 0;
        if (close != std::string::npos && std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == ::getpid())
            out.push_back(pid);
    }
    return out;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

// A kill -9 reaches no handler: the guardian, which sees the program's end on
// its socket, resumes what the program kept, and then ends itself.
TEST(StopGuardLinux, TheGuardianResumesWhatAKilledProgramKept) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Case {
        const char* what;
        int signal; // to the program; 0: it exits by itself
    };
    for (const Case& c : {Case{"SIGKILL", SIGKILL}, Case{"exit", 0}}) {
        const pid_t victim = stoppedSleeper();
        const pid_t forgotten = stoppedSleeper();
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t program = ::fork();
        if (program == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            guard::installStopGuard();
            if (!guard::startStopGuardian()) ::_exit(51);
            if (!guard::guardStopped(victim) || !guard::guardStopped(forgotten)) ::_exit(50);
            guard::unguardStopped(forgotten);
            (void)!::write(ready[1], "r", 1);
            char byte;
            (void)!::read(go[0], &byte, 1);
            ::_exit(0); // _exit: no hook of the program's own resumes
        }
        ::close(ready[1]);
        ::close(go[0]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        std::vector<pid_t> guardians;
        waitUntil([&] { return !(guardians = childrenNamed("velloran-guard")).empty(); },
                  std::chrono::milliseconds(2000));
        if (started) {
            // Only its socket, and /dev/null in place of the test's output.
            ASSERT_EQ(guardians.size(), 1u) << c.what;
            std::vector<std::string> fds;
            for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(guardians[0]) + "/fd"))
                fds.push_back(e.path().filename().string() + " " + std::filesystem::read_symlink(e.path()).string());
            std::sort(fds.begin(), fds.end());
            ASSERT_EQ(fds.size(), 4u) << c.what;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(fds[size_t(i)], std::to_string(i) + " /dev/null");
            EXPECT_EQ(fds[3].find(" socket:"), 1u) << fds[3];
            if (c.signal) ::kill(program, c.signal);
        }
        ::close(go[1]); // the end of the program's wait when it was not killed
        int status = 0;
        ::waitpid(program, &status, 0);
        EXPECT_TRUE(started) << c.what << ": the program ended with status " << status;
        EXPECT_TRUE(waitUntil([&] { return stateOf(victim) != 'T'; }, std::chrono::milliseconds(2000)))
            << c.what << ": still stopped 2 s after the program's end";
        bool guardiansEnded = true;
        for (pid_t g : guardians) {
            guardiansEnded = waitUntil([&] { return ::waitpid(g, nullptr, WNOHANG) == g; }, std::chrono::milliseconds(2000)) && guardiansEnded;
            if (!guardiansEnded) {
                ::kill(g, SIGKILL);
                ::waitpid(g, nullptr, 0);
            }
        }
        EXPECT_TRUE(guardiansEnded) << c.what << ": the guardian outlived the program by 2 s";
        EXPECT_EQ(stateOf(forgotten), 'T') << c.what << ": a forgotten process was resumed";
        reap({victim, forgotten});
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

namespace {

// Reads n bytes from fd within limit; false when they did not come.
bool readWithin(int fd, void* out, size_t n, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    size_t got = 0;
    while (got < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return false;
        const ssize_t r = ::read(fd, static_cast<char*>(out) + got, n - got);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

} // namespace

// A guardian stopped by hand reads nothing: the program waits for it once,
// not once per record (thousands of stops would freeze it for as many
// seconds), and once it reads again, what is kept from then on is resumed
// after a kill -9 of the program as before.
TEST(StopGuardLinux, AStoppedGuardianCostsOneShortWaitAndIsToldAgainOnceItReads) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t busy = stoppedSleeper();
    const pid_t victim = stoppedSleeper();
    int report[2], go[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t program = ::fork();
    if (program == 0) {
        ::close(report[0]);
        ::close(go[1]);
        guard::installStopGuard();
        if (!guard::startStopGuardian()) ::_exit(51);
        char byte = 0;
        (void)!::write(report[1], "r", 1);
        if (::read(go[0], &byte, 1) != 1) ::_exit(52); // the guardian is stopped now
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 2000; ++i) {
            guard::guardStopped(busy);
            guard::unguardStopped(busy);
        }
        const int millis = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        (void)!::write(report[1], &millis, sizeof millis);
        if (::read(go[0], &byte, 1) != 1) ::_exit(53); // the guardian reads again
        guard::guardStopped(victim);
        (void)!::write(report[1], "k", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(go[0]);
    std::vector<pid_t> guardians;
    // What is still the test's when it ends early; a pid reaped is 0 or
    // gone from the list.
    struct Reap {
        pid_t& program;
        std::vector<pid_t>& guardians;
        std::vector<pid_t> stopped;
        ~Reap() {
            for (pid_t p : guardians) ::kill(p, SIGKILL);
            if (program > 0) {
                ::kill(program, SIGKILL);
                ::waitpid(program, nullptr, 0);
            }
            for (pid_t p : guardians) ::waitpid(p, nullptr, 0);
            reap(stopped);
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        }
    } reaper{program, guardians, {busy, victim}};
    char byte = 0;
    ASSERT_TRUE(readWithin(report[0], &byte, 1, std::chrono::seconds(5))) << "the program did not start its guardian";
    ASSERT_TRUE(waitUntil([&] { return !(guardians = childrenNamed("velloran-guard")).empty(); },
                          std::chrono::milliseconds(2000)));
    ASSERT_EQ(guardians.size(), 1u);
    ::kill(guardians[0], SIGSTOP);
    ASSERT_TRUE(waitUntil([&] { return stateOf(guardians[0]) == 'T'; }, std::chrono::milliseconds(2000)));
    (void)!::write(go[1], "g", 1);
    int millis = -1;
    ASSERT_TRUE(readWithin(report[0], &millis, sizeof millis, std::chrono::seconds(20)))
        << "4,000 records to a stopped guardian took more than 20 s";
    EXPECT_LT(millis, 5000) << "4,000 records to a stopped guardian";
    ::kill(guardians[0], SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // it reads what was queued
    (void)!::write(go[1], "g", 1);
    ASSERT_TRUE(readWithin(report[0], &byte, 1, std::chrono::seconds(5)));
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    program = 0;
    EXPECT_TRUE(waitUntil([&] { return stateOf(victim) != 'T'; }, std::chrono::milliseconds(2000)))
        << "what was kept after the guardian came back stayed stopped after a kill -9";
    if (waitUntil([&] { return ::waitpid(guardians[0], nullptr, WNOHANG) == guardians[0]; },
                  std::chrono::milliseconds(2000)))
        guardians.clear();
    else
        ADD_FAILURE() << "the guardian outlived the program by 2 s";
    ::close(report[0]);
    ::close(go[1]);
}
