#include "platform/sim/SimWorld.h"

namespace fw::sim {

SimWorld::SimWorld()
    : loop(std::make_shared<SimEventLoop>()),
      system(std::make_shared<SimSystem>()),
      desktop(std::make_shared<SimDesktop>()),
      shell(std::make_shared<SimShell>()) {
    Services s;
    s.loop = loop;
    s.system = system;
    s.desktop = desktop;
    s.shell = shell;
    previous_ = installServices(std::move(s));
}

SimWorld::~SimWorld() { installServices(std::move(previous_)); }

} // namespace fw::sim
