#pragma once
// Text metrics by a fixed rule, for user interfaces that draw nothing (the
// headless tests, programs without windows): size 0 counts as 12,
//   width of a text = round(characters * size * 0.6)
//   line height     = size + 4
// Font name, bold and italic don't matter.
#include <cmath>
#include <cstddef>

namespace fw {

inline int fixedTextWidth(size_t characters, int size) {
    if (size == 0) size = 12;
    return int(std::lround(double(characters) * size * 0.6));
}

inline int fixedLineHeight(int size) { return (size == 0 ? 12 : size) + 4; }

} // namespace fw
