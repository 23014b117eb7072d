// Runs a test program in a PID namespace of its own with its own /proc, so
// that killall and the look-ups of processes by name see only the processes
// the test started: another checkout's suite or a developer's own Velloran
// beside the run stays out of reach. Needs root (as CI runs); without it the
// program runs as it is, and VELLORAN_PID_NAMESPACE stays unset.
//
//   pid_namespace PROGRAM [ARGUMENTS...]
//
// The namespace's first process reaps every orphan (as init does), so that a
// detached program that ends is gone from /proc instead of staying a zombie,
// and ends with the program's status.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

[[noreturn]] void runProgram(char** argv) {
    ::execvp(argv[0], argv);
    std::fprintf(stderr, "pid_namespace: %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

// The namespace's init: starts the program, reaps whatever ends, and
// forwards the terminating signals CTest sends on a timeout.
pid_t program = 0;
void forward(int sig) {
    if (program > 0) ::kill(program, sig);
}

[[noreturn]] void init(char** argv) {
    // Should the runner be killed outright (a CTest timeout), the namespace
    // ends with it instead of running on unseen.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        std::perror("pid_namespace: mounting /proc");
        _exit(127);
    }
    program = ::fork();
    if (program < 0) _exit(127);
    if (program == 0) {
        ::setenv("VELLORAN_PID_NAMESPACE", "1", 1);
        runProgram(argv);
    }
    ::signal(SIGTERM, forward);
    ::signal(SIGINT, forward);
    ::signal(SIGHUP, forward);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended == program) _exit(statusOf(status)); // the kernel ends the rest
        if (ended < 0 && errno == ECHILD) _exit(127);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: pid_namespace PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    if (::geteuid() != 0 || ::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
        // Listing the tests needs no namespace; running them under CI does.
        const char* ci = std::getenv("CI");
        bool listing = false;
        for (int i = 2; i < argc; ++i) listing |= std::strcmp(argv[i], "--gtest_list_tests") == 0;
        if (ci && std::strcmp(ci, "true") == 0 && !listing) {
            std::fprintf(stderr, "pid_namespace: no PID namespace of its own (it needs root): under CI the test "
                                 "would reach other runs' processes by name\n");
            return 1;
        }
        runProgram(argv + 1);
    }
    const pid_t first = ::fork();
    if (first < 0) {
        std::perror("pid_namespace: fork");
        return 127;
    }
    if (first == 0) init(argv + 1);
    // CTest's signals reach this process: pass them on to the namespace.
    program = first;
    ::signal(SIGTERM, forward);
    ::signal(SIGINT, forward);
    ::signal(SIGHUP, forward);
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    // _exit: a leak check at the end (in the sanitizers' build) would start
    // its helper in the new namespace, where it cannot stop this process.
    _exit(statusOf(status));
}
