#pragma once
// The real world: every service backed by Linux (and, for the application's
// windows, Qt, which installs its own loop and UI on top of these).
#include "platform/Services.h"

namespace fw::linux_backend {

// Builds the Linux services; the programs install them at start-up.
Services makeLinuxServices();

} // namespace fw::linux_backend
