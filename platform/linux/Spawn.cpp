#include "platform/linux/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
[[noreturn]] void report(int fd, int err) {
    while (::write(fd, &err, sizeof err) < 0 && errno == EINTR) {}
    ::_exit(127);
}
} // namespace

int launchDetached(const std::vector<std::string>& argv) {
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
        if (grandchild > 0) ::_exit(0);
        resetSignalsForExec();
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
    int err = 0;
    ssize_t n;
    do n = ::read(pipeFds[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    return n == ssize_t(sizeof err) ? err : 0;
}

} // namespace fw::linux_backend
