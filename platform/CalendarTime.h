#pragma once
// For the system backends: a wall-clock moment (seconds since 1970 UTC) as a
// calendar date and time, UTC or in the local time zone. Nothing for a moment
// that is no number or lies beyond any calendar (time_t must never overflow).
#include <ctime>
#include <optional>

namespace fw {

std::optional<std::tm> calendarTime(double wall, bool local);

} // namespace fw
