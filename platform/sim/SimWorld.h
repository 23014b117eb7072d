#pragma once
// The headless world of a test: installs simulated services for its lifetime
// and puts the previous ones back when it goes.
#include <memory>

#include "platform/Services.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEventLoop.h"
#include "platform/sim/SimHttp.h"
#include "platform/sim/SimKeychain.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimSystem.h"
#include "platform/sim/SimUi.h"

namespace fw::sim {

class SimWorld {
public:
    SimWorld();
    ~SimWorld();
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

    std::shared_ptr<SimEventLoop> loop;
    std::shared_ptr<SimSystem> system;
    std::shared_ptr<SimDesktop> desktop;
    std::shared_ptr<SimShell> shell;
    std::shared_ptr<SimUi> ui;
    std::shared_ptr<SimHttp> http;
    std::shared_ptr<SimKeychain> keychain;

private:
    Services previous_;
};

} // namespace fw::sim
