#include "platform/linux/StopGuard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace fw::linux_backend {

namespace {

// A fixed table: a handler may run on any thread while the main thread
// changes it. A slot is written start first, pid last, and cleared by its
// pid; a handler that reads a slot in the middle of a change finds a start
// that does not match and skips it (that pid was being forgotten).
constexpr size_t kSlots = 8192;
struct Slot {
    std::atomic<int32_t> pid{0};
    std::atomic<uint64_t> start{0};
};
Slot slots[kSlots];
// How many of them are used; fewer only in tests.
std::atomic<size_t> capacity{kSlots};
static_assert(std::atomic<int32_t>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

// Field 22 of /proc/<pid>/stat, counted after the ')' that ends the name.
uint64_t parseStartTime(const char* text, ssize_t n) {
    ssize_t close = -1;
    for (ssize_t i = 0; i < n; ++i)
        if (text[i] == ')') close = i;
    if (close < 0) return 0;
    int field = 2; // the name's field
    ssize_t i = close + 1;
    while (i < n && field < 22) {
        if (text[i] == ' ') ++field;
        ++i;
    }
    uint64_t v = 0;
    bool digits = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + uint64_t(text[i] - '0');
        digits = true;
    }
    return digits ? v : 0;
}

// "/proc/<pid>/stat" without snprintf.
void statPath(pid_t pid, char* out) {
    const char prefix[] = "/proc/";
    std::memcpy(out, prefix, sizeof prefix - 1);
    char digits[16];
    int n = 0;
    unsigned v = unsigned(pid);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 15);
    size_t at = sizeof prefix - 1;
    while (n) out[at++] = digits[--n];
    std::memcpy(out + at, "/stat", 6);
}

// SIGCONT to the process pid, if it is still the one that started at start.
// Through a pidfd where the kernel has one, so the check and the signal reach
// the same process.
void resumeIfSame(pid_t pid, uint64_t start) {
    int pidfd = -1;
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
    if (processStartTime(pid) != start || start == 0) {
        if (pidfd >= 0) ::close(pidfd);
        return;
    }
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    if (pidfd >= 0) {
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGCONT, nullptr, 0);
        ::close(pidfd);
        return;
    }
#endif
    ::kill(pid, SIGCONT);
}

// The guardian: a child that keeps a copy of the table and resumes what it
// holds when this process ends in any way, kill -9 included (it reads the end
// of its socket then). Each change is one fixed record, sent whole.
enum class Change : uint32_t { Keep = 1, Forget = 2, ForgetAll = 3 };
struct Record {
    Change change;
    int32_t pid;
    uint64_t start;
};
static_assert(sizeof(Record) <= PIPE_BUF);
std::atomic<int> guardianSocket{-1};

// Set when a record found no room for a whole wait: the guardian does not
// read (stopped by hand). The records after it are tried once, not waited
// for, until one goes through again.
std::atomic<bool> guardianStalled{false};

