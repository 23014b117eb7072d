#include "platform/sim/SimWorld.h"

namespace fw::sim {

SimWorld::SimWorld() : loop(std::make_shared<SimEventLoop>()) {
    Services s;
    s.loop = loop;
    previous_ = installServices(std::move(s));
}

SimWorld::~SimWorld() { installServices(std::move(previous_)); }

} // namespace fw::sim
