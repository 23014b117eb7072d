/*
 * Turns the system's version selectors into one comparable integer and supplies the line-end
 * characters.
 */
#include "app/LibraryModule.h"

#include <cstdio>

#include "platform/Services.h"
#include "platform/SystemBackend.h"
#include "platform/Text.h"

namespace LibraryModule {

int32_t GetSystemVersion() {
    try {
        auto& sys = fw::systemBackend();
        // "sysv" spells the version in hexadecimal digits: read them as decimal.
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", unsigned(sys.gestalt("sysv")));
        const int32_t v = int32_t(fw::Val(hex));
        // 0x1038 prints as "1038" and is returned as it is; 0x1090 gives 1090, so the parts are
        // asked for, and 10, 9 and 5 make 10905.
        if (v < 1039) return v;
        const int64_t n = int64_t(sys.gestalt("sys1")) * 1000 + int64_t(sys.gestalt("sys2")) * 100 + sys.gestalt("sys3");
        return int32_t(n);
    } catch (...) {
        return -1;
    }
}

std::string CR() { return fw::Chr(13); }
std::string LF() { return fw::Chr(10); }

} // namespace LibraryModule
