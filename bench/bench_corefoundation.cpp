// The object layer's costs: a dictionary of 10,000 string keys created,
// filled and released, and a text's round trip through a string wrapper.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corefoundation/CFDictionary.h"
#include "corefoundation/CFScalars.h"
#include "corefoundation/CFString.h"

using namespace CoreFoundation;

namespace {

std::vector<std::string> keyTexts(int n) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.push_back("key-" + std::to_string(i));
    return keys;
}

// Through the wrappers: every key and value a new wrapper, set by assignment.
void BM_WrapperDictionary10000StringKeys(benchmark::State& state) {
    const auto texts = keyTexts(10000);
    auto value = std::make_shared<CFNumber>(fw::Variant(int32_t{1}));
    for (auto _ : state) {
        CFMutableDictionary d;
        for (const auto& t : texts) d.setValue(std::make_shared<CFString>(t), value);
        benchmark::DoNotOptimize(d.Count());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_WrapperDictionary10000StringKeys)->Unit(benchmark::kMillisecond);

// The C layer alone, for comparison.
void BM_LayerDictionary10000StringKeys(benchmark::State& state) {
    const auto texts = keyTexts(10000);
    const int32_t one = 1;
    CFNumberRef value = CFNumberCreate(nullptr, kCFNumberSInt32Type, &one);
    for (auto _ : state) {
        CFMutableDictionaryRef d =
            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        for (const auto& t : texts) {
            CFStringRef key = CFStringCreateWithCString(nullptr, t.c_str(), kCFStringEncodingUTF8);
            CFDictionarySetValue(d, key, value);
            CFRelease(key);
        }
        benchmark::DoNotOptimize(CFDictionaryGetCount(d));
        CFRelease(d);
    }
    CFRelease(value);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LayerDictionary10000StringKeys)->Unit(benchmark::kMillisecond);

// Text to a string wrapper and back to text.
void BM_StringRoundTrip(benchmark::State& state) {
    std::string text;
    while (static_cast<int64_t>(text.size()) < state.range(0)) text += "h\xc3\xa9llo w\xc3\xb6rld ";
    text.resize(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        CFString s(text);
        benchmark::DoNotOptimize(s.StringValue());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringRoundTrip)->Arg(16)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
