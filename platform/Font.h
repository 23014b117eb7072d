#pragma once
// Colours and the font settings a text is measured and drawn with.
#include <cstdint>
#include <string>

namespace fw {

struct Color {
    uint8_t Red = 0, Green = 0, Blue = 0;
    bool operator==(const Color&) const = default;
};

constexpr Color RGB(int r, int g, int b) { return Color{uint8_t(r), uint8_t(g), uint8_t(b)}; }
constexpr Color Black{0, 0, 0};
constexpr Color White{255, 255, 255};

// Font name "System" is the system font; size 0 is the system's default size.
struct Font {
    std::string name = "System";
    int size = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const Font&) const = default;
};

} // namespace fw
