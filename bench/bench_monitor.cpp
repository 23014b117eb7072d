// The CPU cost of one monitor tick on a private Xvfb with openbox and 50
// client windows, the main window visible and five of the clients listed as
// suspended: a tick without the busiest-process report (the application not
// active; goal: under 0.5 ms of the program's CPU), the same with the window
// hidden, and a tick with the report (top takes two samples a second apart,
// so its wall time is mostly waiting; the CPU of the commands it runs is
// counted apart). The windows are the headless model: no Qt drawing counted.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/App.h"
#include "app/AppNameList.h"
#include "bench/client_display.h"
#include "monitor/WindowMain.h"
#include "platform/Services.h"
#include "platform/linux/LinuxDesktop.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSystem.h"
#include "platform/linux/PollEventLoop.h"
#include "platform/sim/SimUi.h"
#include "prefs/PreferencesItem.h"

namespace {

constexpr int kClients = 50;

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// CPU seconds of the commands the program ran and waited for.
double childrenCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

struct Fixture {
    benchhelp::ClientDisplay clients{kClients};
    std::string config;
    std::unique_ptr<App> app;
    std::shared_ptr<WindowMain> main;

    Fixture() {
        if (clients.display().empty()) return;
        char templ[] = "/tmp/velloran-bench-monitor-XXXXXX";
        if (!::mkdtemp(templ)) return;
        config = templ;
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("DISPLAY", clients.display().c_str(), 1);
        auto desktop = std::make_shared<fw::linux_backend::LinuxDesktop>(clients.display());
        fw::Services s;
        s.loop = std::make_shared<fw::linux_backend::PollEventLoop>();
        s.system = std::make_shared<fw::linux_backend::LinuxSystem>();
        s.shell = std::make_shared<fw::linux_backend::LinuxShell>(VELLORAN_PARTS_DIR);
        s.desktop = desktop;
        s.ui = std::make_shared<fw::sim::SimUi>();
        fw::installServices(s);
        for (int i = 0; i < 100 && desktop->applications().size() < size_t(kClients) + 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::printf("applications listed: %zu\n", desktop->applications().size());

        app = std::make_unique<App>();
        app->pref = std::make_shared<PreferencesItem>();
        app->pref->initApplicationSupportPrefFile("Velloran");
        app->deniceValue = "16";
        app->appStoreMode = App::SuspendOnlyMode;
        for (int i = 0; i < 5; ++i)
            app->suspendedApps = AppNameList::Append(app->suspendedApps, "Client" + std::to_string(i));
        main = WindowMain::Instance();
        // The first tick takes the front application and the first CPU snapshot.
        main->TimerMain_Action();
    }
    ~Fixture() {
        if (main) main->Close();
        main.reset();
        app.reset();
        fw::installServices({});
        if (!config.empty()) std::filesystem::remove_all(config);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A tick with the front application unchanged: the label, the CPU and idle
// report, the table of suspended applications: with five of them recorded a
// walk over every client, with none recorded no walk.
void BM_TickWithoutBusiestProcesses(benchmark::State& state) {
    auto& f = fixture();
    if (!f.main) return state.SkipWithError("no Xvfb");
    f.app->iAmActive = 0;
    const std::string recorded = state.range(0) ? f.app->suspendedApps : "";
    for (auto _ : state) {
        f.app->currentSuspendedApps = recorded;
        f.main->TimerMain_Action();
    }
    state.SetLabel(std::to_string(kClients) + " clients, window shown, " + std::to_string(state.range(0)) +
                   " recorded as suspended; goal: CPU under 500 us");
}
BENCHMARK(BM_TickWithoutBusiestProcesses)->ArgName("recorded")->Arg(5)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same tick with the window hidden: no report and no table, the front
// application only.
void BM_TickHiddenWindow(benchmark::State& state) {
    auto& f = fixture();
    if (!f.main) return state.SkipWithError("no Xvfb");
    f.main->Hide();
    for (auto _ : state) f.main->TimerMain_Action();
    f.main->Show();
    state.SetLabel(std::to_string(kClients) + " clients, window hidden");
}
BENCHMARK(BM_TickHiddenWindow)->Unit(benchmark::kMicrosecond);

// The same tick while the application is active and the busiest processes
// are due: /usr/bin/top (our stand-in) and tail run to their end.
void BM_TickWithBusiestProcesses(benchmark::State& state) {
    auto& f = fixture();
    if (!f.main) return state.SkipWithError("no Xvfb");
    f.app->iAmActive = 1;
    double children = 0;
    for (auto _ : state) {
        f.main->topCounter = 1;
        const double before = childrenCpuSeconds();
        f.main->TimerMain_Action();
        children += childrenCpuSeconds() - before;
    }
    f.app->iAmActive = 0;
    state.counters["commands_cpu_ms"] = benchmark::Counter(children * 1e3 / double(state.iterations()));
    state.SetLabel("CPU column: the program's own; commands_cpu_ms: top and tail");
}
BENCHMARK(BM_TickWithBusiestProcesses)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return benchhelp::runBenchmarks(argc, argv, [] { fixture(); });
}
