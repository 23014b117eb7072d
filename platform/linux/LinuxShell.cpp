#include "platform/linux/LinuxShell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/linux/HostToolPaths.h"
#include "platform/linux/Spawn.h"

extern char** environ;

namespace fw::linux_backend {

namespace {

// The environment of a child: ours, with the given variables set (the
// user's LC_ALL kept aside when LC_ALL is among them). Built before fork,
// since only async-signal-safe calls may follow it.
class ChildEnv {
public:
    // Exactly the given variables.
    explicit ChildEnv(const std::vector<std::string>* fixed) : strings_(*fixed) { finish(); }
    explicit ChildEnv(std::vector<std::string> overrides) : strings_(std::move(overrides)) {
        for (size_t i = 0, n = strings_.size(); i < n; ++i)
            if (strings_[i].rfind("LC_ALL=", 0) == 0) {
                const char* user = ::getenv("LC_ALL");
                strings_.push_back(std::string(kUserLocaleVariable) + "=" + (user ? user : ""));
            }
        for (char** e = environ; e && *e; ++e) {
            bool overridden = false;
            for (const auto& o : strings_)
                if (std::strncmp(*e, o.c_str(), o.find('=') + 1) == 0) overridden = true;
            if (!overridden) strings_.emplace_back(*e);
        }
        finish();
    }
    ChildEnv(const ChildEnv&) = delete; // the pointers point into strings_
    ChildEnv& operator=(const ChildEnv&) = delete;
    char** envp() { return ptrs_.data(); }

private:
    void finish() {
        for (auto& s : strings_) ptrs_.push_back(s.data());
        ptrs_.push_back(nullptr);
    }
    std::vector<std::string> strings_;
    std::vector<char*> ptrs_;
};

int exitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// In the child, between fork and exec: signals and the open-file limit as a
// fresh program expects them, no descriptor but 0, 1 and 2, then /bin/sh -c.
[[noreturn]] void execShell(const char* commandLine, char** envp) {
    resetSignalsForExec();
    restoreStartOpenFileLimit();
    ::close_range(3, ~0U, 0);
    const char* argv[] = {"sh", "-c", commandLine, nullptr};
    ::execve("/bin/sh", const_cast<char**>(argv), envp);
    _exit(127);
}

[[noreturn]] void sysFail(const char* what) { throw ShellNotAvailableException(std::string(what) + ": " + std::strerror(errno), errno); }

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what fd holds now. Sets eof at the end of the stream (or, on a
// pseudo-terminal, once every slave descriptor is closed).
std::string readAvailable(int fd, bool& eof) {
    std::string out;
    char buf[8192];
    while (fd >= 0 && !eof) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        eof = true; // 0, EIO (terminal hung up) or another error
    }
    return out;
}

class LinuxShellProcess : public ShellProcess {
public:
    LinuxShellProcess(pid_t pid, int outFd, int inFd, bool tty, std::string partsDir)
        : pid_(pid), outFd_(outFd), inFd_(inFd), tty_(tty), partsDir_(std::move(partsDir)),
          endFd_(int(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~LinuxShellProcess() override { close(); }

    std::string read() override { return readAvailable(outFd_, eof_); }

    bool running() override {
        if (ended_) return false;
        // Noticed without reaping: the pid (and so the process group's id)
        // stays ours until close(), which may still signal the group.
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        const int r = ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid_) {
            ended_ = true;
            exitCode_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
        } else if (r < 0 && errno == ECHILD) {
            ended_ = true; // reaped behind our back (SIGCHLD ignored): the status is lost
            exitCode_ = 0;
        }
        return !ended_;
    }

    int exitCode() override { return running() ? -1 : exitCode_; }

    void write(const std::string& bytes, bool secret) override {
        if (inFd_ < 0) return;
        // A typed line is a command: map the tool paths. A secret goes as it
        // is, whatever the terminal's modes say (a prompt that reads key by
        // key looks like a shell editing its own line).
        const std::string mapped = secret ? std::string() : mapHostToolPaths(bytes, partsDir_);
        const std::string& text = secret ? bytes : mapped;
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = tty_ ? ::write(inFd_, text.data() + done, text.size() - done)
                                   : ::send(inFd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += size_t(n);
            } else if (n < 0 && errno == EINTR) {
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!running()) return;
                pollfd p{inFd_, POLLOUT, 0};
                ::poll(&p, 1, 50);
            } else {
                return; // the command has gone: nothing reads its input any more
            }
        }
    }

    bool echoOff() override {
        if (!tty_ || outFd_ < 0) return false;
        termios t;
        // On Linux the master answers the terminal settings of the slave side.
        if (::tcgetattr(outFd_, &t) != 0) return false;
        return (t.c_lflag & ECHO) == 0;
    }

    int pid() override { return pid_; }
    // Once the output has ended (a descriptor at its end is always readable),
    // the process's own descriptor, readable when it ends: a waiting loop
    // wakes at the end instead of sleeping to its next turn.
    int outputFd() override { return eof_ ? endFd_ : outFd_; }

