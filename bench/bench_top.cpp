// The CPU one busiest-process report costs: our top stand-in as the monitor
// runs it (two samples a second apart, ten rows) beside procps top taking two
// samples a second apart in batch mode, on the same machine in the same run
// (goal: the stand-in at most half of procps). Each command's own CPU (user
// and system) is read from wait4; their output goes to /dev/null.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/helpers/spawn.h"

namespace {

// CPU milliseconds of one run of the command; negative when it did not run.
double commandCpuMs(const std::vector<std::string>& args) {
    const pid_t pid = testhelp::spawnQuiet(args);
    if (pid < 0) return -1;
    int status = 0;
    rusage u{};
    if (::wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

void BM_TopReportCpu(benchmark::State& state) {
    const std::vector<std::string> standIn{VELLORAN_PARTS_DIR "/top", "-l", "2", "-n", "10", "-o", "cpu",
                                           "-stats", "pid,command,cpu"};
    const std::vector<std::string> procps{"/usr/bin/top", "-b", "-n", "2", "-d", "1"};
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double a = commandCpuMs(standIn), b = commandCpuMs(procps);
        if (a < 0 || b < 0) return state.SkipWithError("a top did not run to its end");
        ours += a;
        theirs += b;
    }
    const double n = double(state.iterations());
    state.counters["standin_cpu_ms"] = ours / n;
    state.counters["procps_cpu_ms"] = theirs / n;
    state.counters["standin_share_of_procps"] = theirs > 0 ? ours / theirs : 0;
    std::printf("one report's CPU: stand-in %.1f ms, procps top -b -n 2 -d 1 %.1f ms (%.0f %%)\n", ours / n,
                theirs / n, theirs > 0 ? 100.0 * ours / theirs : 0.0);
}
BENCHMARK(BM_TopReportCpu)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
