// How big a block the free-memory tool touches: the size argument and the
// limit the system's available memory puts on it. Header-only so the unit
// tests reach it without the program.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace ramsweep {

inline constexpr std::size_t kDefaultBytes = std::size_t{1} << 30;
// No object can be larger than PTRDIFF_MAX bytes.
inline constexpr std::size_t kMaxBytes = static_cast<std::size_t>(PTRDIFF_MAX);

enum class SizeError { None, NotWholeNumber, TooLarge };

struct SizeRequest {
    std::size_t bytes = 0;
    SizeError error = SizeError::None;
};

// A size in KiB: decimal digits only, so a sign, blanks or trailing text are
// refused rather than read as some other size.
inline SizeRequest parseKiB(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    unsigned long long kib = 0;
    auto [end, ec] = std::from_chars(first, last, kib);
    if (text.empty() || ec == std::errc::invalid_argument || end != last)
        return {0, SizeError::NotWholeNumber};
    if (ec == std::errc::result_out_of_range || kib > kMaxBytes / 1024)
        return {0, SizeError::TooLarge};
    return {static_cast<std::size_t>(kib) * 1024, SizeError::None};
}

// Only the first argument counts; without one the block is 1 GiB.
inline SizeRequest requestedBytes(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) return {kDefaultBytes, SizeError::None};
    return parseKiB(argv[1]);
}

inline const char* describe(SizeError error) {
    switch (error) {
    case SizeError::NotWholeNumber: return "the size must be a whole number of KiB";
    case SizeError::TooLarge: return "the size does not fit this machine's address space";
    case SizeError::None: break;
    }
    return "";
}

// The MemAvailable figure of a /proc/meminfo text, in bytes; nothing when the
// kernel does not report it.
inline std::optional<std::uint64_t> memAvailableBytes(std::string_view meminfo) {
    constexpr std::string_view key = "MemAvailable:";
    for (std::size_t pos = 0; pos < meminfo.size();) {
        std::size_t eol = meminfo.find('\n', pos);
        if (eol == std::string_view::npos) eol = meminfo.size();
        std::string_view line = meminfo.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        std::uint64_t kib = 0;
        auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
        if (ec != std::errc() || std::string_view(end, line.data() + line.size()) != " kB" ||
            kib > UINT64_MAX / 1024)
            return std::nullopt;
        return kib * 1024;
    }
    return std::nullopt;
}

// Asking for more than the system has free would wake the out-of-memory
// killer, which ends the largest process: the user's, not ours.
inline std::size_t clampToAvailable(std::size_t requested, std::optional<std::uint64_t> available) {
    if (!available || *available >= requested) return requested;
    return static_cast<std::size_t>(*available);
}

}  // namespace ramsweep
