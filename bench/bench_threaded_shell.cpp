// The shell runner's cost while it waits: the CPU the program itself spends
// while ThreadedShell waits one second for "sleep 1" (goal: under 5 % of a
// core; a loop that polls without yielding spins a whole core), and the
// longest time between two event pumps during that wait (events must run at
// least every 100 ms), beside the time from the call (which starts the
// command) to the first pump.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/App.h"
#include "app/ThreadedShell.h"
#include "platform/Services.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PollEventLoop.h"

namespace {

// The real loop, noting when events are pumped.
class PumpTimingLoop : public fw::linux_backend::PollEventLoop {
public:
    void pumpEvents() override {
        const int64_t now = nowMicros();
        if (pumps == 0) firstPump = now - start;
        else longestGap = std::max(longestGap, now - last);
        last = now;
        ++pumps;
        PollEventLoop::pumpEvents();
    }
    void startWaiting() {
        start = last = nowMicros();
        longestGap = firstPump = 0;
        pumps = 0;
    }
    void endWaiting() { lastToEnd = nowMicros() - last; }
    int64_t start = 0, last = 0;
    int64_t longestGap = 0; // between two pumps
    int64_t firstPump = 0;  // from the call (the command's start included) to the first pump
    int64_t lastToEnd = 0;  // from the last pump to the return
    int64_t pumps = 0;
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u); // this program only, not the command it waits for
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_ThreadedShellWaitsOneSecond(benchmark::State& state) {
    auto loop = std::make_shared<PumpTimingLoop>();
    fw::Services s;
    s.loop = loop;
    s.system = std::make_shared<fw::linux_backend::LinuxSystem>();
    s.shell = std::make_shared<fw::linux_backend::LinuxShell>(VELLORAN_PARTS_DIR);
    s.desktop = std::make_shared<fw::linux_backend::LinuxDesktop>(":4999"); // no display: keyboard reads up
    fw::Services previous = fw::installServices(s);
    {
        App app; // the runner lets events run through the application object
        double cpu = 0, wall = 0;
        int64_t longestGap = 0, firstPump = 0, lastToEnd = 0, pumps = 0;
        for (auto _ : state) {
            ThreadedShell shell;
            loop->startWaiting();
            const double cpu0 = cpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            shell.execute("sleep 1");
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            cpu += cpuSeconds() - cpu0;
            loop->endWaiting();
            longestGap = std::max(longestGap, loop->longestGap);
            firstPump = std::max(firstPump, loop->firstPump);
            lastToEnd = std::max(lastToEnd, loop->lastToEnd);
            pumps += loop->pumps;
        }
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
        state.counters["longest_pump_gap_ms"] = double(longestGap) / 1000.0;
        state.counters["call_to_first_pump_ms"] = double(firstPump) / 1000.0;
        state.counters["last_pump_to_return_ms"] = double(lastToEnd) / 1000.0;
        state.counters["pumps_per_second"] = double(pumps) / wall;
    }
    fw::installServices(previous);
}
BENCHMARK(BM_ThreadedShellWaitsOneSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The floor under any waiting loop with the pacer's yield: one second of bare
// 250-microsecond yields, with no command, no polling and no events. What the
// runner costs beyond this is its own.
void BM_BareYieldsForOneSecond(benchmark::State& state) {
    fw::linux_backend::PollEventLoop loop;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(1)) loop.yieldFor(-1, 250);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuSeconds() - cpu0;
    }
    state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_BareYieldsForOneSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
