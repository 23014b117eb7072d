// Button specs: every field gives one button, its caption a tail of the field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "windows/OptionButtons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string spec(reinterpret_cast<const char*>(data), size);
    const auto entries = ParseButtonSpec(spec);
    size_t bars = 0;
    for (char c : spec) bars += c == '|';
    if (entries.size() != (spec.empty() ? 0 : bars + 1)) std::abort();
    for (const auto& e : entries)
        if (e.caption.find('|') != std::string::npos) std::abort();
    return 0;
}
