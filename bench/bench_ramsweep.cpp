// The free-memory tool's speed: one run of the real program on a 256 MiB
// block (two passes, page faults included), beside the bandwidth memset
// reaches on an already resident block of the same size.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

constexpr std::size_t kBlockKiB = 256 * 1024;
constexpr std::size_t kBlockBytes = kBlockKiB * 1024;

void BM_RamsweepRun256MiB(benchmark::State& state) {
    const std::string tool = std::string(VELLORAN_PARTS_DIR) + "/ramsweep";
    std::string arg = std::to_string(kBlockKiB);
    char* argv[] = {const_cast<char*>(tool.c_str()), arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ramsweep did not run to a clean exit");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    // Two full passes per run.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kBlockBytes);
}
BENCHMARK(BM_RamsweepRun256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_Memset256MiB(benchmark::State& state) {
    auto* block = static_cast<unsigned char*>(std::malloc(kBlockBytes));
    std::memset(block, 0, kBlockBytes);  // make every page resident first
    int value = 0;
    for (auto _ : state) {
        std::memset(block, ++value, kBlockBytes);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockBytes);
    std::free(block);
}
BENCHMARK(BM_Memset256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
