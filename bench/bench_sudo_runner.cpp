// The privileged runner against the su and sudo it drives: the wall time of a
// bare su + sudo renice dialogue of a test administrator (a pseudo-terminal,
// each prompt answered as soon as it shows with the echo off), and of
// Authorize::DoSudo running the same renice, in one run, with their ratio.
// Needs root to make the accounts; the dialogues run as an unprivileged user
// (su asks root no password). The runner's renice also reaches every thread
// (the Linux mapping adds a second renice over the thread ids), the bare one
// the process only.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "authorize/Authorize.h"
#include "platform/Services.h"
#include "platform/linux/LinuxServices.h"
#include "platform/sim/SimUi.h"
#include "tests/helpers/accounts.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string gAdmin, gPassword, gTarget;
// Wall seconds of each dialogue.
std::vector<double> gBare, gRunner;

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One su + sudo renice dialogue on a pseudo-terminal of its own.
bool bareDialogue() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0)
        return false;
    const std::string script = "/usr/bin/sudo -S -k /usr/bin/renice 0 " + gTarget;
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int slave = ::open(name, O_RDWR);
        ::ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
        ::close_range(3, ~0U, 0);
        const char* envp[] = {"TERM=dumb", "PATH=/usr/bin:/bin", "LC_ALL=C", "SUDO_PROMPT=Password:", nullptr};
        ::execle("/usr/bin/su", "su", "-s", "/bin/sh", "-c", script.c_str(), gAdmin.c_str(), nullptr, envp);
        ::_exit(127);
    }
    std::string seen;
    bool done = false;
    for (;;) {
        termios t{};
        const bool prompt = seen.find("Password:") != std::string::npos;
        const bool echoOff = ::tcgetattr(master, &t) == 0 && !(t.c_lflag & ECHO);
        if (prompt && echoOff) {
            const std::string line = gPassword + "\n";
            if (::write(master, line.data(), line.size()) < 0) break;
            seen.erase(0, seen.find("Password:") + 9);
            continue;
        }
        // A prompt shown before the echo goes off waits for no output.
        pollfd p{master, POLLIN, 0};
        ::poll(&p, 1, prompt ? 1 : 10000);
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) {
            seen.append(buf, size_t(n));
            done = done || seen.find("new priority") != std::string::npos;
        } else if (!(n < 0 && (errno == EAGAIN || errno == EINTR))) {
            break;
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    return done || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each iteration runs both, in turn, so that both meet the same load.
void BM_BareThenDoSudoRenice(benchmark::State& state) {
    auto a = Authorize::Instance();
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!bareDialogue()) state.SkipWithError("the bare dialogue failed");
        gBare.push_back(seconds(t0));
        t0 = Clock::now();
        if (!a->DoSudo("/usr/bin/renice 0 " + gTarget, 6)) state.SkipWithError("DoSudo failed");
        gRunner.push_back(seconds(t0));
    }
    state.counters["bare_ms"] = median(gBare) * 1000;
    state.counters["DoSudo_ms"] = median(gRunner) * 1000;
}

// The unprivileged side: both dialogues, in turn.
int appSide(int argc, char** argv) {
    std::getline(std::cin, gAdmin);
    std::getline(std::cin, gPassword);
    const pid_t target = ::fork();
    if (target == 0) {
        ::pause();
        ::_exit(0);
    }
    gTarget = std::to_string(target);
    fw::Services s = fw::linux_backend::makeLinuxServices();
    auto ui = std::make_shared<fw::sim::SimUi>();
    s.ui = ui;
    auto previous = fw::installServices(s);
    int rc = 0;
    {
        auto a = Authorize::Instance();
        if (!a->DoLogin(gAdmin, gPassword, false)) {
            std::cerr << "the test administrator was not accepted\n";
            rc = 1;
        } else {
            benchmark::RegisterBenchmark("BareThenDoSudoRenice", BM_BareThenDoSudoRenice)
                ->Iterations(15)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            const double bare = median(gBare), runner = median(gRunner);
            std::printf("median bare su+sudo renice: %.1f ms\nmedian DoSudo renice: %.1f ms\nratio: %.2f (goal: at most 1.3)\n",
                        bare * 1000, runner * 1000, bare > 0 ? runner / bare : 0.0);
        }
        a->DeAuthorize();
        a->Close();
    }
    ui->discardWindows();
    fw::installServices(previous);
    ::kill(target, SIGKILL);
    ::waitpid(target, nullptr, 0);
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("VELLORAN_BENCH_APP_SIDE")) return appSide(argc, argv);
    if (::geteuid() != 0) {
        std::printf("bench_sudo_runner makes test accounts: run it as root\n");
        return 0;
    }
    testhelp::Accounts accounts;
    if (!accounts.make()) {
        std::printf("could not make the test accounts\n");
        return 1;
    }
    const passwd* app = ::getpwnam(accounts.app.c_str());
    if (!app) return 1;
    int in[2];
    if (::pipe(in) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::close(in[1]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(app->pw_gid) != 0 || ::setuid(app->pw_uid) != 0) ::_exit(90);
        if (::chdir(app->pw_dir) != 0) ::_exit(91);
        const std::string home = std::string("HOME=") + app->pw_dir;
        ::setenv("VELLORAN_BENCH_APP_SIDE", "1", 1);
        ::setenv("HOME", app->pw_dir, 1);
        ::execv("/proc/self/exe", argv);
        ::_exit(92);
    }
    ::close(in[0]);
    const std::string settings = accounts.admin + "\n" + accounts.adminPassword + "\n";
    if (::write(in[1], settings.data(), settings.size()) < 0) return 1;
    ::close(in[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
