#pragma once
// Names that go into keys (a socket's name, a comparison of displays): a plain
// name stands for itself, anything else for a hash of it.
#include <cstddef>
#include <string>

namespace fw {

// s itself when it is at most max letters, digits, ":", ".", "_" and "-";
// otherwise "#" and a 64-bit hash of it in hex.
std::string nameKey(const std::string& s, size_t max);

// One key per X display: ":1", ":1.0", "unix:1" and "unix:1.0" are one (the
// screen number names no other display), and so are "host:1" and "host:1.0"
// with the host kept; "-" for no display at all.
std::string displayKey(std::string display);

} // namespace fw
