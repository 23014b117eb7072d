#pragma once
// The user's idle time and the system's activity timer.
#include <cstdint>

namespace fw {

// Nanoseconds since the user's last input (keyboard or pointer).
uint64_t MacGlobalIdleTimeMBS();

// Tells the system that activity of the given kind just happened, so that its
// idle timer starts again (1: user activity). Always answers 0 (no error).
int16_t UpdateSystemActivity(uint8_t activity);

} // namespace fw