// Async-signal-safe. A guardian that does not read for a while costs one
// short wait, never a hang nor a wait per record: the record is then dropped.
void tellGuardian(Change change, pid_t pid = 0, uint64_t start = 0) {
    const int fd = guardianSocket.load(std::memory_order_acquire);
    if (fd < 0) return;
    const Record r{change, int32_t(pid), start};
    const int waits = guardianStalled.load(std::memory_order_relaxed) ? 0 : 20;
    for (int waited = 0;;) {
        const ssize_t n = ::send(fd, &r, sizeof r, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == ssize_t(sizeof r)) {
            guardianStalled.store(false, std::memory_order_relaxed);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return; // the guardian is gone
        if (waited++ == waits) break;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
    }
    guardianStalled.store(true, std::memory_order_relaxed);
}

// The thread that installed the guard: the main thread, the only one that
// stops processes. A signal is handled there, so no stop can follow the scan.
std::atomic<pid_t> handlingThread{0};

void resumeThenEnd(int sig);

// The signals that end the program, each with what it does. A signal ignored
// when the program started (nohup) stays ignored.
struct Handled {
    int signal;
    void (*action)(int);
};
// The hand-over's action is for a sender other than the owner (onHandOver).
const Handled kHandled[] = {
    {SIGTERM, resumeThenEnd}, {SIGHUP, resumeThenEnd}, {SIGINT, resumeThenEnd}, {kHandOverSignal, resumeThenEnd}};

void onSignal(int sig) {
    const int saved = errno;
    // Delivered to another thread (Qt's, a library's): the main thread gets it
    // and handles it there. Only when that thread has gone is it handled here.
    const pid_t main = handlingThread.load(std::memory_order_relaxed);
    if (main > 0 && pid_t(::syscall(SYS_gettid)) != main &&
        ::syscall(SYS_tgkill, ::getpid(), main, sig) == 0) {
        errno = saved;
        return;
    }
    for (const Handled& h : kHandled)
        if (h.signal == sig) h.action(sig);
    errno = saved;
}

void resumeThenEnd(int sig) {
    resumeGuardedStopped();
    // Then the end the signal always meant.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

std::atomic<pid_t> handOverOwner{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

void onHandOver(int sig, siginfo_t* info, void*) {
    const pid_t owner = handOverOwner.load(std::memory_order_acquire);
    if (owner > 0 && info && info->si_code == SI_USER && info->si_pid == owner) {
        // The owner keeps them now: forgotten, not resumed, and no exit
        // hook runs that would resume them.
        for (auto& s : slots) s.pid.store(0, std::memory_order_release);
        tellGuardian(Change::ForgetAll);
        ::_exit(0);
    }
    onSignal(sig);
}

std::terminate_handler previousTerminate = nullptr;

void onTerminate() {
    resumeGuardedStopped();
    if (previousTerminate) previousTerminate();
    std::abort();
}

void onExit() { resumeGuardedStopped(); }

std::atomic<bool> installed{false};
std::atomic<bool> exitHookSet{false};

// The guardian's life: the table it is sent, then the resume at the end.
[[noreturn]] void runGuardian(int fd) {
    for (const Handled& h : kHandled) ::signal(h.signal, SIG_DFL);
    // Control-C and a closed terminal reach the whole group: this process
    // waits for the end of the one it guards instead.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGTERM, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_NAME, "velloran-guard", 0, 0, 0);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Nothing but its socket: not the terminal, nor anything opened before.
    const int null = ::open("/dev/null", O_RDWR);
    for (int std = 0; std < 3; ++std)
        if (null >= 0 && null != std) ::dup2(null, std);
    if (null > 2) ::close(null);
#ifdef SYS_close_range
    if (fd > 3) ::syscall(SYS_close_range, 3u, unsigned(fd - 1), 0u);
    if (::syscall(SYS_close_range, unsigned(fd + 1), ~0u, 0u) != 0)
#endif
        for (int other = 3; other < 65536; ++other)
            if (other != fd) ::close(other);
    guardianSocket.store(-1, std::memory_order_release);
    Record r;
    for (;;) {
        const ssize_t n = ::recv(fd, &r, sizeof r, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the guarded process has ended
        if (n != ssize_t(sizeof r)) continue;
        if (r.change == Change::ForgetAll) {
            for (auto& s : slots) s.pid.store(0, std::memory_order_relaxed);
        } else if (r.change == Change::Forget) {
            for (auto& s : slots)
                if (s.pid.load(std::memory_order_relaxed) == r.pid) s.pid.store(0, std::memory_order_relaxed);
        } else if (r.change == Change::Keep && r.pid > 0) {
            Slot* place = nullptr;
            for (auto& s : slots) {
                const int32_t p = s.pid.load(std::memory_order_relaxed);
                if (p == r.pid) {
                    place = &s;
                    break;
                }
                if (p == 0 && !place) place = &s;
            }
            if (place) {
                place->start.store(r.start, std::memory_order_relaxed);
                place->pid.store(r.pid, std::memory_order_relaxed);
            }
        }
    }
    resumeGuardedStopped();
    ::_exit(0);
}

std::atomic<bool> guardianStarted{false};

} // namespace

bool startStopGuardian() {
    if (guardianStarted.exchange(true)) return guardianSocket.load() >= 0;
    int pair[2];
    // Close-on-exec on this side: nothing this process starts holds the
    // socket open past its end.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    // Forked twice: the guardian is nobody's child here, so no zombie is
    // left and no wait in this process reaps it.
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    if (middle == 0) {
        ::close(pair[0]);
        const pid_t guardian = ::fork();
        if (guardian == 0) runGuardian(pair[1]);
        ::_exit(guardian > 0 ? 0 : 1);
    }
    ::close(pair[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::close(pair[0]);
        return false;
    }
    guardianSocket.store(pair[0], std::memory_order_release);
    // What was kept before the guardian came.
    for (auto& s : slots)
        if (const int32_t p = s.pid.load(std::memory_order_acquire))
            tellGuardian(Change::Keep, p, s.start.load(std::memory_order_acquire));
    return true;
}

uint64_t processStartTime(pid_t pid) {
    if (pid <= 0) return 0;
    char path[48];
    statPath(pid, path);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[1024];
    ssize_t n;
    do {
        n = ::read(fd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0 ? parseStartTime(buf, n) : 0;
}

GuardOutcome tryGuardStopped(pid_t pid) {
    const uint64_t start = processStartTime(pid);
    if (start == 0) return GuardOutcome::Gone;
    // Registered at the first stop, after the libraries' own exit clean-up:
    // an exit() from inside one (Qt's on a broken X connection) runs it first.
    if (!exitHookSet.exchange(true)) std::atexit(onExit);
    const size_t used = capacity.load(std::memory_order_relaxed);
    Slot* free = nullptr;
    for (size_t i = 0; i < used; ++i) {
        Slot& s = slots[i];
        const int32_t p = s.pid.load(std::memory_order_acquire);
        if (p == pid) {
            s.start.store(start, std::memory_order_release);
            tellGuardian(Change::Keep, pid, start);
            return GuardOutcome::Guarded;
        }
        if (p == 0 && !free) free = &s;
    }
    if (!free) {
        // Processes stopped and then killed keep their slots until now: a
        // slot whose process no longer is the one kept is free again.
        for (size_t i = 0; i < used; ++i) {
            Slot& s = slots[i];
            const int32_t p = s.pid.load(std::memory_order_acquire);
            if (p > 0 && processStartTime(p) != s.start.load(std::memory_order_acquire)) {
                s.pid.store(0, std::memory_order_release);
                tellGuardian(Change::Forget, p);
                if (!free) free = &s;
            }
        }
    }
    if (!free) return GuardOutcome::NoRoom;
    free->start.store(start, std::memory_order_release);
    free->pid.store(pid, std::memory_order_release);
    tellGuardian(Change::Keep, pid, start);
    return GuardOutcome::Guarded;
}

bool guardStopped(pid_t pid) { return tryGuardStopped(pid) == GuardOutcome::Guarded; }

void setStopGuardCapacityForTesting(size_t slotsUsed) {
    capacity.store(slotsUsed < kSlots ? slotsUsed : kSlots, std::memory_order_relaxed);
}

void unguardStopped(pid_t pid) {
    for (auto& s : slots)
        if (s.pid.load(std::memory_order_acquire) == pid) s.pid.store(0, std::memory_order_release);
    tellGuardian(Change::Forget, pid);
}

std::vector<pid_t> guardedStopped() {
    std::vector<pid_t> out;
    for (auto& s : slots)
        if (const int32_t p = s.pid.load(std::memory_order_acquire)) out.push_back(p);
    return out;
}

void resumeGuardedStopped() {
    for (auto& s : slots) {
        const int32_t pid = s.pid.exchange(0, std::memory_order_acq_rel);
        if (pid > 0) resumeIfSame(pid, s.start.load(std::memory_order_acquire));
    }
    // Resumed already: the guardian has nothing left to do for them.
    tellGuardian(Change::ForgetAll);
}

void setHandOverOwner(pid_t owner) { handOverOwner.store(owner > 0 ? owner : 0, std::memory_order_release); }

void takeHandOverOwnerFromEnvironment() {
    const char* text = ::getenv(kHandOverOwnerVariable);
    if (!text) return;
    pid_t owner = 0;
    bool valid = *text != '\0' && *text != '0' && std::strlen(text) <= 9;
    for (const char* c = text; valid && *c; ++c) {
        if (*c < '0' || *c > '9') valid = false;
        else owner = owner * 10 + (*c - '0');
    }
    ::unsetenv(kHandOverOwnerVariable);
    if (valid) setHandOverOwner(owner);
}

void installStopGuard() {
    if (installed.exchange(true)) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    // A thread that only passes the signal on goes on with its system call.
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (const Handled& h : kHandled) sigaddset(&sa.sa_mask, h.signal);
    handlingThread.store(pid_t(::syscall(SYS_gettid)), std::memory_order_relaxed);
    // The hand-over needs its sender, which a signal passed on to the main
    // thread no longer names: it is judged in whichever thread gets it.
    struct sigaction handOver = sa;
    handOver.sa_handler = nullptr;
    handOver.sa_sigaction = onHandOver;
    handOver.sa_flags = SA_SIGINFO | SA_RESTART;
    for (const Handled& h : kHandled) {
        struct sigaction old;
        // A signal ignored when the program started (nohup) stays ignored.
        if (::sigaction(h.signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(h.signal, h.signal == kHandOverSignal ? &handOver : &sa, nullptr);
    }
    previousTerminate = std::set_terminate(onTerminate);
}

} // namespace fw::linux_backend
