#pragma once
// Real windows over a simulated system: what the authorisation window asks
// of it (the shell, the keychain) answered as for an administrator "admin"
// logged in; and the windows the product shows modally. Include it first: Qt defines "forever" as a macro, which the
// simulated shell's header uses.
#include "platform/sim/SimShell.h"

#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "authorize/Authorize.h"
#include "platform/MsgBox.h"
#include "windows/OptionDialog.h"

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

// A window the product shows modally: show runs its modal loop (and checks
// the answer it returns), answer is the key that dismisses it.
struct ProductModal {
    const char* name;
    std::function<void()> show;
    Qt::Key answer;
};

// The authorisation window (cancelled), a question and a notice.
inline std::vector<ProductModal> productModals() {
    Authorize::Instance()->SetTimeOut(0);
    return {
        {"the authorisation window", [] { EXPECT_FALSE(Authorize::Instance()->SetSudo("/usr/bin/renice 0 42")); },
         Qt::Key_Escape},
        {"a question",
         [] { EXPECT_EQ(OptionDialog::Instance()->Ask("Go on?", "", "D:OK|C:Cancel", "Question", false), "Cancel"); },
         Qt::Key_Escape},
        {"a notice", [] { fw::MsgBox("Noticed."); }, Qt::Key_Return},
    };
}
