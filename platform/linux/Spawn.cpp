#include "platform/linux/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace fw::linux_backend {

void resetSignalsForExec() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
}

namespace {
rlimit startOpenFileLimit{};
bool startOpenFileLimitKept = false;
} // namespace

void keepStartOpenFileLimit() {
    if (startOpenFileLimitKept) return;
    startOpenFileLimitKept = ::getrlimit(RLIMIT_NOFILE, &startOpenFileLimit) == 0;
}

void restoreStartOpenFileLimit() {
    if (!startOpenFileLimitKept) return;
    rlimit now{};
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return;
    now.rlim_cur = std::min(startOpenFileLimit.rlim_cur, now.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &now);
}

void restoreUserLocale() {
    const char* kept = ::getenv(kUserLocaleVariable);
    if (!kept) return;
    if (*kept) ::setenv("LC_ALL", kept, 1);
    else ::unsetenv("LC_ALL");
    ::unsetenv(kUserLocaleVariable);
}

namespace {
// What the children tell through the report pipe: a failed start (its errno)
// or the program's exit status within the watch.
struct Report {
    int kind; // kFailed or kEnded
    int value;
};
constexpr int kFailed = 0;
constexpr int kEnded = 1;
constexpr int kStarted = 2; // the program's pid, sent before its exec

void send(int fd, Report r) {
    while (::write(fd, &r, sizeof r) < 0 && errno == EINTR) {}
}

[[noreturn]] void report(int fd, int err) {
    send(fd, {kFailed, err});
    ::_exit(127);
}

// The priority this program started with. It may lower its own priority
// later (it lowers every application but the front one); a program it starts
// is a new application and begins where a start from the desktop would.
int startPriority() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}
const int kStartPriority = startPriority();

int64_t monotonicMillis() {
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// In the intermediate child (async-signal-safe calls only): waits up to
// watchMillis for the program and reports its exit status when it ended.
void watch(pid_t program, int watchMillis, int fd) {
    const int64_t end = monotonicMillis() + watchMillis;
    for (;;) {
        int status = 0;
        const pid_t w = ::waitpid(program, &status, WNOHANG);
        if (w == program) {
            send(fd, {kEnded, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)});
            return;
        }
        if ((w < 0 && errno != EINTR) || monotonicMillis() >= end) return;
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}
} // namespace

namespace {
int launch(const std::vector<std::string>& argv, int watchMillis, int* status, pid_t* startedPid);
} // namespace

int launchDetached(const std::vector<std::string>& argv) { return launch(argv, 0, nullptr, nullptr); }

int launchDetachedWatched(const std::vector<std::string>& argv, int watchMillis, int* status) {
    return launch(argv, watchMillis, status, nullptr);
}

int launchDetached(const std::vector<std::string>& argv, pid_t* pid, int* pidfd) {
    pid_t started = 0;
    const int err = launch(argv, 0, nullptr, &started);
    if (err) return err;
    if (pid) *pid = started;
    if (pidfd) {
        // Opened once the exec has succeeded; the program is no child of
        // ours, so until it is reaped by its new parent its pid is its own.
        *pidfd = -1;
#ifdef SYS_pidfd_open
        *pidfd = int(::syscall(SYS_pidfd_open, started, 0));
#endif
    }
    return 0;
}

namespace {
int launch(const std::vector<std::string>& argv, int watchMillis, int* status, pid_t* startedPid) {
    if (argv.empty() || argv[0].empty()) return ENOENT;
    // The program starts in "/": a path relative to our folder would miss it there.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(argv[0], ec);
    if (ec) return ec.value();
    const std::string program = absolute.string();
    // Everything the children need is made before fork.
    std::vector<char*> args{const_cast<char*>(program.c_str())};
    for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<char*>(argv[i].c_str()));
    args.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return err;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) report(pipeFds[1], errno);
        if (grandchild > 0) {
            send(pipeFds[1], {kStarted, int(grandchild)});
            // The program is reparented away once this child ends.
            if (watchMillis > 0) watch(grandchild, watchMillis, pipeFds[1]);
            ::_exit(0);
        }
        resetSignalsForExec();
        restoreStartOpenFileLimit();
        // Raising it back needs the right to; without it the program keeps ours.
        ::setpriority(PRIO_PROCESS, 0, kStartPriority);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // Every other descriptor goes at the exec, the report pipe with them
        // (one by one where the kernel predates close_range's flag).
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < 4096; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        if (::chdir("/") != 0) report(pipeFds[1], errno);
        ::execve(args[0], args.data(), environ);
        report(pipeFds[1], errno);
    }
    ::close(pipeFds[1]);
    // The pipe ends once the program has started and the watch is over.
    int err = 0;
    int exitStatus = -1;
    pid_t started = 0;
    Report r;
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], &r, sizeof r);
        if (n < 0 && errno == EINTR) continue;
        if (n != ssize_t(sizeof r)) break;
        if (r.kind == kFailed) err = r.value;
        else if (r.kind == kStarted) started = r.value;
        else exitStatus = r.value;
    }
    ::close(pipeFds[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    if (err == 0 && status) *status = exitStatus;
    if (err == 0 && startedPid) *startedPid = started;
    return err;
}
} // namespace

bool showURLWithXdgOpen(const std::string& url) {
    int status = -1;
    if (launchDetachedWatched({"/usr/bin/xdg-open", url}, kShowURLWatchMillis, &status) != 0) return false;
    return status <= 0;
}

} // namespace fw::linux_backend
