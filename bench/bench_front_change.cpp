// How soon the client the user brings to the front runs at priority 0 with
// administrator rights, against what the su + sudo dialogue alone takes; and
// what the engine costs while nothing happens with a configured client
// stopped. On a private Xvfb with openbox, the test's accounts (as root),
// the built Velloran and engine run by an unprivileged user, three clients of
// that user (Beta configured). Each figure quiet, with a CPU burner on every
// core at nice 16, and for the record at nice 0 (Velloran runs at the nice
// value it gave itself).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "platform/Services.h"
#include "platform/linux/LinuxShell.h"
#include "prefs/PrefKeys.h"

#include "tests/helpers/full_mode.h"

namespace {

using namespace std::chrono_literals;
namespace procfs = fw::linux_backend::procfs;

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The engine started from this build for that user.
pid_t engineOf(uid_t uid) {
    for (pid_t pid : procfs::processesNamed("VelloranEngine", uid))
        if (procfs::exePath(pid).rfind(VELLORAN_BINARY_DIR "/", 0) == 0) return pid;
    return 0;
}

uint64_t cpuTicksWithChildren(pid_t pid) {
    auto s = procfs::readStat(pid);
    return s ? s->utime + s->stime + s->cutime + s->cstime : 0;
}

void FrontChange(benchmark::State& state) {
    testhelp::RealShell shell;

    testhelp::DesktopSession session;
    if (session.display().empty()) {
        state.SkipWithError("no private display with a window manager");
        return;
    }
    testhelp::FullModeVelloran v(session);
    const std::string failed = v.start({{PrefKeys::version, "1111"},
                                        {PrefKeys::suspendedApps, "Beta<|>"},
                                        {PrefKeys::WindowMainActive, "0"}},
                                       {"Alpha", "Beta", "Gamma"});
    if (!failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    const pid_t alpha = v.clients["Alpha"], beta = v.clients["Beta"], gamma = v.clients["Gamma"];

    for (auto _ : state) {
        // The engine idle for a minute, first, while no burner runs: Alpha in
        // front, Beta left and stopped.
        v.bringToFront(beta, 3s);
        std::this_thread::sleep_for(1500ms);
        v.bringToFront(alpha, 3s);
        const pid_t engine = engineOf(v.user.uid);
        if (!engine) {
            state.SkipWithError("no engine");
            break;
        }
        if (!testhelp::waitFor([&] { return testhelp::stateOfProcess(beta) == 'T'; }, 10s)) {
            state.SkipWithError("Beta was not stopped");
            break;
        }
        double loadavg[1] = {0};
        ::getloadavg(loadavg, 1);
        // In windows of 6 s, so that an engine ended by another program's
        // "killall VelloranEngine" (tests of other builds on this machine)
        // leaves the windows before it; at least three breaths (18 s apart).
        uint64_t ticks = 0;
        int seconds = 0;
        for (uint64_t before = cpuTicksWithChildren(engine); seconds < 60; seconds += 6) {
            std::this_thread::sleep_for(6s);
            const uint64_t after = cpuTicksWithChildren(engine);
            if (!procfs::isAlive(engine) || after < before) break;
            ticks += after - before;
            before = after;
        }
        if (seconds < 54) {
            state.SkipWithError("the engine ended before three breaths");
            break;
        }
        const double cpuMs = double(ticks) * 1000.0 / double(::sysconf(_SC_CLK_TCK)) * 60.0 / seconds;
        state.counters["engine_cpu_ms_per_minute"] = cpuMs;
        std::printf("engine idle for %d s with Beta stopped (load %.1f): %.0f ms of CPU a minute with its children, "
                    "%.3f %% of a core (Beta %s at the end)\n",
                    seconds, loadavg[0], cpuMs, cpuMs / 600.0,
                    testhelp::stateOfProcess(beta) == 'T' ? "stopped" : "running");

        struct Load {
            const char* name;
            int nice; // -1: quiet
        };
        for (const Load load : {Load{"quiet", -1}, Load{"burners at nice 16", 16}, Load{"burners at nice 0", 0}}) {
            std::unique_ptr<testhelp::Burners> burners;
            if (load.nice >= 0) burners = std::make_unique<testhelp::Burners>(load.nice);
            std::this_thread::sleep_for(1s);
            ::getloadavg(loadavg, 1);
            std::vector<double> bare, through;
            for (int i = 0; i < 5; ++i) {
                const double s = v.bareSudoRenice(beta);
                if (s > 0) bare.push_back(s);
            }
            // Alpha and Gamma in turn, 3 s each: the one that comes to the
            // front was lowered when it was left.
            for (int i = 0; i < 6; ++i) {
                const pid_t pid = i % 2 ? alpha : gamma;
                const auto at = v.bringToFront(pid, 3s);
                if (!at) continue;
                std::optional<double> reached;
                while (std::chrono::steady_clock::now() < *at + 3s) {
                    if (!reached && testhelp::niceOfProcess(pid) == 0)
                        reached = std::chrono::duration<double>(std::chrono::steady_clock::now() - *at).count();
                    std::this_thread::sleep_for(2ms);
                }
                through.push_back(reached ? *reached : 99);
            }
            const double b = median(bare), t = median(through);
            state.counters[std::string("bare_s ") + load.name] = b;
            state.counters[std::string("velloran_s ") + load.name] = t;
            std::printf("%s (load %.1f on %ld cores): bare su + sudo renice %.2f s (median of %zu), front change to "
                        "priority 0 through Velloran %.2f s (median of %zu), ratio %.2f\n",
                        load.name, loadavg[0], ::sysconf(_SC_NPROCESSORS_ONLN), b, bare.size(), t, through.size(),
                        b > 0 ? t / b : -1);
        }
    }
}

} // namespace

BENCHMARK(FrontChange)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
