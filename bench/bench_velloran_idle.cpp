// Velloran's cost while the user leaves it alone: the built application
// started from its bundle on a private display with openbox, its start-up
// questions answered, then watched for a while with its main window hidden
// and with it shown. Prints its resident memory and the CPU time it uses per
// minute, read from /proc.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "prefs/PrefKeys.h"
#include "tests/helpers/velloran_app.h" // Xlib: last, with the next
#include "tests/helpers/desktop_session.h"

namespace {

constexpr int kWatchSeconds = 30;

double cpuSecondsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

double residentMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void Idle(benchmark::State& state, bool shown) {
    testhelp::DesktopSession session;
    if (session.display().empty()) {
        state.SkipWithError("no private display with a window manager");
        return;
    }
    testhelp::TempHome home;
    home.writePreferences({{PrefKeys::version, "1111"},
                           {PrefKeys::suspendedApps, "Mail<|>"},
                           {PrefKeys::WindowMainActive, shown ? "1" : "0"}});
    testhelp::XView x(session.display());
    testhelp::VelloranProcess app(session.display());
    if (!app.answerStartUpQuestions(x, shown)) {
        state.SkipWithError("Velloran did not come up");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3)); // settled
    for (auto _ : state) {
        const double cpu0 = cpuSecondsOf(app.pid());
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(kWatchSeconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double perMinute = (cpuSecondsOf(app.pid()) - cpu0) * 60.0 / wall;
        const double rss = residentMiB(app.pid());
        state.SetIterationTime(wall);
        state.counters["cpu_s_per_min"] = perMinute;
        state.counters["rss_MiB"] = rss;
        std::printf("Velloran idle, main window %s: resident %.1f MiB, CPU %.3f s per minute (%.2f%% of a core)\n",
                    shown ? "shown" : "hidden", rss, perMinute, perMinute / 60.0 * 100.0);
    }
}

BENCHMARK_CAPTURE(Idle, MainWindowHidden, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Idle, MainWindowShown, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
