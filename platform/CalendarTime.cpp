#include "platform/CalendarTime.h"

#include <cmath>

namespace fw {

std::optional<std::tm> calendarTime(double wall, bool local) {
    // About 3 million years either way: far inside time_t, and std::tm's
    // years still fit an int.
    if (!std::isfinite(wall) || std::fabs(wall) > 1e14) return std::nullopt;
    const auto t = static_cast<std::time_t>(std::floor(wall));
    std::tm tm{};
    if (local) {
        ::tzset(); // the zone may have changed since the last call
        if (!::localtime_r(&t, &tm)) return std::nullopt;
    } else if (!::gmtime_r(&t, &tm)) {
        return std::nullopt;
    }
    return tm;
}

} // namespace fw
