// The desktop backend on a private Xvfb with 50 client windows: one full
// cursor walk, one front-process query, and one monitor tick's worth of
// keyboard, idle and CPU-tick queries.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/helpers/spawn.h"
#include "tests/helpers/xvfb.h"
#include "platform/DarwinVMStatisticsMBS.h"
#include "platform/Keyboard.h"
#include "platform/MacGlobalIdleTimeMBS.h"
#include "platform/ProcessMBS.h"
#include "platform/Services.h"
#include "platform/linux/LinuxDesktop.h"

namespace {

std::vector<pid_t> g_started;

pid_t start(std::vector<std::string> args, const std::string& display) {
    const pid_t pid = testhelp::spawnQuiet(std::move(args), {"DISPLAY=" + display, "PATH=/usr/bin:/bin"});
    g_started.push_back(pid);
    return pid;
}

std::string startDisplay() {
    const testhelp::Xvfb x = testhelp::startXvfb();
    if (x.pid > 0) g_started.push_back(x.pid);
    return x.display;
}

struct Fixture {
    std::shared_ptr<fw::linux_backend::LinuxDesktop> desktop;
    Fixture() {
        std::string display = startDisplay();
        if (display.empty()) return;
        start({"/usr/bin/openbox", "--sm-disable"}, display);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        for (int i = 0; i < 50; ++i)
            start({VELLORAN_BINARY_DIR "/tests/desktop_test_client", "--class", "Client" + std::to_string(i)},
                  display);
        desktop = std::make_shared<fw::linux_backend::LinuxDesktop>(display);
        fw::Services s;
        s.desktop = desktop;
        fw::installServices(s);
        for (int i = 0; i < 100 && desktop->applications().size() < 51; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::printf("applications listed: %zu\n", desktop->applications().size());
    }
    ~Fixture() {
        fw::installServices({});
        desktop.reset();
        for (pid_t p : g_started) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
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
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
