#pragma once
// The real world: every service backed by Linux (and, for the application's
// windows, Qt, which installs its own loop and UI on top of these).
#include <string>

#include "platform/Services.h"

namespace fw::linux_backend {

// The folder of the bundle's helper programs and host-tool stand-ins.
std::string partsFolderPath();

// Builds the Linux services; the programs install them at start-up.
Services makeLinuxServices();

} // namespace fw::linux_backend
