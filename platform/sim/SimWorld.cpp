#include "platform/sim/SimWorld.h"

namespace fw::sim {

SimWorld::SimWorld()
    : loop(std::make_shared<SimEventLoop>()),
      system(std::make_shared<SimSystem>()),
      desktop(std::make_shared<SimDesktop>()),
      shell(std::make_shared<SimShell>()),
      ui(std::make_shared<SimUi>()),
      http(std::make_shared<SimHttp>()),
      keychain(std::make_shared<SimKeychain>()) {
    // The wall clock moves with the simulated time.
    system->elapsedMicros = [l = std::weak_ptr<SimEventLoop>(loop)] {
        auto locked = l.lock();
        return locked ? locked->nowMicros() : int64_t{0};
    };
    system->setWallClock(system->wallClock()); // counted from the loop's start
    Services s;
    s.loop = loop;
    s.system = system;
    s.desktop = desktop;
    s.shell = shell;
    s.ui = ui;
    s.http = http;
    s.keychain = keychain;
    previous_ = installServices(std::move(s));
}

SimWorld::~SimWorld() {
    // Windows go while the simulated services still stand (their timers leave
    // this loop); what the loop still holds goes with it.
    ui->discardWindows();
    installServices(std::move(previous_));
}

} // namespace fw::sim
