#pragma once
// Real windows over a simulated system: what the authorisation window asks
// of it (the shell, the keychain) answered as for an administrator "admin"
// logged in. Include it first: Qt defines "forever" as a macro, which the
// simulated shell's header uses.
#include "platform/sim/SimShell.h"

#include <memory>

#include "platform/Services.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimKeychain.h"
#include "platform/sim/SimSystem.h"

// Installs the simulated system, shell, desktop and keychain in the current
// services; the system, which keeps the console lines.
inline std::shared_ptr<fw::sim::SimSystem> simulateAdministratorsSystem() {
    auto& s = fw::services();
    auto shell = std::make_shared<fw::sim::SimShell>();
    auto system = std::make_shared<fw::sim::SimSystem>();
    s.shell = shell;
    s.system = system;
    s.desktop = std::make_shared<fw::sim::SimDesktop>();
    s.keychain = std::make_shared<fw::sim::SimKeychain>();
    shell->onMatch([](const std::string& l) { return l == "/usr/bin/id"; })
        .output("uid=501(admin) gid=20(staff) groups=20(staff),80(admin)\n");
    shell->onMatch([](const std::string& l) { return l == "/usr/bin/whoami"; }).output("admin\n");
    return system;
}
