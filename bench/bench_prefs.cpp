// Reading and writing a preferences file of 50 entries, through a real file.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/sim/SimWorld.h"
#include "prefs/PreferencesItem.h"

namespace {

// Times saving, loading and looking up preferences on the same 50 entries, setting0 to setting49,
// each a short list of names ending in its own number. The write and read benchmarks set up a
// SimWorld before any file is opened; the lookup works on an object in memory alone.
void fill(PreferencesItem& p) {
    for (int i = 0; i < 50; ++i)
        p.SetPrefString("setting" + std::to_string(i), "Safari<|>Mail<|>Preview<|>TextEdit<|>" + std::to_string(i));
}

void BM_WritePrefFile50(benchmark::State& state) {
    fw::sim::SimWorld world;
    PreferencesItem p;
    p.initApplicationSupportPrefFile("Velloran");
    fill(p);
    for (auto _ : state) p.WritePrefFile();
}
BENCHMARK(BM_WritePrefFile50)->Unit(benchmark::kMicrosecond);

void BM_ReadPrefFile50(benchmark::State& state) {
    fw::sim::SimWorld world;
    {
        PreferencesItem p;
        p.initApplicationSupportPrefFile("Velloran");
        fill(p);
        p.WritePrefFile();
    }
    // A new object each time, so the value can't come from an earlier iteration's memory.
    for (auto _ : state) {
        PreferencesItem p;
        p.initApplicationSupportPrefFile("Velloran");
        benchmark::DoNotOptimize(p.GetPrefString("setting49", ""));
    }
}
BENCHMARK(BM_ReadPrefFile50)->Unit(benchmark::kMicrosecond);

void BM_LookupLastOf50(benchmark::State& state) {
    PreferencesItem p;
    fill(p);
    // Asks in capitals for the entry stored last, as setting49.
    for (auto _ : state) benchmark::DoNotOptimize(p.GetPrefString("SETTING49", ""));
}
BENCHMARK(BM_LookupLastOf50);

} // namespace

BENCHMARK_MAIN();
