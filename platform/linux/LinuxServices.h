#pragma once
// The real world: every service backed by Linux (and, for the application's
// windows, Qt, which installs its own loop and UI on top of these).
#include <string>

#include "platform/Services.h"

namespace fw::linux_backend {

// The bundle the running executable lies in (X.app, holding
// Contents/MacOS/<executable>); empty when it lies in none (a test).
std::string runningBundlePath();

// The folder of the application bundle's helper programs and host-tool
// stand-ins (the build's when the program runs from no bundle).
std::string partsFolderPath();

// Raises the soft limit of open descriptors to the hard one: the desktop
// keeps a descriptor per windowed process, and a default soft limit of 1024
// is soon met on a busy desktop. Called first thing by the programs. What
// they start gets the limit they started with.
void raiseOpenFileLimit();

// Builds the Linux services (the console's user interface, windows without
// peers); the programs install them at start-up.
Services makeLinuxServices();
// The same without the HTTP client and the keychain, for a program that never checks for
// updates (the engine shows no menu): libcurl and its libraries stay out of
// its memory.
Services makeLinuxServicesWithoutHttp();

} // namespace fw::linux_backend
