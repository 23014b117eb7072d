// The desktop backend on a private Xvfb with 50 client windows: one full
// cursor walk, one front-process query, and one monitor tick's worth of
// keyboard, idle and CPU-tick queries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/client_display.h"
#include "platform/DarwinVMStatisticsMBS.h"
#include "platform/Keyboard.h"
#include "platform/MacGlobalIdleTimeMBS.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/linux/LinuxDesktop.h"

namespace {

// Every benchmark queries the desktop through fw calls that take no backend argument, so one
// shared fixture installs it process-wide before the first measurement. The fixture starts 50
// clients, connects to their display and waits for them to be listed. Without a display its
// desktop pointer stays null, which each benchmark checks first, skipping with an error.
struct Fixture {
    benchhelp::ClientDisplay clients{50};
    std::shared_ptr<fw::linux_backend::LinuxDesktop> desktop;
    Fixture() {
        if (clients.display().empty()) return;
        desktop = std::make_shared<fw::linux_backend::LinuxDesktop>(clients.display());
        fw::Services s;
        s.desktop = desktop;
        fw::installServices(s);
        // Waits for 51 applications, one more than the clients, sleeping at most 100 times 50 ms,
        // 5 s in all. Running out of time is no error: the count printed below tells how many the
        // walk covers.
        for (int i = 0; i < 100 && desktop->applications().size() < 51; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::printf("applications listed: %zu\n", desktop->applications().size());
    }
    ~Fixture() {
        // The services are emptied before the pointer is dropped. Members are destroyed after this
        // body, so clients outlives the reset.
        fw::installServices({});
        desktop.reset();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_CursorWalk(benchmark::State& state) {
    if (!fixture().desktop) return state.SkipWithError("no Xvfb");
    for (auto _ : state) {
        fw::ProcessMBS p;
        p.GetFirstProcess();
        int n = 1;
        while (p.GetNextProcess()) ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CursorWalk)->Unit(benchmark::kMicrosecond);

void BM_FrontProcess(benchmark::State& state) {
    if (!fixture().desktop) return state.SkipWithError("no Xvfb");
    for (auto _ : state) {
        fw::ProcessMBS p;
        p.GetFrontProcess();
        benchmark::DoNotOptimize(p.ProcessID());
    }
}
BENCHMARK(BM_FrontProcess)->Unit(benchmark::kMicrosecond);

// One monitor tick: Caps Lock, Shift twice (two rules), idle time, CPU ticks.
void BM_TickQueries(benchmark::State& state) {
    if (!fixture().desktop) return state.SkipWithError("no Xvfb");
    for (auto _ : state) {
        bool caps = fw::Keyboard::AsyncKeyDown(0x39);
        // The || stops at the first true answer: both queries run only while Shift is up.
        bool shift = fw::Keyboard::AsyncShiftKey() || fw::Keyboard::AsyncShiftKey();
        auto idle = fw::MacGlobalIdleTimeMBS();
        auto ticks = fw::GetDarwinVMStatisticsMBS();
        benchmark::DoNotOptimize(caps);
        benchmark::DoNotOptimize(shift);
        benchmark::DoNotOptimize(idle);
        benchmark::DoNotOptimize(ticks);
    }
}
BENCHMARK(BM_TickQueries)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return benchhelp::runBenchmarks(argc, argv, [] { fixture(); });
}