    void close() override {
        if (pid_ <= 0) return;
        if (!running()) {
            // Whatever it left running in its group goes with it.
            ::kill(-pid_, SIGKILL);
        } else {
            ::kill(-pid_, SIGHUP);
            ::kill(-pid_, SIGTERM);
            ::kill(-pid_, SIGCONT); // a stopped process must run to see them
            for (int i = 0; i < 40 && running(); ++i) ::usleep(5000);
            ::kill(-pid_, SIGKILL);
        }
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        if (!ended_) {
            ended_ = true;
            exitCode_ = exitStatus(status);
        }
        pid_ = 0;
        if (inFd_ >= 0 && inFd_ != outFd_) ::close(inFd_);
        if (outFd_ >= 0) ::close(outFd_);
        if (endFd_ >= 0) ::close(endFd_);
        inFd_ = outFd_ = endFd_ = -1;
    }

private:
    pid_t pid_;
    int outFd_;
    int inFd_;
    bool tty_;
    std::string partsDir_;
    int endFd_; // pidfd; -1 where the kernel has none
    bool eof_ = false;
    bool ended_ = false;
    int exitCode_ = -1;
};

} // namespace

LinuxShell::LinuxShell(std::string partsDir) : partsDir_(std::move(partsDir)) {}

// The stops and resumes the product sends by the hundred (the engine's
// breath signals every application) go with kill(2) here, with the exit
// status and the error text the tool would give, instead of a shell and a
// kill process each. The permission check is the same: the tool would run as
// this process's user in its session. A pid that is not positive (a group, or
// every process) is not one process: its line goes to the real shell.
ShellRunResult LinuxShell::signal(const SignalRequest& request) {
    if (request.pid <= 0) return run(request.commandLine());
    ShellRunResult r;
    if (::kill(pid_t(request.pid), request.signal) == 0) return r;
    const char* why = ::strerrordesc_np(errno);
    const std::string text = why ? why : "Unknown error";
    r.exitCode = 1;
    // dash ends its builtin's message with an empty line.
    r.output = request.builtin ? "sh: 1: kill: " + text + "\n\n"
                               : "/bin/kill: (" + std::to_string(request.pid) + "): " + text + "\n";
    return r;
}

ShellRunResult LinuxShell::run(const std::string& commandLine) {
    const std::string line = mapHostToolPaths(commandLine, partsDir_);
    ChildEnv env({"LC_ALL=C"});
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) sysFail("pipe");
    const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (devnull >= 0) ::dup2(devnull, 0);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        execShell(line.c_str(), env.envp());
    }
    const int forkErrno = errno;
    ::close(fds[1]);
    if (devnull >= 0) ::close(devnull);
    if (pid < 0) {
        ::close(fds[0]);
        errno = forkErrno;
        sysFail("fork");
    }
    setNonBlocking(fds[0]);
    ShellRunResult r;
    bool eof = false;
    int status = 0;
    for (;;) {
        r.output += readAvailable(fds[0], eof);
        if (eof) {
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            break;
        }
        // A command that leaves a background child holding the output open
        // ends when the shell itself ends.
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            r.output += readAvailable(fds[0], eof);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        ::poll(&p, 1, 50);
    }
    ::close(fds[0]);
    r.exitCode = exitStatus(status);
    return r;
}

std::unique_ptr<ShellProcess> LinuxShell::start(const std::string& commandLine, bool interactive,
                                                const std::vector<std::string>* environment) {
    const std::string line = mapHostToolPaths(commandLine, partsDir_);
    if (!interactive) {
        ChildEnv env = environment ? ChildEnv(environment) : ChildEnv({"LC_ALL=C"});
        int out[2], in[2];
        if (::pipe2(out, O_CLOEXEC) != 0) sysFail("pipe");
        // The input is a socket so that writing to a command that has gone
        // fails with EPIPE instead of raising SIGPIPE in the program.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
            const int e = errno;
            ::close(out[0]);
            ::close(out[1]);
            errno = e;
            sysFail("socketpair");
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::dup2(in[1], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            execShell(line.c_str(), env.envp());
        }
        const int forkErrno = errno;
        ::close(out[1]);
        ::close(in[1]);
        if (pid < 0) {
            ::close(out[0]);
            ::close(in[0]);
            errno = forkErrno;
            sysFail("fork");
        }
        ::setpgid(pid, pid); // also here, so that close() can never miss the group
        setNonBlocking(out[0]);
        setNonBlocking(in[0]);
        return std::make_unique<LinuxShellProcess>(pid, out[0], in[0], false, partsDir_);
    }

    ChildEnv env = environment ? ChildEnv(environment) : ChildEnv({"LC_ALL=C", "SUDO_PROMPT=Password:"});
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) sysFail("posix_openpt");
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        const int e = errno;
        ::close(master);
        errno = e;
        sysFail("pseudo-terminal");
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const int e = errno;
        ::close(master);
        errno = e;
        sysFail("pseudo-terminal slave");
    }
    winsize ws{};
    ws.ws_row = 50;
    ws.ws_col = kTerminalColumns;
    ::ioctl(slave, TIOCSWINSZ, &ws);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        execShell(line.c_str(), env.envp());
    }
    const int forkErrno = errno;
    ::close(slave);
    if (pid < 0) {
        ::close(master);
        errno = forkErrno;
        sysFail("fork");
    }
    setNonBlocking(master);
    return std::make_unique<LinuxShellProcess>(pid, master, master, true, partsDir_);
}

} // namespace fw::linux_backend
