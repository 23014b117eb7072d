// The engine's footprint: on a private Xvfb with openbox and 10 client
// windows (five of them configured to be suspended), the application's side
// starts the engine; after 60 seconds of idle running (no front change) the
// engine's resident memory, and the CPU time it used in that minute.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/ProcFs.h"
#include "prefs/PrefKeys.h"
#include "prefs/PreferencesItem.h"
#include "platform/Services.h"
#include "platform/linux/LinuxSystem.h"
#include "tests/helpers/spawn.h"
#include "tests/helpers/xvfb.h"

namespace {

namespace procfs = fw::linux_backend::procfs;

// Measures a separate engine process from outside, through its entries in /proc. The benchmark
// writes the preferences first, then starts the window manager, the clients and the application's
// side, all with one environment holding the private display and the temporary configuration
// directory. It finds the engine by process name, user and display, and compares its CPU ticks
// across a 60 s sleep. At the end the started processes are killed in reverse order and the
// previous services put back.
long residentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    // The 6 skips "VmRSS:"; atol then passes over the blanks and stops before the unit. A file
    // that can't be opened, or has no such line, gives -1.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string displayOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    // Entries in environ end with a NUL byte, not a newline, hence the delimiter. An unreadable
    // file gives an empty string, which never equals the display looked for, since that was
    // checked to be non-empty.
    for (std::string e; std::getline(in, e, '\0');)
        if (e.rfind("DISPLAY=", 0) == 0) return e.substr(8);
    return {};
}

void EngineIdleMinute(benchmark::State& state) {
    std::vector<pid_t> started;
    const testhelp::Xvfb x = testhelp::startXvfb();
    if (x.pid > 0) started.push_back(x.pid);
    if (x.display.empty()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char templ[] = "/tmp/velloran-bench-XXXXXX";
    const std::string config = ::mkdtemp(templ);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    fw::Services services;
    services.system = std::make_shared<fw::linux_backend::LinuxSystem>();
    fw::Services previous = fw::installServices(services);
    {
        // Must be written before the application's side starts. Each of the five names is followed
        // by the <|> separator, the last one too.
        PreferencesItem store;
        store.openApplicationSupportPrefFile("Velloran", "Velloran");
        store.SetPrefString(PrefKeys::suspendedApps, "Client0<|>Client1<|>Client2<|>Client3<|>Client4<|>");
        store.WritePrefFile();
    }
    const std::vector<std::string> env{"DISPLAY=" + x.display, "PATH=/usr/bin:/bin", "XDG_CONFIG_HOME=" + config};
    started.push_back(testhelp::spawnQuiet({"/usr/bin/openbox", "--sm-disable"}, env));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int i = 0; i < 10; ++i)
        started.push_back(testhelp::spawnQuiet(
            {VELLORAN_BINARY_DIR "/tests/desktop_test_client", "--class", "Client" + std::to_string(i)}, env));
    const pid_t app = testhelp::spawnQuiet({VELLORAN_BINARY_DIR "/tests/engine_application_side"}, env);
    started.push_back(app);

    pid_t engine = 0;
    for (int i = 0; i < 100 && !engine; ++i) {
        // The same user may have another engine running on another display; comparing DISPLAY
        // picks the one belonging to this run.
        for (pid_t pid : procfs::processesNamed("VelloranEngine", ::getuid()))
            if (displayOf(pid) == x.display) engine = pid;
        if (!engine) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!engine) {
        state.SkipWithError("the engine did not start");
    } else {
        const long hz = ::sysconf(_SC_CLK_TCK);
        for (auto _ : state) {
            const auto before = procfs::readStat(engine);
            std::this_thread::sleep_for(std::chrono::seconds(60));
            const auto after = procfs::readStat(engine);
            if (!before || !after) {
                state.SkipWithError("the engine ended");
                break;
            }
            // Ticks become milliseconds through the clock rate: 12 ticks at 100 per second are 120
            // ms.
            const double cpuMs = double((after->utime + after->stime) - (before->utime + before->stime)) * 1000.0 / hz;
            const long rss = residentKiB(engine);
            state.counters["resident_KiB"] = double(rss);
            state.counters["cpu_ms_per_minute"] = cpuMs;
            std::printf("engine after 60 s with 10 clients: resident %ld KiB, CPU %.0f ms in the minute\n", rss, cpuMs);
        }
    }
    // The application goes first: the engine notices and quits by itself.
    for (auto it = started.rbegin(); it != started.rend(); ++it) {
        ::kill(*it, SIGKILL);
        ::waitpid(*it, nullptr, 0);
    }
    fw::installServices(previous);
    std::filesystem::remove_all(config);
}

} // namespace

// The count is fixed because the library otherwise repeats a loop until it has used enough CPU
// time, and this one mostly sleeps.
BENCHMARK(EngineIdleMinute)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
