// The CPU the program spends per second while its waiting loops wait, beside
// the ThreadedShell figure of bench_threaded_shell:
// - an HTTPS request to a local server that never answers, ended by its
//   one-second time-out (HTTPSocket's loop, waiting on the transfer's
//   descriptor and timer);
// - the privileged runner's loop shape: an interactive shell read and a
//   WaitPacer pass on its output descriptor, until "sleep 1" ends (the su
//   and sudo dialogue itself is left out: it needs an account and a password).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/HTTPSocket.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/WaitPacer.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxHttp.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PollEventLoop.h"

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u); // this program only, not the commands it waits for
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct LinuxServices {
    fw::Services previous;
    LinuxServices() {
        fw::Services s;
        s.loop = std::make_shared<fw::linux_backend::PollEventLoop>();
        s.system = std::make_shared<fw::linux_backend::LinuxSystem>();
        s.shell = std::make_shared<fw::linux_backend::LinuxShell>(VELLORAN_PARTS_DIR);
        s.http = std::make_shared<fw::linux_backend::LinuxHttp>();
        s.desktop = std::make_shared<fw::linux_backend::LinuxDesktop>(":4999"); // no display needed
        previous = fw::installServices(s);
    }
    ~LinuxServices() { fw::installServices(previous); }
};

// Measures body's CPU per second of its wall time.
template <typename F>
void cpuPerWaitingSecond(benchmark::State& state, F body) {
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        body();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuSeconds() - cpu0;
    }
    state.counters["cpu_ms_per_second_waited"] = wall > 0 ? 1e3 * cpu / wall : 0;
    state.counters["cpu_percent_of_a_core"] = wall > 0 ? 100.0 * cpu / wall : 0;
}

void BM_HttpWaitsOneSecond(benchmark::State& state) {
    LinuxServices services;
    // A listener that takes connections (the kernel does) and never answers.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(server, 16) != 0 ||
        ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return state.SkipWithError("no local listener");
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    bool timedOut = true;
    cpuPerWaitingSecond(state, [&] {
        fw::HTTPSocket socket;
        socket.Get(url, 1);
        timedOut = timedOut && socket.failure() == fw::HttpFailure::TimedOut;
    });
    ::close(server);
    if (!timedOut) state.SkipWithError("the request did not end by its time-out");
}
BENCHMARK(BM_HttpWaitsOneSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RunnerLoopWaitsOneSecond(benchmark::State& state) {
    LinuxServices services;
    cpuPerWaitingSecond(state, [] {
        fw::Shell sh;
        sh.setMode(fw::Shell::ModeInteractive);
        sh.Execute("sleep 1");
        fw::WaitPacer pacer;
        std::string output;
        while (sh.IsRunning()) {
            output += sh.ReadAll();
            pacer.pass(sh.OutputFd(), fw::WaitPacer::kUntilPumpMicros);
        }
        sh.Close();
    });
}
BENCHMARK(BM_RunnerLoopWaitsOneSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
