#include "platform/DisplayName.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace fw {

std::string nameKey(const std::string& s, size_t max) {
    bool plain = !s.empty() && s.size() <= max;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == ':' || c == '.' || c == '_' || c == '-')) plain = false;
    if (plain) return s;
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    char buf[24];
    std::snprintf(buf, sizeof buf, "#%016llx", static_cast<unsigned long long>(h));
    return buf;
}

std::string displayKey(std::string display) {
    if (display.empty()) return "-";
    // "unix:N" is the local server ":N" by its other name.
    if (display.rfind("unix:", 0) == 0) display.erase(0, 4);
    // The screen of "host:N.S" names no other server: only it goes, the
    // host (dots and all) stays.
    if (auto colon = display.rfind(':'); colon != std::string::npos)
        if (auto dot = display.find('.', colon); dot != std::string::npos && dot + 1 < display.size() &&
                                                 display.find_first_not_of("0123456789", dot + 1) == std::string::npos)
            display.erase(dot);
    return nameKey(display, 48);
}

} // namespace fw
