#include "corefoundation/Date.h"

#include <ctime>

namespace CoreFoundation {

namespace {
// 24,107 days from 1 January 1904 to 1 January 1970.
constexpr double kUnixEpochSince1904 = 2082844800.0;
} // namespace

Date::Date() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    totalSeconds_ = kUnixEpochSince1904 + static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

} // namespace CoreFoundation
