#pragma once
// Walking UTF-8 text by characters (code points), as the window model counts them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fw::utf8 {

// Length in bytes of the character starting at text[i] (1 for a stray byte).
inline size_t charLength(std::string_view text, size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + n > text.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// Whether every byte from 0x80 up belongs to a well-formed sequence.
inline bool valid(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t n = charLength(text, i);
        if (n == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
        i += n;
    }
    return true;
}

inline std::vector<std::string> chars(std::string_view text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = charLength(text, i);
        out.emplace_back(text.substr(i, n));
        i += n;
    }
    return out;
}

inline size_t count(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); i += charLength(text, i)) ++n;
    return n;
}

// Removes the last character.
inline void popBack(std::string& text) {
    if (text.empty()) return;
    size_t i = 0, last = 0;
    while (i < text.size()) {
        last = i;
        i += charLength(text, i);
    }
    text.erase(last);
}

} // namespace fw::utf8
